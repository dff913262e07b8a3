/*
 * Holds the signed-in user's circle in memory, fills it from the backend and announces changes
 * through signals. Reads go through get, which obtains a token, sends the request, sets the
 * loading flag and offline note, and passes decoded rows or nullopt to a loader. refresh chains
 * the loaders because later ones use what earlier ones stored: devices decide the selected
 * conversation, and that decides which messages are fetched. start repeats refresh on a timer
 * until stop changes the poll generation. Since the account can change during a wait, much of the
 * code compares me() before and after it.
 */
#include "BackendClient/CircleStore.h"
#include "Support/AssignIfChanged.h"

#include "BackendClient/AccountStore.h"
#include "Support/PageText.h"

#include <StewardKit/Text.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace steward {
namespace {

const QString kReachNote =
    QStringLiteral("Couldn't reach your circle. Your protection is unaffected.");
const QString kLoadNote =
    QStringLiteral("Couldn't load your circle. Your protection is unaffected.");
const QString kSendNote =
    QStringLiteral("Couldn't send that message. Your protection is unaffected.");

// The selected columns must cover what CircleDevice::fromJson requires, since one missing required
// column would make the whole answer undecodable. The same holds for the other queries.
const QString kDevicesQuery = QStringLiteral(
    "/devices?select=id,label,platform,owner_id,last_heartbeat_at,share_reports_with_circle"
    "&disenrolled_at=is.null&order=created_at.asc");
const QString kEventsQuery =
    QStringLiteral("/events?select=id,device_id,category,event_key,severity,message,created_at"
                   "&order=created_at.desc&limit=60");
const QString kReportsQuery =
    QStringLiteral("/site_reports?select=id,device_id,domain,note,source,created_at"
                   "&order=created_at.desc&limit=100");

// The conversation's newest 300 messages; they are shown oldest first.
QString messagesQuery(const QString& owner) {
    // The owner is inserted as it stands, so the caller has to check it with looksLikeUuid first,
    // as loadMessages does.
    return QStringLiteral("/messages?owner_id=eq.") + owner +
           QStringLiteral("&select=id,device_id,owner_id,author_id,author_role,body,created_at"
                          "&order=created_at.desc&limit=300");
}

QVariantMap toVariantMap(const QHash<QString, QUrl>& map) {
    QVariantMap result;
    for (auto it = map.begin(); it != map.end(); ++it) {
        result.insert(it.key(), it.value());
    }
    return result;
}

// Counts characters as a reader sees them, so an emoji built from several code points is one.
// Counting ends at stopAfter + 1: with 4000, any longer text returns 4001, which is enough to
// refuse it without walking to its end.
int graphemeCount(const QString& text, int stopAfter) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1 && count <= stopAfter) {
        ++count;
    }
    return count;
}

} // namespace

// accounts must not be null here, because the configuration, transport and scheduler are all taken
// from it. The null tests on accounts_ in later methods don't cover construction.
CircleStore::CircleStore(AccountStore* accounts, QObject* parent)
    : QObject(parent), accounts_(accounts),
      base_(accounts->config().base + QStringLiteral("/rest/v1")),
      anonKey_(accounts->config().anonKey), transport_(accounts->transport()),
      scheduler_(accounts->scheduler()) {}

// Asynchronous code takes this value before a wait and compares it afterwards to notice a sign-out
// or a change of account.
std::optional<QString> CircleStore::me() const {
    if (!accounts_ || !accounts_->account()) {
        return std::nullopt;
    }
    return accounts_->account()->userID;
}

// Builds the URL and headers shared by the calls below; path brings its own query string. Writers
// must still set the method, the body and hasBody.
HttpRequest CircleStore::request(const QString& path, const QString& token) const {
    HttpRequest request;
    request.url = QUrl(base_ + path);
    request.setHeader("Content-Type", "application/json");
    request.setHeader("apikey", anonKey_.toUtf8());
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
}

// next also runs when no token can be had, with nullopt, so callers must handle that case to
// finish their own callback.
void CircleStore::withToken(std::function<void(std::optional<QString>)> next) {
    if (!accounts_) {
        next(std::nullopt);
        return;
    }
    accounts_->validAccessToken(this, std::move(next));
}

