// The profile-photo side of CircleStore: signed links to the private
// "avatars" bucket, and the user's own upload and removal.
#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace steward {
namespace {

// Shown both when the storage service refuses the upload and when the profile row can't be pointed
// at the new file.
const QString kSaveFailed = QStringLiteral("Couldn't save your photo. Try again in a moment.");
constexpr int kSignedLinkLifetime = 604800; // seconds: seven days

} // namespace

// Derives the storage address from the REST one: a base ending in "/rest/v1" comes back ending in
// "/storage/v1". The copy is needed because QString::replace edits in place, and base_ has to stay
// as it is for the table requests.
QString CircleStore::storageRoot() const {
    QString root = base_;
    return root.replace(QStringLiteral("/rest/v1"), QStringLiteral("/storage/v1"));
}

// Lets request() set up the call with the token, then swaps the URL for one under the storage
// root. `path` needs its leading slash because the two strings are simply joined.
HttpRequest CircleStore::storageRequest(const QString& path, const QString& token) const {
    HttpRequest req = request(QString(), token);
    req.url = QUrl(storageRoot() + path);
    return req;
}

// The key is lower-cased here just as loadPhotos lower-cases it when storing, so letter case in an
// address doesn't matter. An unknown address gives an empty QUrl.
QUrl CircleStore::photo(const QString& email) const {
    return photosByEmail_.value(email.toLower());
}

std::optional<QUrl> CircleStore::myPhoto() const {
    const auto user = me();
    if (!user) {
        return std::nullopt;
    }
    const auto it = photosByID_.find(*user);
    if (it == photosByID_.end()) {
        return std::nullopt;
    }
    return *it;
}

// Fetches the profiles that have a photo, signs the paths that have no link yet, then replaces
// both lookup maps. `done` may be empty. It also runs when a step fails, so it means "finished"
// and not "loaded"; after a failed fetch the maps keep their earlier contents.
void CircleStore::loadPhotos(Done done) {
    auto finish = [done] {
        if (done) {
            done();
        }
    };
    withToken([this, finish](std::optional<QString> token) {
        if (!token) {
            finish();
            return;
        }
        const QString path =
            QStringLiteral("/profiles?select=id,email,avatar_path&avatar_path=not.is.null");
        transport_.send(
            request(path, *token), this,
            [this, token, user = me(), finish](const HttpReply& reply) {
                // `user` was captured when the request went out. If another account is current by
                // the time the reply arrives, the rows are dropped so that one person's circle
                // isn't shown to the next.
                const auto rows = reply.ok() && me() == user ? decodeRows<PhotoProfile>(reply.body)
                                                             : std::nullopt;
                if (!rows) {
                    finish();
                    return;
                }
                // Collects each path without a cached link once. With rows A, B, B and a link
                // already held for A, only B is sent for signing.
                QStringList unsigned_;
                for (const PhotoProfile& row : *rows) {
                    if (row.avatarPath && !signedPhotoLinks_.contains(*row.avatarPath) &&
                        !unsigned_.contains(*row.avatarPath)) {
                        unsigned_.append(*row.avatarPath);
                    }
                }
                // Holds its own copy of the rows, because it may run after the signing reply, when
                // the decoded reply is gone.
                auto publish = [this, rows = *rows, finish] {
                    QHash<QString, QUrl> byID;
                    QHash<QString, QUrl> byEmail;
                    for (const PhotoProfile& row : rows) {
                        // The maps are rebuilt from nothing, so a profile whose path couldn't be
                        // signed drops out of them instead of keeping an older link.
                        if (!row.avatarPath || !signedPhotoLinks_.contains(*row.avatarPath)) {
                            continue;
                        }
                        const QUrl link = signedPhotoLinks_.value(*row.avatarPath);
                        byID.insert(row.id, link);
                        if (row.email) {
                            byEmail.insert(row.email->toLower(), link);
                        }
                    }
                    // Signals only on a real difference, so a reload that finds the same links
                    // doesn't make listeners refresh.
                    if (byID != photosByID_) {
                        photosByID_ = byID;
                        emit photosByIDChanged();
                    }
                    if (byEmail != photosByEmail_) {
                        photosByEmail_ = byEmail;
                        emit photosByEmailChanged();
                    }
                    finish();
                };
                // With every link cached, the signing round trip is skipped.
                if (unsigned_.isEmpty()) {
                    publish();
                    return;
                }
                signPhotos(unsigned_, *token,
                           [this, user, publish, finish](QHash<QString, QUrl> links) {
                               // Signing is a second round trip, so the account is checked again
                               // before anything is cached or published.
                               if (me() != user) {
                                   finish();
                                   return;
                               }
                               for (auto it = links.begin(); it != links.end(); ++it) {
                                   signedPhotoLinks_.insert(it.key(), it.value());
                               }
                               publish();
                           });
            });
    });
}

