#pragma once

#include "Protection/Engine.h"
#include "Shell/ManagementFrame.h"
#include "Support/Presenter.h"
#include "Update/Updater.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace steward {

// The fixed texts of the notices above the sections and the busy overlay.
struct NoticesTexts {
    Q_GADGET
    QML_VALUE_TYPE(noticesTexts)
    Q_PROPERTY(QString emailPlaceholder MEMBER emailPlaceholder CONSTANT)
    Q_PROPERTY(QString engineUpdateTitle MEMBER engineUpdateTitle CONSTANT)
    Q_PROPERTY(QString engineUpdateDetail MEMBER engineUpdateDetail CONSTANT)
    Q_PROPERTY(QString applyTitle MEMBER applyTitle CONSTANT)
    Q_PROPERTY(QString updateTitle MEMBER updateTitle CONSTANT)
    Q_PROPERTY(QString errorTitle MEMBER errorTitle CONSTANT)
    Q_PROPERTY(QString dismissTitle MEMBER dismissTitle CONSTANT)
    Q_PROPERTY(QString busyName MEMBER busyName CONSTANT)

public:
    QString emailPlaceholder = QStringLiteral("steward@example.com");
    QString engineUpdateTitle = QStringLiteral("Protection update available");
    QString engineUpdateDetail = QStringLiteral(
        "This app includes newer blocking. Applying it keeps your password, waiting period and "
        "lists.");
    QString applyTitle = QStringLiteral("Apply");
    QString updateTitle = QStringLiteral("Update");
    QString errorTitle = QStringLiteral("Something went wrong");
    QString dismissTitle = QStringLiteral("Dismiss");
    QString busyName = QStringLiteral("Working…");
};

// Every text and flag of the management window's notices: the banner while
// the steward has not set the password yet, the notice area (the app's own
// update, the protection update, the last failure) and the busy overlay.
// Derived afresh from the engine, the updater and the frame's invitation
// field whenever one of them changes.
class Notices : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::Updater* updater READ updater WRITE setUpdater NOTIFY changed)
    Q_PROPERTY(steward::ManagementFrame* frame READ frame WRITE setFrame NOTIFY changed)

    Q_PROPERTY(bool busy READ busy NOTIFY changed)

    Q_PROPERTY(bool awaitingShown READ awaitingShown NOTIFY changed)
    Q_PROPERTY(bool hasInvitee READ hasInvitee NOTIFY changed)
    Q_PROPERTY(QString awaitingTitle READ awaitingTitle NOTIFY changed)
    Q_PROPERTY(QString awaitingDetail READ awaitingDetail NOTIFY changed)
    Q_PROPERTY(QString inviteTitle READ inviteTitle NOTIFY changed)
    Q_PROPERTY(bool inviteEnabled READ inviteEnabled NOTIFY changed)

    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY changed)
    Q_PROPERTY(bool appUpdateShown READ appUpdateShown NOTIFY changed)
    Q_PROPERTY(QString appUpdateSymbol READ appUpdateSymbol NOTIFY changed)
    Q_PROPERTY(QString appUpdateTitle READ appUpdateTitle NOTIFY changed)
    Q_PROPERTY(QString appUpdateDetail READ appUpdateDetail NOTIFY changed)
    Q_PROPERTY(bool appUpdateAttention READ appUpdateAttention NOTIFY changed)
    Q_PROPERTY(Trailing appUpdateTrailing READ appUpdateTrailing NOTIFY changed)
    Q_PROPERTY(bool engineUpdateShown READ engineUpdateShown NOTIFY changed)
    Q_PROPERTY(bool errorShown READ errorShown NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(steward::NoticesTexts texts READ texts CONSTANT)

public:
    // What sits at a banner's right end.
    enum class Trailing { None, Button, Spinner };
    Q_ENUM(Trailing)

    explicit Notices(QObject* parent = nullptr);

    Updater* updater() const { return updater_; }
    void setUpdater(Updater* updater);
    ManagementFrame* frame() const { return frame_; }
    void setFrame(ManagementFrame* frame);

    bool busy() const;

    bool awaitingShown() const;
    // The invited steward: the first of the relay's partners, or the one an
    // enrolment is inviting right now.
    QString invitee() const;
    bool hasInvitee() const { return !invitee().isEmpty(); }
    QString awaitingTitle() const;
    QString awaitingDetail() const;
    QString inviteTitle() const;
    bool inviteEnabled() const;

    bool hasNotice() const;
    bool appUpdateShown() const;
    QString appUpdateSymbol() const;
    QString appUpdateTitle() const;
    QString appUpdateDetail() const;
    bool appUpdateAttention() const;
    Trailing appUpdateTrailing() const;
    bool engineUpdateShown() const;
    bool errorShown() const;
    QString errorText() const;

    // The awaiting banner's button: (re)sends the invitation to the invitee,
    // or to the typed address, and then empties the field.
    Q_INVOKABLE void sendInvitation();
    Q_INVOKABLE void applyEngineUpdate();
    Q_INVOKABLE void applyAppUpdate();
    // The failure's banner, read: it goes until the next failure.
    Q_INVOKABLE void dismissError();

    static NoticesTexts texts() { return {}; }

signals:
    void changed();

private:
    void follow() override;
    QPointer<Updater> updater_;
    QPointer<ManagementFrame> frame_;
};

} // namespace steward