template <typename Row>
void CircleStore::get(const QString& path, std::function<void(std::optional<QList<Row>>)> done) {
    withToken([this, path, done](std::optional<QString> token) {
        // Without a token nothing is sent, and the loading flag and the offline note stay as they
        // were.
        if (!token) {
            done(std::nullopt);
            return;
        }
        setLoading(true);
        // Remembers who asked, so that the reply can be matched against whoever is signed in when
        // it arrives.
        const auto user = me();
        transport_.send(request(path, *token), this, [this, user, done](const HttpReply& reply) {
            std::optional<QList<Row>> rows;
            if (me() != user) {
                // Signed out (or in as someone else) meanwhile: this answer
                // belongs to nobody on screen now.
                setLoading(false);
                done(std::nullopt);
                return;
            }
            if (reply.transportFailed) {
                setOfflineNote(kReachNote);
            } else if (!reply.ok()) {
                setOfflineNote(kLoadNote);
            } else {
                setOfflineNote(std::nullopt);
                rows = decodeRows<Row>(reply.body);
                // An answer that arrived but can't be decoded shows the same note as a failed
                // connection, and rows stays empty for the loader.
                if (!rows) {
                    setOfflineNote(kReachNote);
                }
            }
            // Cleared before done runs, because done may start the next load at once and a later
            // reset would switch off that load's flag.
            setLoading(false);
            done(rows);
        });
    });
}

// ---- state setters --------------------------------------------------------

void CircleStore::setLoading(bool loading) {
    emitIfChanged(this, loading_, loading, &CircleStore::loadingChanged);
}

void CircleStore::setOfflineNote(const std::optional<QString>& note) {
    emitIfChanged(this, offlineNote_, note, &CircleStore::offlineNoteChanged);
}

void CircleStore::setSelectedOwner(const std::optional<QString>& owner) {
    emitIfChanged(this, selectedOwnerID_, owner, &CircleStore::selectedOwnerIDChanged);
}

void CircleStore::setMessages(QList<CircleMessage> messages) {
    // Polling often brings back the same messages, and comparing first spares the views a needless
    // update.
    if (messages_ != messages) {
        messages_ = std::move(messages);
        emit messagesChanged();
    }
}

// ---- loaders --------------------------------------------------------------

QStringList CircleStore::conversationOwners() const {
    const auto user = me();
    if (!user) {
        return {};
    }
    // Other owners keep the order of their first device and appear once. If A is the user and the
    // devices belong to B, A, B and C, the result is A, B, C. With B's devices alone it is just B,
    // and with no owned devices it is A.
    QStringList others;
    bool ownsDevice = false;
    for (const CircleDevice& d : devices_) {
        if (!d.ownerID) {
            continue;
        }
        if (*d.ownerID == *user) {
            ownsDevice = true;
        } else if (!others.contains(*d.ownerID)) {
            others.append(*d.ownerID);
        }
    }
    // Someone who merely supports others gets no conversation of their own, unless the list would
    // otherwise be empty.
    if (ownsDevice || others.isEmpty()) {
        others.prepend(*user);
    }
    return others;
}

void CircleStore::loadDevices(Done done) {
    get<CircleDevice>(kDevicesQuery, [this, done](std::optional<QList<CircleDevice>> rows) {
        // A failed load keeps the previous devices and selection, but done still runs so that a
        // chain of loads can go on.
        if (!rows) {
            if (done) {
                done();
            }
            return;
        }
        if (devices_ != *rows) {
            devices_ = std::move(*rows);
            emit devicesChanged();
        }
        const QStringList owners = conversationOwners();
        // An open conversation survives a reload as long as its owner is still in the list;
        // otherwise the first one takes over. The list is empty only when nobody is signed in.
        if (!(selectedOwnerID_ && owners.contains(*selectedOwnerID_))) {
            setSelectedOwner(owners.isEmpty() ? std::nullopt : std::optional(owners.first()));
        }
        loadNames(QSet<QString>(owners.begin(), owners.end()), done);
    });
}

void CircleStore::loadWaiting(Done done) {
    get<WaitingAddress>(QString::fromLatin1(kWaitingAddressesQuery),
                        [this, done](std::optional<QList<WaitingAddress>> rows) {
                            // On failure the addresses already held stay in place.
                            if (rows && waiting_ != *rows) {
                                waiting_ = std::move(*rows);
                                emit waitingAddressesChanged();
                            }
                            if (done) {
                                done();
                            }
                        });
}