// Signs many paths in one request and hands back a map from path to full link. A failed call gives
// an empty map, and a path that couldn't be signed is just missing from it, so callers have to
// look for each path.
void CircleStore::signPhotos(const QStringList& paths, const QString& token,
                             std::function<void(QHash<QString, QUrl>)> done) {
    HttpRequest req = storageRequest(QStringLiteral("/object/sign/avatars"), token);
    req.method = "POST";
    req.body =
        QJsonDocument(QJsonObject{{QStringLiteral("expiresIn"), kSignedLinkLifetime},
                                  {QStringLiteral("paths"), QJsonArray::fromStringList(paths)}})
            .toJson(QJsonDocument::Compact);
    req.hasBody = true;
    transport_.send(req, this, [this, done](const HttpReply& reply) {
        QHash<QString, QUrl> links;
        const auto rows = reply.ok() ? decodeRows<SignedLink>(reply.body) : std::nullopt;
        if (rows) {
            for (const SignedLink& row : *rows) {
                // Entries succeed or fail one by one within a reply; skipping a bad one keeps the
                // others usable.
                if (row.error || !row.path || !row.signedURL) {
                    continue;
                }
                // The service returns the link relative to the storage root. Strict parsing makes
                // a malformed link invalid instead of having Qt repair it.
                const QUrl link(storageRoot() + *row.signedURL, QUrl::StrictMode);
                if (!link.isValid()) {
                    continue;
                }
                links.insert(*row.path, link);
            }
        }
        done(links);
    });
}

// Reads which file the profile names now. Absent covers no connection, an unreadable reply, no
// matching row and a row without a photo alike. `me` goes into the filter unescaped, so callers
// check that it looks like a UUID first.
void CircleStore::currentPhotoPath(const QString& me, const QString& token,
                                   std::function<void(std::optional<QString>)> done) {
    const QString path =
        QStringLiteral("/profiles?id=eq.") + me + QStringLiteral("&select=id,email,avatar_path");
    transport_.send(request(path, token), this, [done](const HttpReply& reply) {
        const auto rows =
            reply.transportFailed ? std::nullopt : decodeRows<PhotoProfile>(reply.body);
        if (!rows || rows->isEmpty()) {
            done(std::nullopt);
            return;
        }
        done(rows->first().avatarPath);
    });
}

// An absent path is written as an explicit JSON null, which clears the column; leaving the key out
// would change nothing. A cleared row then no longer matches the filter in loadPhotos.
void CircleStore::setPhotoPath(const std::optional<QString>& path, const QString& me,
                               const QString& token, std::function<void(bool)> done) {
    HttpRequest req = request(QStringLiteral("/profiles?id=eq.") + me, token);
    req.method = "PATCH";
    // Only the status is used, so the backend is asked not to send the row back.
    req.setHeader("Prefer", "return=minimal");
    req.body = QJsonDocument(QJsonObject{{QStringLiteral("avatar_path"),
                                          path ? QJsonValue(*path) : QJsonValue(QJsonValue::Null)}})
                   .toJson(QJsonDocument::Compact);
    req.hasBody = true;
    transport_.send(req, this, [done](const HttpReply& reply) { done(reply.ok()); });
}

// Best effort: `done` runs whatever the reply was, so a file that couldn't be deleted doesn't hold
// up the caller. `done` is called unchecked and can't be empty.
void CircleStore::deletePhotoFile(const QString& path, const QString& token, Done done) {
    HttpRequest req = storageRequest(QStringLiteral("/object/avatars"), token);
    req.method = "DELETE";
    req.body = QJsonDocument(QJsonObject{{QStringLiteral("prefixes"), QJsonArray{path}}})
                   .toJson(QJsonDocument::Compact);
    req.hasBody = true;
    transport_.send(req, this, [done](const HttpReply&) { done(); });
}

