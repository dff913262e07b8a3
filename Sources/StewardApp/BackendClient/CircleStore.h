#pragma once

#include "BackendClient/CircleRecords.h"
#include "BackendClient/HttpTransport.h"
#include "Support/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace steward {

class AccountStore;

// The app's client of the support circle's tables: devices, conversations,
// events, site reports, names and profile photos. Lives as long as the app,
// on the main thread. It never touches protection: every failure becomes a
// sentence in offlineNote and the last good data stays.
class CircleStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app makes the one circle store.")
    // The lists reach QML through the screens' presenters, as row-by-row
    // models; the photo tables are here for the avatars to follow.
    Q_PROPERTY(bool eventsLoaded READ eventsLoaded NOTIFY eventsLoadedChanged)
    Q_PROPERTY(QVariantMap photosByEmail READ photosByEmailVariant NOTIFY photosByEmailChanged)
    Q_PROPERTY(QVariantMap photosByID READ photosByIDVariant NOTIFY photosByIDChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString selectedOwnerID READ selectedOwnerIDText NOTIFY selectedOwnerIDChanged)
    Q_PROPERTY(QString offlineNote READ offlineNoteText NOTIFY offlineNoteChanged)
    Q_PROPERTY(QStringList conversationOwners READ conversationOwners NOTIFY devicesChanged)
    Q_PROPERTY(QVariant shareReports READ shareReportsVariant NOTIFY devicesChanged)
    Q_PROPERTY(QUrl myPhoto READ myPhotoUrl NOTIFY photosByIDChanged)

public:
    using Done = std::function<void()>;

    static constexpr std::chrono::seconds kPollInterval{30};

    explicit CircleStore(AccountStore* accounts, QObject* parent = nullptr);

    // ---- data
    const QList<CircleDevice>& devices() const { return devices_; }
    const QList<CircleMessage>& messages() const { return messages_; }
    const QList<CircleEvent>& events() const { return events_; }
    bool eventsLoaded() const { return eventsLoaded_; }
    const QHash<QString, QString>& names() const { return names_; }
    const QHash<QString, QUrl>& photosByEmail() const { return photosByEmail_; }
    const QHash<QString, QUrl>& photosByID() const { return photosByID_; }
    const QHash<QString, QUrl>& signedPhotoLinks() const { return signedPhotoLinks_; }
    const QList<SiteReport>& reports() const { return reports_; }
    // Addresses the user's own devices named after the user approved them.
    const QList<WaitingAddress>& waitingAddresses() const { return waiting_; }
    bool loading() const { return loading_; }
    const std::optional<QString>& selectedOwnerID() const { return selectedOwnerID_; }
    const std::optional<QString>& offlineNote() const { return offlineNote_; }

    // The request for the REST root plus `path`, with the user's token.
    HttpRequest request(const QString& path, const QString& token) const;
    QString storageRoot() const;

    // ---- polling and conversations
    // Whether some window of the app can be seen; the app's window layer
    // sets this. Until then every pass counts as visible.
    void setOnScreenCheck(std::function<bool()> check) { isOnScreen_ = std::move(check); }
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void refresh() { refresh({}); }
    void refresh(Done done);
    bool polling() const { return pollGeneration_ != 0 && polling_; }
    // The app tells the store each time it becomes the active application.
    Q_INVOKABLE void applicationBecameActive();

    QStringList conversationOwners() const;
    Q_INVOKABLE void selectConversation(const QString& owner);
    Q_INVOKABLE QString conversationTitle(const QString& owner) const;
    Q_INVOKABLE bool isOwnerOfSelection() const;
    Q_INVOKABLE QString name(const QString& userID) const;
    std::optional<CircleDevice> device(const QString& id) const;
    Q_INVOKABLE bool isMine(const QString& deviceID) const;
    std::optional<QString> ownerName(const QString& deviceID) const;

    // ---- messages and report sharing
    // Texts of 1 to 4000 user-perceived characters after trimming.
    static std::optional<QString> messageText(const QString& text);
    // `done(true)` once the backend stored the message; a message that was
    // not stored stays with the caller (the composer keeps it).
    void send(const QString& text, std::function<void(bool)> done);
    Q_INVOKABLE void send(const QString& text);
    Q_INVOKABLE bool canMessageOwnCircle(bool hasPeople) const;
    void sendToOwnCircle(const QString& text, std::function<void(bool)> done);
    std::optional<bool> shareReports() const;
    void setShareReports(bool on, std::function<void(bool)> done);
    Q_INVOKABLE void setShareReports(bool on);

    // ---- profile photos
    Q_INVOKABLE QUrl photo(const QString& email) const;
    std::optional<QUrl> myPhoto() const;
    void loadPhotos(Done done);
    // `done` gets the failure text, or nothing when all went well.
    void uploadPhoto(const QByteArray& jpeg, std::function<void(std::optional<QString>)> done);
    void removePhoto(std::function<void(std::optional<QString>)> done);
    Q_INVOKABLE void removePhoto();

    void loadDevices(Done done);
    void loadWaiting(Done done);
    // Approves a waiting address (it becomes an invitation in the role shown)
    // or removes it; `done` gets the failure text, or nothing once it is done.
    void decideAddress(const WaitingAddress& address, bool approve,
                       std::function<void(std::optional<QString>)> done);
    void loadMessages(Done done);
    void loadEvents(Done done);
    void loadNames(const QSet<QString>& ids, Done done);