// done receives nullopt on success and otherwise a sentence that can be shown to the user.
void CircleStore::decideAddress(const WaitingAddress& address, bool approve,
                                std::function<void(std::optional<QString>)> done) {
    withToken([this, address, approve, done](std::optional<QString> token) {
        if (!token || !accounts_) {
            done(QStringLiteral("Sign in to Steward first."));
            return;
        }
        HttpRequest req = request({}, *token);
        // The pairing function lies outside the REST path, so the request is built for its headers
        // and its URL is then replaced.
        req.url = QUrl(accounts_->config().base + QStringLiteral("/functions/v1/pair"));
        req.method = "POST";
        QJsonObject body{{QStringLiteral("op"), approve ? QStringLiteral("approve_address")
                                                        : QStringLiteral("remove_address")},
                         {QStringLiteral("access_token"), *token},
                         {QStringLiteral("device_id"), address.deviceID},
                         {QStringLiteral("email"), address.email}};
        // The role is sent with an approval only; a removal is identified by device and address.
        if (approve) {
            body.insert(QStringLiteral("role"), address.role);
        }
        req.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        req.hasBody = true;
        transport_.send(req, this, [this, done](const HttpReply& reply) {
            // With no answer from the server, the reload below is skipped as well.
            if (reply.transportFailed) {
                done(QStringLiteral("Couldn't reach Steward. Your protection is unaffected."));
                return;
            }
            std::optional<QString> failure;
            // The pair function succeeds with 200 only.
            if (reply.status != 200) {
                // A body that isn't a JSON object yields an undefined value here, and the message
                // then falls back to the status number.
                const QJsonValue error =
                    QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("error"));
                failure = error.isString()
                              ? error.toString()
                              : QStringLiteral("Steward's server said %1.").arg(reply.status);
            }
            // Whatever the answer, show the addresses as they are now.
            loadWaiting([done, failure] { done(failure); });
        });
    });
}

void CircleStore::loadMessages(Done done) {
    // With no usable selection the list is emptied, so messages of an earlier conversation don't
    // linger.
    if (!selectedOwnerID_ || !looksLikeUuid(*selectedOwnerID_)) {
        setMessages({});
        if (done) {
            done();
        }
        return;
    }
    get<CircleMessage>(messagesQuery(*selectedOwnerID_),
                       [this, done](std::optional<QList<CircleMessage>> rows) {
                           if (!rows) {
                               if (done) {
                                   done();
                               }
                               return;
                           }
                           // The query sorts newest first so that its limit keeps the latest
                           // messages; ascending order would have returned the oldest 300.
                           // Reversing restores reading order.
                           std::reverse(rows->begin(), rows->end());
                           setMessages(*rows);
                           QSet<QString> authors;
                           for (const CircleMessage& m : messages_) {
                               authors.insert(m.authorID);
                           }
                           loadNames(authors, done);
                       });
}

void CircleStore::loadEvents(Done done) {
    get<CircleEvent>(kEventsQuery, [this, done](std::optional<QList<CircleEvent>> rows) {
        if (!rows) {
            if (done) {
                done();
            }
            return;
        }
        if (events_ != *rows) {
            events_ = std::move(*rows);
            emit eventsChanged();
        }
        // Set by the first successful load even when it brings no events, so that "none" can be
        // told from "not loaded yet".
        if (!eventsLoaded_) {
            eventsLoaded_ = true;
            emit eventsLoadedChanged();
        }
        // The names come from devices_ and not from the events, which is why refresh loads devices
        // earlier.
        QSet<QString> owners;
        for (const CircleDevice& d : devices_) {
            if (d.ownerID) {
                owners.insert(*d.ownerID);
            }
        }
        loadNames(owners, done);
    });
}

void CircleStore::loadNames(const QSet<QString>& ids, Done done) {
    const auto user = me();
    QStringList wanted;
    for (const QString& id : ids) {
        // Known names are not asked for again. The user's own id is skipped because name and
        // conversationTitle answer it with fixed words.
        if (names_.contains(id) || (user && id == *user) || !looksLikeUuid(id)) {
            continue;
        }
        wanted.append(id);
    }
    if (wanted.isEmpty()) {
        if (done) {
            done();
        }
        return;
    }
    // The ids are joined into one filter, so a single request covers them all. An id the server
    // returns no row for stays uncached and is asked for again next time.
    const QString path = QStringLiteral("/profiles?id=in.(") + wanted.join(QLatin1Char(',')) +
                         QStringLiteral(")&select=id,display_name,email");
    get<CircleProfile>(path, [this, done](std::optional<QList<CircleProfile>> rows) {
        if (rows) {
            for (const CircleProfile& p : *rows) {
                QString shown;
                // The display name wins; without one, the text derived from the email is used, and
                // if that is empty, a fixed phrase.
                if (p.displayName) {
                    shown = *p.displayName;
                } else {
                    shown = pagetext::localPartOrEmpty(p.email.value_or(QString()));
                    if (shown.isEmpty()) {
                        shown = QStringLiteral("Someone in your circle");
                    }
                }
                names_.insert(p.id, shown);
                emit namesChanged();
            }
        }
        if (done) {
            done();
        }
    });
}

