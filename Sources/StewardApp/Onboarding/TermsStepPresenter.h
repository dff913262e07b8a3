#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QSettings;

namespace steward {

// The terms page of the first-run wizard: what protection changes on this
// machine, the agreement box and the stored version of the terms agreed to.
class TermsStepPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY agreedChanged)

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QVariantList changes READ changes CONSTANT)
    Q_PROPERTY(QString sharedNote READ sharedNote CONSTANT)
    Q_PROPERTY(QString removalNote READ removalNote CONSTANT)
    Q_PROPERTY(QString termsTitle READ termsTitle CONSTANT)
    Q_PROPERTY(QString privacyTitle READ privacyTitle CONSTANT)
    Q_PROPERTY(QString termsUrl READ termsUrl CONSTANT)
    Q_PROPERTY(QString privacyUrl READ privacyUrl CONSTANT)
    Q_PROPERTY(QString agreement READ agreement CONSTANT)
    Q_PROPERTY(QString backTitle READ backTitle CONSTANT)
    Q_PROPERTY(QString agreeTitle READ agreeTitle CONSTANT)

public:
    static inline const QString kVersionKey = QStringLiteral("termsAcceptedVersion");
    static inline const QString kVersion = QStringLiteral("2026-10-22");

    // `settings` holds the user's settings; without one, the app's own.
    explicit TermsStepPresenter(QObject* parent = nullptr);
    TermsStepPresenter(QSettings* settings, QObject* parent = nullptr);

    // The stored version is exactly the current one.
    static bool accepted(const QSettings& settings);
    static bool accepted();

    bool agreed() const { return agreed_; }
    void setAgreed(bool agreed);
    // The agreement box.
    Q_INVOKABLE void toggle() { setAgreed(!agreed_); }
    // "Agree and continue": stores the current version, then true so the host
    // moves on; false (nothing stored) while the box is not ticked.
    Q_INVOKABLE bool agree();

    static QString title() { return QStringLiteral("What Steward changes on this Mac"); }
    static QString subtitle();
    // Each change as {symbol, sentence}, in display order.
    static QVariantList changes();
    static QString sharedNote();
    static QString removalNote();
    static QString termsTitle() { return QStringLiteral("Terms of Service"); }
    static QString privacyTitle() { return QStringLiteral("Privacy Policy"); }
    // The web site's address followed by "/terms" and "/privacy"; empty when
    // the configured address does not make a web address.
    static QString termsUrl();
    static QString privacyUrl();
    static QString agreement();
    static QString backTitle() { return QStringLiteral("Back"); }
    static QString agreeTitle() { return QStringLiteral("Agree and continue"); }

    // The page address under a base address, or nothing when it is no
    // absolute web address.
    static QString pageUrl(const QString& base, const QString& path);

signals:
    void agreedChanged();

private:
    QSettings* settings_ = nullptr;
    bool agreed_ = false;
};

} // namespace steward
