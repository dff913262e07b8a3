/*
 * Drives pairing from the user's side by posting the operations mint, pending, approve, deny and
 * revoke to one backend endpoint with the account's token. Minting puts a code on display, starts
 * a countdown that mints a new code when it runs out, and starts a repeating check for a device or
 * phone that has claimed a code. A claim found that way waits in pending_ until decide answers it.
 * The countdown and the check each carry a generation number, and raising it makes callbacks from
 * an earlier run do nothing. Token and network steps are asynchronous, so results arrive through
 * callbacks that update the shared state.
 */
#include "BackendClient/PairingStore.h"
#include "Support/AssignIfChanged.h"

#include "BackendClient/AccountStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace steward {
namespace {

const QString kUnreachable =
    QStringLiteral("Couldn't reach Steward. Your protection is unaffected.");

// The token travels twice, in the Authorization header and as access_token in the body, where it
// replaces any value the caller put under that name.
HttpRequest pairRequest(const QString& functionsBase, const QString& anonKey,
                        const QJsonObject& body, const QString& token) {
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(functionsBase + QStringLiteral("/pair"));
    request.setHeader("Content-Type", "application/json");
    request.setHeader("apikey", anonKey.toUtf8());
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    QJsonObject full = body;
    full.insert(QStringLiteral("access_token"), token);
    request.body = QJsonDocument(full).toJson(QJsonDocument::Compact);
    request.hasBody = true;
    return request;
}

// Empty for a missing key and for a value that is not a string, such as a number or null. An empty
// string still counts as present.
std::optional<QString> text(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

// The addresses a waiting device names, in the backend's order; a role other
// than a steward's is a member's.
QList<NamedAddress> namedAddresses(const QJsonObject& claim) {
    QList<NamedAddress> out;
    const QJsonArray list = claim.value(QLatin1String("addresses")).toArray();
    for (const QJsonValue& entry : list) {
        const auto email = text(entry.toObject(), "email");
        if (!email) {
            // An entry without an email is dropped alone and the rest of the list is kept. A
            // missing addresses field reads as an empty array, so the result is then an empty
            // list.
            continue;
        }
        const bool steward = text(entry.toObject(), "role") == QLatin1String("steward");
        out.append({*email, steward ? QStringLiteral("steward") : QStringLiteral("member")});
    }
    return out;
}

} // namespace

QString addressRoleTitle(const QString& role) {
    return role == QLatin1String("steward") ? QStringLiteral("Steward") : QStringLiteral("Member");
}

QString pairingKindText(PairingKind kind) {
    return kind == PairingKind::signin ? QStringLiteral("signin") : QStringLiteral("device");
}

std::optional<PairingKind> pairingKindFromText(const QString& text) {
    if (text == QLatin1String("signin")) {
        return PairingKind::signin;
    }
    if (text == QLatin1String("device")) {
        return PairingKind::device;
    }
    return std::nullopt;
}

PairingStore::PairingStore(QObject* parent) : QObject(parent) {}

PairingStore::PairingStore(AccountStore* accounts, QObject* parent) : QObject(parent) {
    setAccounts(accounts);
}

void PairingStore::setAccounts(AccountStore* accounts) {
    if (accounts_ == accounts) {
        return;
    }
    accounts_ = accounts;
    // The endpoint and key are copied from the config here, so later calls use the values as they
    // stood at this moment. Without an account store both become empty.
    functionsBase_ =
        accounts ? accounts->config().base + QStringLiteral("/functions/v1") : QString();
    anonKey_ = accounts ? accounts->config().anonKey : QString();
    emit accountsChanged();
}

// ---- setters --------------------------------------------------------------

void PairingStore::setCurrent(const std::optional<PairingCode>& code) {
    emitIfChanged(this, current_, code, &PairingStore::currentChanged);
}

void PairingStore::setBusy(bool busy) {
    emitIfChanged(this, busy_, busy, &PairingStore::busyChanged);
}

void PairingStore::setLastError(const std::optional<QString>& text) {
    emitIfChanged(this, lastError_, text, &PairingStore::lastErrorChanged);
}

void PairingStore::setSecondsRemaining(int seconds) {
    emitIfChanged(this, secondsRemaining_, seconds, &PairingStore::secondsRemainingChanged);
}

void PairingStore::setPending(const std::optional<PendingClaim>& claim) {
    emitIfChanged(this, pending_, claim, &PairingStore::pendingChanged);
}

void PairingStore::setOutcome(const std::optional<QString>& text) {
    emitIfChanged(this, outcome_, text, &PairingStore::outcomeChanged);
}

void PairingStore::setKind(PairingKind kind) {
    if (kind_ == kind) {
        return;
    }
    // The kind has to be stored before mint runs, because mint reads kind_ to build its request.
    kind_ = kind;
    emit kindChanged();
    mint();
}

void PairingStore::setKindText(const QString& text) {
    // Text that names neither kind is ignored, leaving the current kind and code as they are.
    if (const auto kind = pairingKindFromText(text)) {
        setKind(*kind);
    }
}

// ---- the pairing function -------------------------------------------------------

void PairingStore::withToken(std::function<void(std::optional<QString>)> next) {
    // No account store is reported the same way as no token, so callers handle both in one branch.
    // In this case next runs before withToken returns.
    if (!accounts_) {
        next(std::nullopt);
        return;
    }
    accounts_->validAccessToken(this, std::move(next));
}

void PairingStore::call(QJsonObject body, const QString& token,
                        std::function<void(CallResult)> done) {
    // This uses accounts_ without a check, so call it only from a withToken callback that received
    // a token. Passing this as the context drops the reply if the store is destroyed first.
    accounts_->transport().send(
        pairRequest(functionsBase_, anonKey_, body, token), this, [done](const HttpReply& reply) {
            CallResult result;
            if (reply.transportFailed) {
                result.error = kUnreachable;
                done(result);
                return;
            }
            const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
            // A body that is not a JSON object becomes an empty object. A 200 with such a body
            // still counts as ok, so callers must check the fields they need.
            const QJsonObject object = doc.isObject() ? doc.object() : QJsonObject();
            // Only 200 is success. A 204, for instance, would end as "Steward's server said 204."
            // unless its body carried an error text, which takes precedence over that sentence.
            if (reply.status == 200) {
                result.ok = true;
                result.object = object;
            } else if (const auto error = text(object, "error")) {
                result.error = *error;
            } else {
                result.error = QStringLiteral("Steward's server said %1.").arg(reply.status);
            }
            done(result);
        });
}

// Ends a mint that produced no code. With the countdown stopped, no tick is left to mint again, so
// the error stays until something else asks for a code.
void PairingStore::failMint(const QString& text) {
    setCurrent(std::nullopt);
    stopTicking();
    setLastError(text);
    setBusy(false);
}

void PairingStore::mint(std::function<void()> done) {
    auto finish = [done] {
        if (done) {
            done();
        }
    };
    // A mint requested while the store is busy is dropped, not queued, but its done still runs.
    if (busy_) {
        finish();
        return;
    }
    setBusy(true);
    // The previous error and outcome go away before the request is sent. A pending claim is left
    // alone, since the user still has to answer it.
    setLastError(std::nullopt);
    setOutcome(std::nullopt);
    withToken([this, finish](std::optional<QString> token) {
        if (!token) {
            failMint(QStringLiteral(
                "Sign in to Steward first — pairing attaches the new device to your account."));
            finish();
            return;
        }
        const QJsonObject body{{QStringLiteral("op"), QStringLiteral("mint")},
                               {QStringLiteral("kind"), pairingKindText(kind_)}};
        call(body, *token, [this, finish](CallResult result) {
            // Whatever kind of code was asked for, and whether or not it came,
            // a phone or a device may be waiting on an earlier one: the user
            // sees every claim before it counts.
            startWatching();
            if (!result.ok) {
                failMint(result.error);
                finish();
                return;
            }
            const auto code = text(result.object, "code");
            const auto url = text(result.object, "url");
            // Both the code and its url are needed to show anything, so a reply lacking either is
            // treated as a failed mint even though its status was 200.
            if (!code || !url) {
                failMint(QStringLiteral("Couldn't create a pairing code."));
                finish();
                return;
            }
            const QJsonValue lifetimeValue =
                result.object.value(QStringLiteral("expires_in_seconds"));
            int lifetime = 120;
            if (lifetimeValue.isDouble()) {
                const double seconds = lifetimeValue.toDouble();
                // Only whole numbers are accepted, and the bound keeps the conversion within the
                // range of int. So 90 gives 90 seconds, while 90.5, the string "90" or a missing
                // field leaves the default of 120.
                if (std::floor(seconds) == seconds && std::abs(seconds) < 1e9) {
                    lifetime = int(seconds);
                }
            }
            // The expiry is counted from the arrival of the reply on the scheduler's clock, the
            // same starting point as the countdown.
            PairingCode minted{*code, *url, kind_,
                               accounts_ ? accounts_->scheduler().now().addSecs(lifetime)
                                         : QDateTime()};
            setCurrent(minted);
            startTicking(lifetime);
            setBusy(false);
            finish();
        });
    });
}

// ---- countdown ----------------------------------------------------------------------

void PairingStore::stopTicking() {
    // Raising the generation disables a tick that is already scheduled, even when the account
    // store is gone and its timer cannot be cancelled.
    ++tickGeneration_;
    if (tickTimer_ != 0 && accounts_) {
        accounts_->scheduler().cancel(tickTimer_);
    }
    tickTimer_ = 0;
    setSecondsRemaining(0);
}

void PairingStore::startTicking(int seconds) {
    // This must come first: it resets the seconds to 0 and raises the generation, and the new tick
    // has to carry the raised number.
    stopTicking();
    setSecondsRemaining(seconds);
    scheduleTick(tickGeneration_);
}

void PairingStore::scheduleTick(quint64 generation) {
    if (!accounts_) {
        return;
    }
    // Each tick schedules the next one. With a lifetime of 2 the display starts at 2, the first
    // tick shows 1, the second shows 0, and the third finds 0 and asks for a new code.
    tickTimer_ = accounts_->scheduler().schedule(kTick, this, [this, generation] {
        if (generation != tickGeneration_) {
            return;
        }
        tickTimer_ = 0;
        if (secondsRemaining_ <= 0) {
            // The code ran out: a fresh one, unless a claim or an outcome is
            // on screen, where the expired code simply stays.
            if (!pending_ && !outcome_) {
                mint();
            }
            // No further tick is scheduled on this path; counting resumes only when a successful
            // mint calls startTicking.
            return;
        }
        setSecondsRemaining(secondsRemaining_ - 1);
        scheduleTick(generation);
    });
}

// ---- watching for a claim ---------------------------------------------------------------

void PairingStore::stopWatching() {
    // A check still waiting for its reply will find its generation outdated and will not schedule
    // another pass.
    ++watchGeneration_;
    if (watchTimer_ != 0 && accounts_) {
        accounts_->scheduler().cancel(watchTimer_);
    }
    watchTimer_ = 0;
    watchActive_ = false;
}

void PairingStore::startWatching() {
    // Ending the earlier run first keeps a single chain of checks going, however many times mint
    // is called. The first check then goes out at once instead of after kWatchInterval.
    stopWatching();
    watchActive_ = true;
    watchPass(watchGeneration_);
}

void PairingStore::watchPass(quint64 generation) {
    // The interval starts when the check has finished, so a slow reply delays the next pass
    // instead of overlapping with it. A failed check also calls back, which keeps the watch going
    // after network trouble.
    checkPending([this, generation] {
        if (generation != watchGeneration_ || !accounts_) {
            return;
        }
        watchTimer_ = accounts_->scheduler().schedule(kWatchInterval, this, [this, generation] {
            watchTimer_ = 0;
            if (generation == watchGeneration_) {
                watchPass(generation);
            }
        });
    });
}

void PairingStore::checkPending(std::function<void()> done) {
    // While a claim awaits an answer no request is made, so it cannot be replaced under the user's
    // eyes. The watch keeps cycling and asks again once pending_ is empty.
    if (pending_) {
        done();
        return;
    }
    withToken([this, done](std::optional<QString> token) {
        if (!token) {
            done();
            return;
        }
        call(QJsonObject{{QStringLiteral("op"), QStringLiteral("pending")}}, *token,
             [this, done](CallResult result) {
                 const QJsonValue value = result.object.value(QStringLiteral("pending"));
                 // Failures are passed over without touching lastError_, because this runs in the
                 // background and the next pass will try again.
                 if (result.ok && value.isObject()) {
                     const QJsonObject claim = value.toObject();
                     const auto code = text(claim, "code");
                     const auto verification = text(claim, "verification_code");
                     // A claim needs its code, which decide sends back, and its verification code.
                     // Without either it is ignored, whereas a missing label or platform gets a
                     // placeholder.
                     if (code && verification) {
                         // Only a claim the backend calls a device's is shown as one;
                         // anything else is asked about as a sign-in.
                         const bool device = text(claim, "kind") == QLatin1String("device");
                         setPending(PendingClaim{
                             *code, text(claim, "label").value_or(QStringLiteral("A device")),
                             text(claim, "platform").value_or(QStringLiteral("unknown")),
                             *verification, device ? PairingKind::device : PairingKind::signin,
                             device ? namedAddresses(claim) : QList<NamedAddress>{}});
                     }
                 }
                 done();
             });
    });
}

// ---- decisions and closing ---------------------------------------------------------------

void PairingStore::decide(bool approve, std::function<void()> done) {
    auto finish = [done] {
        if (done) {
            done();
        }
    };
    // Copied because the reply handler empties pending_ before it builds the outcome sentence from
    // the claim's label and kind.
    const auto claim = pending_;
    if (!claim) {
        finish();
        return;
    }
    withToken([this, approve, claim, finish](std::optional<QString> token) {
        // Without a token the claim stays pending, so the user can still answer it later.
        if (!token) {
            finish();
            return;
        }
        setBusy(true);
        const QJsonObject body{
            {QStringLiteral("op"), approve ? QStringLiteral("approve") : QStringLiteral("deny")},
            {QStringLiteral("code"), claim->code}};
        call(body, *token, [this, approve, claim, finish](CallResult result) {
            // The claim is cleared even when the call failed. That lets the watch ask the backend
            // again and bring the claim back if it is still listed.
            setPending(std::nullopt);
            if (!result.ok) {
                setLastError(result.error);
            } else if (!approve) {
                // After a refusal the code, the countdown and the watch carry on. Because an
                // outcome is now set, the code is not renewed when it runs out.
                setOutcome(claim->kind == PairingKind::device
                               ? QStringLiteral("Refused. Nothing was linked.")
                               : QStringLiteral("Refused. Nothing was signed in."));
            } else {
                setOutcome(claim->label + (claim->kind == PairingKind::device
                                               ? QStringLiteral(" is now linked to your account.")
                                               : QStringLiteral(" is signing in now.")));
                // An approval finishes the pairing, so the code leaves the screen and both the
                // countdown and the watch end.
                setCurrent(std::nullopt);
                stopTicking();
                stopWatching();
            }
            setBusy(false);
            finish();
        });
    });
}

void PairingStore::clear() {
    // Read before the reset below empties current_, as it decides whether a revoke is sent. After
    // an approval no code is shown, so clearing then sends nothing.
    const bool shown = current_.has_value();
    setCurrent(std::nullopt);
    setPending(std::nullopt);
    setOutcome(std::nullopt);
    setLastError(std::nullopt);
    stopTicking();
    stopWatching();
    if (!shown || !accounts_) {
        return;
    }
    // The sheet lets go of this store as it closes; the withdrawal runs on
    // the account store's lifetime so that a shown sign-in code is always
    // withdrawn.
    AccountStore* accounts = accounts_;
    // The endpoint and key are captured as copies, and this is not captured, because the store may
    // be gone by the time the token arrives.
    accounts->validAccessToken(
        accounts, [accounts, base = functionsBase_, key = anonKey_](std::optional<QString> token) {
            if (!token) {
                return;
            }
            // The reply is ignored, as the state that could have shown a failure has already been
            // reset.
            accounts->transport().send(
                pairRequest(base, key,
                            QJsonObject{{QStringLiteral("op"), QStringLiteral("revoke")}}, *token),
                accounts, [](const HttpReply&) {});
        });
}

} // namespace steward