// ---- refresh and polling -------------------------------------------------------

void CircleStore::refresh(Done done) {
    // done runs even when nobody is signed in. pollPass relies on this to schedule its next round.
    if (!me()) {
        if (done) {
            done();
        }
        return;
    }
    // Each step starts from the previous one's callback, so the requests follow one another. Since
    // the loaders call back on failure too, one failed read doesn't keep the later ones from
    // running. loadPhotos comes last and is given done.
    loadDevices([this, done] {
        loadWaiting([this, done] {
            loadMessages([this, done] {
                loadEvents([this, done] {
                    get<SiteReport>(kReportsQuery,
                                    [this, done](std::optional<QList<SiteReport>> rows) {
                                        if (rows && reports_ != *rows) {
                                            reports_ = std::move(*rows);
                                            emit reportsChanged();
                                        }
                                        loadPhotos(done);
                                    });
                });
            });
        });
    });
}

void CircleStore::start() {
    // Ends any earlier loop first, so a second start doesn't leave two running. If the generation
    // stood at 4, stop makes it 5 and the new loop runs as 6, so callbacks from 4 no longer match.
    stop();
    polling_ = true;
    observing_ = true;
    pollPass(++pollGeneration_);
}

void CircleStore::pollPass(quint64 generation) {
    // Passed to refresh as its callback, so the interval is counted from the end of a refresh and
    // a slow one can't overlap the loop's next pass.
    auto sleep = [this, generation] {
        if (generation != pollGeneration_) {
            return; // stopped or restarted meanwhile
        }
        pollTimer_ = scheduler_.schedule(kPollInterval, this, [this, generation] {
            // The timer has fired, so its handle is forgotten before stop could try to cancel it.
            pollTimer_ = 0;
            pollPass(generation);
        });
    };
    if (generation != pollGeneration_) {
        return;
    }
    // Off screen the loop keeps ticking but requests nothing, and it picks up loading on the first
    // pass after the window is visible again.
    if (isOnScreen_()) {
        refresh(sleep);
    } else {
        sleep();
    }
}

void CircleStore::stop() {
    // Cancelling the timer isn't enough: a refresh may be under way with no timer set. The new
    // number makes its callback return without scheduling another pass.
    ++pollGeneration_;
    if (pollTimer_ != 0) {
        scheduler_.cancel(pollTimer_);
        pollTimer_ = 0;
    }
    polling_ = false;
    observing_ = false;
}

void CircleStore::applicationBecameActive() {
    // Fetches at once instead of waiting for the next tick, but just between start and stop. The
    // poll timer is left as it is.
    if (observing_) {
        refresh({});
    }
}

void CircleStore::clear() {
    // Empties what belongs to one account. Polling isn't stopped here, and answers still under way
    // are dropped by get once me() differs from the user who asked.
    devices_.clear();
    emit devicesChanged();
    waiting_.clear();
    emit waitingAddressesChanged();
    setMessages({});
    events_.clear();
    emit eventsChanged();
    names_.clear();
    emit namesChanged();
    reports_.clear();
    emit reportsChanged();
    photosByEmail_.clear();
    emit photosByEmailChanged();
    photosByID_.clear();
    emit photosByIDChanged();
    signedPhotoLinks_.clear();
    // Reset so that the next account starts as "not loaded yet" rather than as "no events".
    if (eventsLoaded_) {
        eventsLoaded_ = false;
        emit eventsLoadedChanged();
    }
    setSelectedOwner(std::nullopt);
    setOfflineNote(std::nullopt);
}

// ---- conversations and lookups -----------------------------------------------------

void CircleStore::selectConversation(const QString& owner) {
    if (selectedOwnerID_ == owner) {
        return;
    }
    setSelectedOwner(owner);
    // Emptied before loading, so the old conversation isn't shown under the new title while the
    // request runs.
    setMessages({});
    loadMessages({});
}

