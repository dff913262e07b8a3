#pragma once

#include "Support/RecordListModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QSettings;

namespace steward {

// The fixed texts of the terms page.
struct TermsStepTexts {
    Q_GADGET
    QML_VALUE_TYPE(termsStepTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString sharedNote MEMBER sharedNote CONSTANT)
    Q_PROPERTY(QString removalNote MEMBER removalNote CONSTANT)
    Q_PROPERTY(QString termsTitle MEMBER termsTitle CONSTANT)
    Q_PROPERTY(QString privacyTitle MEMBER privacyTitle CONSTANT)
    Q_PROPERTY(QString agreement MEMBER agreement CONSTANT)
    Q_PROPERTY(QString backTitle MEMBER backTitle CONSTANT)
    Q_PROPERTY(QString agreeTitle MEMBER agreeTitle CONSTANT)

public:
    QString title = QStringLiteral("What Steward changes on this computer");
    QString subtitle = QStringLiteral("Steward works at the system level, so it can't be got "
                                      "around in one browser. Here's everything it does.");
    QString sharedNote = QStringLiteral(
        "What's shared: your steward sees alerts, the conversation, and sites you report as "
        "blocked by mistake. Steward's team sees only the names of reported sites. The websites "
        "you visit are never sent anywhere.");
    QString removalNote = QStringLiteral(
        "Removing or pausing Steward needs your steward's password and a waiting period.");
    QString termsTitle = QStringLiteral("Terms of Service");
    QString privacyTitle = QStringLiteral("Privacy Policy");
    QString agreement =
        QStringLiteral("I've read this and agree to the Terms of Service and Privacy Policy");
    QString backTitle = QStringLiteral("Back");
    QString agreeTitle = QStringLiteral("Agree and continue");
};

// One thing protection changes on this machine, known by its symbol.
struct TermsChangeRow {
    Q_GADGET
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(QString sentence MEMBER sentence)

public:
    QString symbol;
    QString sentence;
    bool operator==(const TermsChangeRow&) const = default;
};

// The terms page of the first-run wizard: what protection changes on this
// machine, the agreement box and the stored version of the terms agreed to.
class TermsStepPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY agreedChanged)

    Q_PROPERTY(steward::TermsStepTexts texts READ texts CONSTANT)
    Q_PROPERTY(steward::RecordListModel* changes READ changes CONSTANT)
    Q_PROPERTY(QString termsUrl READ termsUrl CONSTANT)
    Q_PROPERTY(QString privacyUrl READ privacyUrl CONSTANT)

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

    static TermsStepTexts texts() { return {}; }
    // What protection changes, in display order.
    RecordListModel* changes() const { return changes_; }
    // The web site's address followed by "/terms" and "/privacy"; empty when
    // the configured address does not make a web address.
    static QString termsUrl();
    static QString privacyUrl();

    // The page address under a base address, or nothing when it is no
    // absolute web address.
    static QString pageUrl(const QString& base, const QString& path);

signals:
    void agreedChanged();

private:
    QSettings* settings_ = nullptr;
    bool agreed_ = false;
    RecordListModel* changes_;
};

} // namespace steward