// Runs in a fixed order: find the old path, upload the new file, point the profile at it, delete
// the old file. `done` gets an error text, or nothing on success.
void CircleStore::uploadPhoto(const QByteArray& jpeg,
                              std::function<void(std::optional<QString>)> done) {
    const QString signInFirst = QStringLiteral("Sign in to add a photo.");
    const auto user = me();
    // The id becomes part of a file path and of a query filter, so anything not shaped like a UUID
    // is turned away before a request is built.
    if (!user || !looksLikeUuid(*user)) {
        done(signInFirst);
        return;
    }
    withToken([this, jpeg, user, done, signInFirst](std::optional<QString> token) {
        if (!token) {
            done(signInFirst);
            return;
        }
        currentPhotoPath(
            *user, *token, [this, jpeg, user, token, done](std::optional<QString> oldPath) {
                // The time in milliseconds gives each upload its own name, such as
                // "<id>/photo-1700000000000.jpg". Signed links are cached by path, so a reused
                // name would keep serving the link cached for the earlier picture.
                const QString newPath = *user + QStringLiteral("/photo-") +
                                        QString::number(scheduler_.now().toMSecsSinceEpoch()) +
                                        QStringLiteral(".jpg");
                HttpRequest req =
                    storageRequest(QStringLiteral("/object/avatars/") + newPath, *token);
                req.method = "POST";
                req.setHeader("Content-Type", "image/jpeg");
                req.body = jpeg;
                req.hasBody = true;
                transport_.send(
                    req, this, [this, user, token, oldPath, newPath, done](const HttpReply& reply) {
                        if (reply.transportFailed) {
                            done(QStringLiteral(
                                "Couldn't reach Steward. Check your connection and try again."));
                            return;
                        }
                        if (!reply.ok()) {
                            done(kSaveFailed);
                            return;
                        }
                        setPhotoPath(newPath, *user, *token,
                                     [this, token, oldPath, newPath, done](bool saved) {
                                         // The profile doesn't name the new file, so it is deleted
                                         // again before the failure is reported.
                                         if (!saved) {
                                             deletePhotoFile(newPath, *token,
                                                             [done] { done(kSaveFailed); });
                                             return;
                                         }
                                         // Reports success even if the reload fails, since the
                                         // photo is saved by then.
                                         auto reload = [this, done] {
                                             loadPhotos([done] { done(std::nullopt); });
                                         };
                                         // The old file goes only once the profile names the new
                                         // one; deleting it sooner could leave the profile
                                         // pointing at nothing.
                                         if (oldPath) {
                                             deletePhotoFile(*oldPath, *token, reload);
                                         } else {
                                             reload();
                                         }
                                     });
                    });
            });
    });
}

// Reports through photoFinished, where an empty text means success.
void CircleStore::removePhoto() {
    removePhoto(
        [this](std::optional<QString> error) { emit photoFinished(error.value_or(QString())); });
}

// Clears the profile first and deletes the file second, so a failure at the first step leaves the
// photo whole.
void CircleStore::removePhoto(std::function<void(std::optional<QString>)> done) {
    const QString signInFirst = QStringLiteral("Sign in first.");
    const auto user = me();
    if (!user || !looksLikeUuid(*user)) {
        done(signInFirst);
        return;
    }
    withToken([this, user, done, signInFirst](std::optional<QString> token) {
        if (!token) {
            done(signInFirst);
            return;
        }
        currentPhotoPath(*user, *token, [this, user, token, done](std::optional<QString> oldPath) {
            setPhotoPath(
                std::nullopt, *user, *token, [this, user, token, oldPath, done](bool cleared) {
                    if (!cleared) {
                        done(QStringLiteral("Couldn't remove your photo. Try again in a moment."));
                        return;
                    }
                    // Drops the user's own entries right away, because loadPhotos leaves the maps
                    // untouched when its fetch fails and the removed photo would stay visible.
                    auto forget = [this, user, done] {
                        if (photosByID_.remove(*user) > 0) {
                            emit photosByIDChanged();
                        }
                        // The email map needs the address from the account store, which may be
                        // absent. remove() returns how many entries went, so the signal fires only
                        // if one was there.
                        if (accounts_ && accounts_->account() &&
                            photosByEmail_.remove(accounts_->account()->email.toLower()) > 0) {
                            emit photosByEmailChanged();
                        }
                        loadPhotos([done] { done(std::nullopt); });
                    };
                    if (oldPath) {
                        deletePhotoFile(*oldPath, *token, forget);
                    } else {
                        forget();
                    }
                });
        });
    });
}

} // namespace steward
