#pragma once

#include "Presenter/Presenter.h"
#include "Protection/Engine.h"
#include "Shell/ManagementFrame.h"
#include "Update/Updater.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <tuple>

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
// field whenever one of them changes; each value's signal fires only when
// the value changed.
class Notices : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::Updater* updater READ updater WRITE setUpdater NOTIFY updaterChanged)
    Q_PROPERTY(steward::ManagementFrame* frame READ frame WRITE setFrame NOTIFY frameChanged)

    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

    Q_PROPERTY(bool awaitingShown READ awaitingShown NOTIFY awaitingShownChanged)
    // The invitee's texts, which change with the invitee.
    Q_PROPERTY(bool hasInvitee READ hasInvitee NOTIFY inviteeChanged)
    Q_PROPERTY(QString awaitingTitle READ awaitingTitle NOTIFY inviteeChanged)
    Q_PROPERTY(QString awaitingDetail READ awaitingDetail NOTIFY inviteeChanged)
    Q_PROPERTY(QString inviteTitle READ inviteTitle NOTIFY inviteeChanged)
    Q_PROPERTY(bool inviteEnabled READ inviteEnabled NOTIFY inviteEnabledChanged)

    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY hasNoticeChanged)
    // The app update's banner, which changes with the updater's state.
    Q_PROPERTY(bool appUpdateShown READ appUpdateShown NOTIFY appUpdateChanged)
    Q_PROPERTY(QString appUpdateSymbol READ appUpdateSymbol NOTIFY appUpdateChanged)
    Q_PROPERTY(QString appUpdateTitle READ appUpdateTitle NOTIFY appUpdateChanged)
    Q_PROPERTY(QString appUpdateDetail READ appUpdateDetail NOTIFY appUpdateChanged)
    Q_PROPERTY(bool appUpdateAttention READ appUpdateAttention NOTIFY appUpdateChanged)
    Q_PROPERTY(Trailing appUpdateTrailing READ appUpdateTrailing NOTIFY appUpdateChanged)
    Q_PROPERTY(bool engineUpdateShown READ engineUpdateShown NOTIFY engineUpdateShownChanged)
    // The last failure's banner.
    Q_PROPERTY(bool errorShown READ errorShown NOTIFY errorChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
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
    void updaterChanged();
    void frameChanged();
    void busyChanged();
    void awaitingShownChanged();
    void inviteeChanged();
    void inviteEnabledChanged();
    void hasNoticeChanged();
    void appUpdateChanged();
    void engineUpdateShownChanged();
    void errorChanged();

private:
    void follow() override;
    // Derives every value afresh and signals those that changed.
    void derive();

    // What the view was last told.
    struct Told {
        bool busy = false;
        bool awaitingShown = false;
        QString invitee;
        bool inviteEnabled = false;
        bool hasNotice = false;
        std::tuple<bool, QString, QString, QString, bool, Trailing> appUpdate{
            false, {}, {}, {}, false, Trailing::None};
        bool engineUpdateShown = false;
        std::tuple<bool, QString> error{false, {}};
    };
    Told told_;
    QPointer<Updater> updater_;
    QPointer<ManagementFrame> frame_;
};

} // namespace steward