signals:
    void devicesChanged();
    void waitingAddressesChanged();
    void messagesChanged();
    void eventsChanged();
    void eventsLoadedChanged();
    void namesChanged();
    void photosByEmailChanged();
    void photosByIDChanged();
    void reportsChanged();
    void loadingChanged();
    void selectedOwnerIDChanged();
    void offlineNoteChanged();
    void sendFinished(const QString& text, bool sent);
    void shareReportsSaved(bool saved);
    void photoFinished(const QString& error);

private:
    template <typename Row>
    void get(const QString& path, std::function<void(std::optional<QList<Row>>)> done);
    void withToken(std::function<void(std::optional<QString>)> next);
    void post(const QString& ownerID, const QString& role, const QString& body,
              const QString& token, std::function<void(const HttpReply&)> done);

    void signPhotos(const QStringList& paths, const QString& token,
                    std::function<void(QHash<QString, QUrl>)> done);
    void currentPhotoPath(const QString& me, const QString& token,
                          std::function<void(std::optional<QString>)> done);
    void setPhotoPath(const std::optional<QString>& path, const QString& me, const QString& token,
                      std::function<void(bool)> done);
    void deletePhotoFile(const QString& path, const QString& token, Done done);
    HttpRequest storageRequest(const QString& path, const QString& token) const;

    void pollPass(quint64 generation);
    void setLoading(bool loading);
    void setOfflineNote(const std::optional<QString>& note);
    void setSelectedOwner(const std::optional<QString>& owner);
    void setMessages(QList<CircleMessage> messages);
    std::optional<QString> me() const;

    QVariantMap photosByEmailVariant() const;
    QVariantMap photosByIDVariant() const;
    QString selectedOwnerIDText() const { return selectedOwnerID_.value_or(QString()); }
    QString offlineNoteText() const { return offlineNote_.value_or(QString()); }
    QVariant shareReportsVariant() const;
    QUrl myPhotoUrl() const { return myPhoto().value_or(QUrl()); }

    QPointer<AccountStore> accounts_;
    QString base_;
    QString anonKey_;
    HttpTransport& transport_;
    Scheduler& scheduler_;

    QList<CircleDevice> devices_;
    QList<WaitingAddress> waiting_;
    QList<CircleMessage> messages_;
    QList<CircleEvent> events_;
    bool eventsLoaded_ = false;
    QHash<QString, QString> names_;
    QHash<QString, QUrl> photosByEmail_;
    QHash<QString, QUrl> photosByID_;
    QHash<QString, QUrl> signedPhotoLinks_;
    QList<SiteReport> reports_;
    bool loading_ = false;
    std::optional<QString> selectedOwnerID_;
    std::optional<QString> offlineNote_;

    std::function<bool()> isOnScreen_ = [] { return true; };
    bool polling_ = false;
    bool observing_ = false;
    quint64 pollGeneration_ = 0;
    Scheduler::TimerId pollTimer_ = 0;
};

} // namespace steward
