#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

class QQmlEngine;

namespace steward::test {

// What one Qt Quick test runner adds to the start every runner shares: the
// objects its QML reads by name and what it does once the application
// exists. The shared main (QuickTestMain.cpp) runs offscreen unless told
// otherwise, gives the run private runtime and settings folders, names the
// application after the runner and hands this object to Qt Quick Test, which
// calls its slots by name.
class QuickTestSetup : public QObject {
    Q_OBJECT

public:
    explicit QuickTestSetup(QObject* parent = nullptr) : QObject(parent) {}

    // Makes `object` readable from the tests' QML as `name`.
    void expose(const QString& name, QObject* object) { exposed_.append({name, object}); }
    // Registers the brand's typefaces before any QML is made.
    void useBrandFonts() { brandFonts_ = true; }

public slots:
    virtual void applicationAvailable();
    virtual void qmlEngineAvailable(QQmlEngine* engine);
    virtual void cleanupTestCase() {}

private:
    QList<QPair<QString, QObject*>> exposed_;
    bool brandFonts_ = false;
};

// Defined by each runner: its setup, made after the shared environment is in
// place and before the application.
std::unique_ptr<QuickTestSetup> quickTestSetup();

} // namespace steward::test