QString CircleStore::conversationTitle(const QString& owner) const {
    // With nobody signed in, me() is empty and never equals an id, so the lookup below answers.
    if (me() == owner) {
        return QStringLiteral("Your circle");
    }
    return names_.value(owner, QStringLiteral("Someone you support"));
}

bool CircleStore::isOwnerOfSelection() const {
    const auto user = me();
    return user && selectedOwnerID_ && *selectedOwnerID_ == *user;
}

QString CircleStore::name(const QString& userID) const {
    if (me() == userID) {
        return QStringLiteral("You");
    }
    return names_.value(userID, QStringLiteral("Someone in your circle"));
}

std::optional<CircleDevice> CircleStore::device(const QString& id) const {
    for (const CircleDevice& d : devices_) {
        if (d.id == id) {
            return d;
        }
    }
    return std::nullopt;
}

bool CircleStore::isMine(const QString& deviceID) const {
    const auto d = device(deviceID);
    // An unknown device is not the user's, whereas a known one without an owner counts as theirs.
    // shareReports and canMessageOwnCircle are stricter and need a matching owner.
    if (!d) {
        return false;
    }
    if (!d->ownerID) {
        return true;
    }
    const auto user = me();
    return user && *d->ownerID == *user;
}

std::optional<QString> CircleStore::ownerName(const QString& deviceID) const {
    const auto d = device(deviceID);
    // nullopt covers several cases: an unknown device, one without an owner, the user's own, and
    // an owner whose name hasn't been loaded.
    if (!d || !d->ownerID) {
        return std::nullopt;
    }
    if (me() == d->ownerID) {
        return std::nullopt;
    }
    const auto it = names_.find(*d->ownerID);
    if (it == names_.end()) {
        return std::nullopt;
    }
    return *it;
}

// ---- messages and sharing ------------------------------------------------------------

std::optional<QString> CircleStore::messageText(const QString& text) {
    const QString trimmed = trimmedWhitespaceAndNewlines(text);
    // Measured after trimming, so text of blanks alone counts 0 and is refused. Exactly 4000
    // characters pass; 4001 do not.
    const int count = graphemeCount(trimmed, 4000);
    if (count < 1 || count > 4000) {
        return std::nullopt;
    }
    return trimmed;
}

void CircleStore::post(const QString& ownerID, const QString& role, const QString& body,
                       const QString& token, std::function<void(const HttpReply&)> done) {
    HttpRequest req = request(QStringLiteral("/messages"), token);
    req.method = "POST";
    // Asks the server to answer with the stored row, which the callers decode and append to the
    // conversation.
    req.setHeader("Prefer", "return=representation");
    // me() is dereferenced without a test, so callers must have confirmed a signed-in user
    // immediately before the call.
    req.body = QJsonDocument(QJsonObject{{QStringLiteral("owner_id"), ownerID},
                                         {QStringLiteral("author_id"), *me()},
                                         {QStringLiteral("author_role"), role},
                                         {QStringLiteral("body"), body}})
                   .toJson(QJsonDocument::Compact);
    req.hasBody = true;
    transport_.send(req, this, std::move(done));
}

void CircleStore::send(const QString& text) {
    // The signal carries the text as it was passed in, before trimming, so a listener can match it
    // to what was typed.
    send(text, [this, text](bool sent) { emit sendFinished(text, sent); });
}

void CircleStore::send(const QString& text, std::function<void(bool)> done) {
    const auto body = messageText(text);
    const auto owner = selectedOwnerID_;
    const auto author = me();
    if (!body || !owner || !author || !looksLikeUuid(*owner)) {
        done(false);
        return;
    }
    withToken([this, body, owner, author, done](std::optional<QString> token) {
        // The token may belong to another account by now, and posting with it would mix two
        // people's identities.
        if (!token || me() != author) {
            done(false);
            return;
        }
        // The role follows the conversation the message was written for, even
        // when another one was opened while the token was fetched.
        const QString role =
            *owner == *author ? QStringLiteral("owner") : QStringLiteral("partner");
        post(*owner, role, *body, *token, [this, author, done](const HttpReply& reply) {
            // The outcome is still reported, but the list and the note now belong to a different
            // account and are left alone.
            if (me() != author) {
                done(reply.ok());
                return;
            }
            if (reply.transportFailed) {
                setOfflineNote(kReachNote);
                done(false);
                return;
            }
            if (!reply.ok()) {
                setOfflineNote(kSendNote);
                done(false);
                return;
            }
            // If the stored row can't be decoded the message still counts as sent; it just isn't
            // appended here. New rows go at the end because the list runs oldest first.
            if (auto rows = decodeRows<CircleMessage>(reply.body)) {
                messages_.append(*rows);
                emit messagesChanged();
            }
            setOfflineNote(std::nullopt);
            done(true);
        });
    });
}

