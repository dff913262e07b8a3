#pragma once

#include "Circle/ActivityFeed.h"
#include "Circle/IdListModel.h"
#include "StewardKit/Models.h"

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "Protection/Engine.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QSettings;

namespace steward {

// Every text, flag and list of the support-circle screen (and of its earlier
// single-pane layout): the conversation, the activity feed, the site reports,
// the people of the circle, the offer to link this computer and the composer.
// The lists change row by row, so a poll never moves what the reader sees.
class CirclePresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::Engine* engine READ engine WRITE setEngine NOTIFY storesChanged)
    Q_PROPERTY(steward::AccountStore* accounts READ accounts WRITE setAccounts NOTIFY storesChanged)
    Q_PROPERTY(steward::CircleStore* circle READ circle WRITE setCircle NOTIFY storesChanged)

    Q_PROPERTY(QString pane READ pane WRITE setPane NOTIFY paneChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY draftChanged)
    Q_PROPERTY(QString draftNote READ draftNote NOTIFY draftChanged)
    Q_PROPERTY(bool linking READ linking NOTIFY linkChanged)
    Q_PROPERTY(bool linkFailed READ linkFailed NOTIFY linkChanged)
    Q_PROPERTY(bool showLinkOffer READ showLinkOffer NOTIFY changed)
    Q_PROPERTY(QString linkButton READ linkButton NOTIFY linkChanged)

    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY changed)
    Q_PROPERTY(QString selectedOwner READ selectedOwner NOTIFY changed)
    Q_PROPERTY(QVariantList people READ people NOTIFY changed)
    Q_PROPERTY(bool showsMenu READ showsMenu NOTIFY changed)
    Q_PROPERTY(QVariantList owners READ owners NOTIFY changed)
    Q_PROPERTY(QString offlineNote READ offlineNote NOTIFY changed)
    Q_PROPERTY(QString reportsEmptyTitle READ reportsEmptyTitle NOTIFY changed)
    Q_PROPERTY(QString reportsEmptyBody READ reportsEmptyBody NOTIFY changed)

    Q_PROPERTY(QAbstractItemModel* messages READ messages CONSTANT)
    Q_PROPERTY(QAbstractItemModel* activity READ activity CONSTANT)
    Q_PROPERTY(QAbstractItemModel* reports READ reports CONSTANT)

    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit CirclePresenter(QObject* parent = nullptr);

    Engine* engine() const { return engine_; }
    void setEngine(Engine* engine);
    AccountStore* accounts() const { return accounts_; }
    void setAccounts(AccountStore* accounts);
    CircleStore* circle() const { return circle_; }
    void setCircle(CircleStore* circle);
    // Where this computer's label is read; the user's settings by default.
    void setSettings(QSettings* settings);

    QString pane() const { return pane_; }
    void setPane(const QString& pane);
    QString draft() const { return draft_; }
    void setDraft(const QString& draft);
    bool canSend() const;
    QString draftNote() const;
    bool linking() const { return linking_; }
    bool linkFailed() const { return linkFailed_; }
    bool showLinkOffer() const;
    QString linkButton() const;

    bool signedIn() const;
    QString subtitle() const;
    QString selectedTitle() const;
    QString selectedOwner() const;
    QVariantList people() const;
    bool showsMenu() const;
    QVariantList owners() const;
    QString offlineNote() const;
    QString reportsEmptyTitle() const;
    QString reportsEmptyBody() const;

    IdListModel* messages() const { return messages_; }
    IdListModel* activity() const { return activity_; }
    IdListModel* reports() const { return reports_; }
    static QVariantList tabs();
    static QVariantMap texts();

    Q_INVOKABLE void sendDraft();
    Q_INVOKABLE void link();
    Q_INVOKABLE void dismissLink();
    Q_INVOKABLE void selectConversation(const QString& owner);
    Q_INVOKABLE void signOut();
    // Re-reads every store now (the stores' signals do this by themselves).
    Q_INVOKABLE void update();

    // ---- rules, pure
    struct Person {
        QString id;
        QString initials;
        bool pending = false;
        bool operator==(const Person&) const = default;
    };
    // Stewards then members; an address listed twice (in any letter case)
    // shows once, where it first stands.
    static QList<Person> peopleOf(const RelayState& relay);
    static bool linkOfferShown(bool dismissed, bool signedIn, bool markerExists, bool ownsADevice);
    static QString reportLine(const SiteReport& report, const std::optional<QString>& deviceLabel,
                              const QString& when);
    // The "steward" badge: someone else's message written as a supporter.
    static bool showsBadge(bool isMine, const QString& authorRole);
    // The symbol disc of an activity row: symbol and tone.
    static QString activitySymbol(const ActivityItem& item);
    static QString activityTone(const ActivityItem& item);

signals:
    void storesChanged();
    void paneChanged();
    void draftChanged();
    void linkChanged();
    void changed();
    // A message left the composer for good, or came back to it.
    void sendFinished(bool sent);

private:
    void connectStores();
    void setLinkState(bool linking, bool failed);
    QString thisDeviceLabel() const;
    bool ownsADevice() const;
    bool relayMarkerExists() const;
    QVariantMap scalarState() const;

    QPointer<Engine> engine_;
    QPointer<AccountStore> accounts_;
    QPointer<CircleStore> circle_;
    QSettings* settings_ = nullptr;

    QString pane_ = QStringLiteral("chat");
    QString draft_;
    bool linking_ = false;
    bool linkFailed_ = false;
    bool linkDismissed_ = false;
    QVariantMap lastState_;

    IdListModel* messages_;
    IdListModel* activity_;
    IdListModel* reports_;
};

} // namespace steward