bool CircleStore::canMessageOwnCircle(bool hasPeople) const {
    const auto user = me();
    if (!user || !hasPeople) {
        return false;
    }
    return std::any_of(devices_.begin(), devices_.end(),
                       [&](const CircleDevice& d) { return d.ownerID == *user; });
}

void CircleStore::sendToOwnCircle(const QString& text, std::function<void(bool)> done) {
    // Writes to the user's own conversation whichever one is selected. Failures are reported
    // through done alone, without touching the offline note.
    const auto body = messageText(text);
    const auto user = me();
    if (!body || !user) {
        done(false);
        return;
    }
    withToken([this, body, user, done](std::optional<QString> token) {
        if (!token || me() != user) {
            done(false);
            return;
        }
        post(*user, QStringLiteral("owner"), *body, *token,
             [this, user, done](const HttpReply& reply) {
                 if (!reply.ok()) {
                     done(false);
                     return;
                 }
                 // The row is appended only while the user's own conversation is open; otherwise
                 // it would show up among someone else's messages.
                 if (selectedOwnerID_ == user) {
                     if (auto rows = decodeRows<CircleMessage>(reply.body)) {
                         messages_.append(*rows);
                         emit messagesChanged();
                     }
                 }
                 done(true);
             });
    });
}

std::optional<bool> CircleStore::shareReports() const {
    const auto user = me();
    if (!user) {
        return std::nullopt;
    }
    // One sharing device is enough: false and true together give true, and a missing flag counts
    // as false. With no device of their own, the user gets nullopt instead of "off".
    bool any = false;
    bool sharing = false;
    for (const CircleDevice& d : devices_) {
        if (d.ownerID == *user) {
            any = true;
            sharing = sharing || d.shareReports.value_or(false);
        }
    }
    return any ? std::optional(sharing) : std::nullopt;
}

void CircleStore::setShareReports(bool on) {
    setShareReports(on, [this](bool saved) { emit shareReportsSaved(saved); });
}

void CircleStore::setShareReports(bool on, std::function<void(bool)> done) {
    const auto user = me();
    // The id goes into the filter of a write, so it has to have the expected shape before any
    // request is built.
    if (!user || !looksLikeUuid(*user)) {
        done(false);
        return;
    }
    withToken([this, on, user, done](std::optional<QString> token) {
        if (!token) {
            done(false);
            return;
        }
        // The filter names the owner and not a device, so one request sets the flag on every
        // device row it matches.
        HttpRequest req = request(QStringLiteral("/devices?owner_id=eq.") + *user, *token);
        req.method = "PATCH";
        req.body = QJsonDocument(QJsonObject{{QStringLiteral("share_reports_with_circle"), on}})
                       .toJson(QJsonDocument::Compact);
        req.hasBody = true;
        transport_.send(req, this, [this, done](const HttpReply& reply) {
            if (reply.transportFailed) {
                setOfflineNote(QStringLiteral("Couldn't reach Steward to save that setting."));
                done(false);
                return;
            }
            if (!reply.ok()) {
                setOfflineNote(QStringLiteral("Couldn't save that setting. Nothing else changed."));
                done(false);
                return;
            }
            // The reload brings devices_, and with it shareReports, in line with what was saved.
            // done reports true even if that reload fails, because the save itself succeeded.
            loadDevices([done] { done(true); });
        });
    });
}

// ---- QML views of the data ---------------------------------------------------------

QVariantMap CircleStore::photosByEmailVariant() const {
    return toVariantMap(photosByEmail_);
}
QVariantMap CircleStore::photosByIDVariant() const {
    return toVariantMap(photosByID_);
}

QVariant CircleStore::shareReportsVariant() const {
    // An undecided value becomes undefined in QML, which keeps "no device of my own" apart from
    // "off".
    const auto value = shareReports();
    return value ? QVariant(*value) : QVariant();
}

} // namespace steward
