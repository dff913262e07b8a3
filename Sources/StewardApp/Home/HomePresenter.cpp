/*
 * Turns the state of the engine, the account store and the circle store into the values the home
 * screen shows, and runs the guided cycle of steps and rounds on top of it. Signals from the three
 * sources and the presenter's own setters all end in reevaluate(), which builds a fresh snapshot,
 * compares it with the last one and signals the differences. Any of the sources may be absent, and
 * the getters then fall back to empty or default values. Starting and leaving a cycle are timed
 * sequences during which busy_ keeps either from starting again.
 */
#include "Home/HomePresenter.h"

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "Protection/Engine.h"
#include "Support/AssignIfChanged.h"

#include <QSettings>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace steward {

// shown_ is filled by current(), which already reads fullUserName_ and the cycle's fields. Members
// are initialised in the order the class declares them, not the order here, so shown_ has to be
// declared after all that current() reads.
HomePresenter::HomePresenter(QObject* parent)
    : Presenter(parent), fullUserName_(systemFullUserName()),
      members_(new RecordListModel(HomeMemberRow::staticMetaObject, this)), shown_(current()) {}

HomePresenter::~HomePresenter() = default;

void HomePresenter::setFullUserName(const QString& name) {
    if (name != fullUserName_) {
        fullUserName_ = name;
        reevaluate();
    }
}

QString HomePresenter::systemFullUserName() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A zero result with a null `found` means the user has no entry, so both are tested. The
    // strings of the entry lie in `buffer`, so the name is copied into a QString before the buffer
    // goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_gecos) {
        return QString();
    }
    // The full name is the first comma-separated field of the comment.
    return QString::fromLocal8Bit(found->pw_gecos).section(QLatin1Char(','), 0, 0);
}

// Evaluates once by hand after connecting, because signals report only later changes and the
// sources may already hold state.
void HomePresenter::follow() {
    if (Engine* engine = this->engine()) {
        for (auto signal :
             {&Engine::statusChanged, &Engine::lastErrorChanged, &Engine::pauseChanged,
              &Engine::busyChanged, &Engine::relayChanged, &Engine::installedChanged}) {
            connect(engine, signal, this, &HomePresenter::reevaluate);
        }
        // The clock has no signal of its own: the engine's refresh is its
        // tick, which moves a pause's countdown and the greeting's hour.
        connect(engine, &Engine::refreshed, this, &HomePresenter::reevaluate);
    }
    if (AccountStore* accounts = this->accounts()) {
        connect(accounts, &AccountStore::accountChanged, this, &HomePresenter::reevaluate);
        connect(accounts, &AccountStore::accountChanged, this, &HomePresenter::uploadIfKeyChanged);
        connect(accounts, &AccountStore::sessionCheckedChanged, this,
                &HomePresenter::uploadIfKeyChanged);
    }
    if (CircleStore* circle = this->circle()) {
        connect(circle, &CircleStore::devicesChanged, this, &HomePresenter::reevaluate);
        connect(circle, &CircleStore::photosByEmailChanged, this, &HomePresenter::reevaluate);
    }
    reevaluate();
    uploadIfKeyChanged();
}

void HomePresenter::setReduceMotion(bool on) {
    if (reduceMotion_ == on) {
        return;
    }
    reduceMotion_ = on;
    emit reduceMotionChanged();
}

// Both the current time and the delays of the cycle come from here, so the account store's
// scheduler, when there is one, governs them together.
Scheduler& HomePresenter::scheduler() const {
    return accounts() ? accounts()->scheduler() : QtScheduler::shared();
}

ProtectionInput HomePresenter::input() const {
    return engine() ? ProtectionInput::of(*engine()) : ProtectionInput{};
}

std::optional<home::AccountInput> HomePresenter::account() const {
    if (!accounts() || !accounts()->account()) {
        return std::nullopt;
    }
    const StewardAccount& a = *accounts()->account();
    return home::AccountInput{a.userID, a.email, a.displayName};
}

// The view hears of every change of what Home reads; a refresh that changes
// nothing tells it nothing.
void HomePresenter::reevaluate() {
    // The rows are rebuilt in full each time, with the email as each row's key.
    QList<HomeMemberRow> rows;
    for (const home::Member& m : members()) {
        rows.append({m.email, m.initials, m.pending,
                     circle() ? circle()->photo(m.email).toString() : QString()});
    }
    members_->setRecords(rows, [](const HomeMemberRow& row) { return row.email; });

    // One snapshot is taken before any signal goes out, so all comparisons use the same moment. A
    // field added to Shown needs its own line below, or its changes reach nobody.
    const Shown now = current();
    emitIfChanged(this, shown_.inCycle, now.inCycle, &HomePresenter::inCycleChanged);
    emitIfChanged(this, shown_.live, now.live, &HomePresenter::liveChanged);
    emitIfChanged(this, shown_.busy, now.busy, &HomePresenter::busyChanged);
    emitIfChanged(this, shown_.homeShown, now.homeShown, &HomePresenter::homeShownChanged);
    emitIfChanged(this, shown_.flowShown, now.flowShown, &HomePresenter::flowShownChanged);
    emitIfChanged(this, shown_.progressShown, now.progressShown,
                  &HomePresenter::progressShownChanged);
    emitIfChanged(this, shown_.step, now.step, &HomePresenter::stepChanged);
    emitIfChanged(this, shown_.round, now.round, &HomePresenter::roundChanged);
    emitIfChanged(this, shown_.wins, now.wins, &HomePresenter::winsChanged);
    emitIfChanged(this, shown_.progress, now.progress, &HomePresenter::progressChanged);
    emitIfChanged(this, shown_.greeting, now.greeting, &HomePresenter::greetingChanged);
    emitIfChanged(this, shown_.headline, now.headline, &HomePresenter::headlineChanged);
    emitIfChanged(this, shown_.protectionState, now.protectionState,
                  &HomePresenter::protectionStateChanged);
    emitIfChanged(this, shown_.devices, now.devices, &HomePresenter::devicesChanged);
    emitIfChanged(this, shown_.blocked, now.blocked, &HomePresenter::blockedChanged);
    emitIfChanged(this, shown_.statusButton, now.statusButton, &HomePresenter::statusButtonChanged);
    emitIfChanged(this, shown_.statusButtonEnabled, now.statusButtonEnabled,
                  &HomePresenter::statusButtonEnabledChanged);
    emitIfChanged(this, shown_.canMessageCircle, now.canMessageCircle,
                  &HomePresenter::canMessageCircleChanged);
}

// The values are matched to Shown by position. Several neighbours are plain bools or ints, so a
// swapped pair such as live_ and busy_ would still compile and show up under the wrong name.
HomePresenter::Shown HomePresenter::current() const {
    const home::StatusButton button = statusButton();
    return Shown{greeting(),
                 {title(), detail(), statusAccessibleName()},
                 protectionState(),
                 {devicesValue(), devicesNote()},
                 {blockedValue(), blockedNote()},
                 {statusButtonVisible(), button.title, button.primary},
                 statusButtonEnabled(),
                 canMessageCircle(),
                 cycle_,
                 live_,
                 busy_,
                 homeShown_,
                 flowShown_,
                 progressShown_,
                 step_,
                 round_,
                 winsValue(),
                 {progressDone(), stamped()}};
}

QString HomePresenter::greeting() const {
    const QDateTime now = scheduler().now().toLocalTime();
    return home::greeting(now.time().hour(), account(), fullUserName_);
}

// Step and round are passed only during a cycle; otherwise the progress is empty, even though
// step_ and round_ keep their last values. The call needs `steward::` because the bare name would
// find this method.
Headline HomePresenter::headline() const {
    std::optional<CycleProgress> progress;
    if (cycle_) {
        progress = CycleProgress{step_, round_};
    }
    return steward::headline(input(), scheduler().now(), progress, deviceCount());
}

// A title "On" with the detail "2 devices" is read as "On. 2 devices. See your devices." outside a
// cycle, and as "On. 2 devices." within one.
QString HomePresenter::statusAccessibleName() const {
    const Headline h = headline();
    return h.title + QStringLiteral(". ") + h.detail +
           (cycle_ ? QStringLiteral(".") : QStringLiteral(". See your devices."));
}

ProtectionState::Value HomePresenter::protectionState() const {
    return protection(input(), scheduler().now());
}

int HomePresenter::deviceCount() const {
    QList<std::optional<QString>> owners;
    if (circle()) {
        for (const CircleDevice& d : circle()->devices()) {
            owners.append(d.ownerID);
        }
    }
    return home::deviceCount(account(), owners);
}

QString HomePresenter::devicesNote() const {
    return home::deviceNote(input().installed, deviceCount());
}

QString HomePresenter::blockedValue() const {
    return compactCount(input().blockedDomainCount);
}

QString HomePresenter::blockedNote() const {
    return home::blockedNote(input().pauseRunning(scheduler().now()));
}

home::StatusButton HomePresenter::statusButton() const {
    return home::statusButton(input(), scheduler().now(), cycle_);
}

// True without an engine as well, which is why pressStatusButton() tests for the engine itself.
bool HomePresenter::statusButtonEnabled() const {
    return !(engine() && engine()->busy());
}

QList<home::Member> HomePresenter::members() const {
    return engine() ? home::members(engine()->relay()) : QList<home::Member>{};
}

bool HomePresenter::canMessageCircle() const {
    return circle() && circle()->canMessageOwnCircle(!members().isEmpty());
}

// Negative steps become 0, so setStep(-2) at step 0 does nothing. The glow is announced only while
// cycle_ is set: neutral for steps 0 to 3, protected from 4 on.
void HomePresenter::setStep(int step) {
    step = std::max(step, 0);
    if (step_ == step) {
        return;
    }
    step_ = step;
    reevaluate();
    emit scrollToTop(true);
    if (cycle_) {
        emit cycleChanged(true, step_ < 4 ? GlowTone::Neutral : GlowTone::Protected);
    }
}

void HomePresenter::setRound(int round) {
    if (round_ == round) {
        return;
    }
    round_ = round;
    reevaluate();
    emit scrollToTop(true);
}

void HomePresenter::setCycle(bool on) {
    if (cycle_ == on) {
        return;
    }
    cycle_ = on;
    reevaluate();
    emit scrollToTop(false);
}

// Runs in three phases: home gives way to the progress at once, the flow appears with cycle_ after
// the first wait, and busy_ falls after the second. Step and round are reset here, not on leaving,
// so they stay put while the old cycle is leaving the screen.
void HomePresenter::startCycle() {
    if (busy_ || cycle_) {
        return;
    }
    busy_ = true;
    live_ = false;
    wins_.reset();
    reevaluate();
    setRound(1);
    setStep(0);
    // setStep(0) can't announce this, as cycle_ is still false until the first wait ends.
    emit cycleChanged(true, GlowTone::Neutral);
    homeShown_ = false;
    progressShown_ = true;
    reevaluate();
    scheduler().schedule(wait(360), this, [this] {
        flowShown_ = true;
        setCycle(true);
        scheduler().schedule(wait(440), this, [this] {
            busy_ = false;
            reevaluate();
        });
    });
}

// Mirrors startCycle(): cycle_ stays true until the first wait ends, so the headline keeps its
// cycle wording while the flow goes. live_ returns only with the end of the second wait.
void HomePresenter::leaveCycle() {
    if (busy_ || !cycle_) {
        return;
    }
    busy_ = true;
    flowShown_ = false;
    progressShown_ = false;
    reevaluate();
    scheduler().schedule(wait(320), this, [this] {
        homeShown_ = true;
        setCycle(false);
        emit cycleChanged(false, GlowTone::Neutral);
        scheduler().schedule(wait(440), this, [this] {
            busy_ = false;
            live_ = true;
            reevaluate();
        });
    });
}

// Reaching step 4 from here records no win; that is left to finish().
void HomePresenter::next() {
    if (cycle_ && step_ < 4) {
        setStep(step_ + 1);
    }
}

// Jumps to step 4 from any earlier step. Since that step also fails the guard above, a second call
// in the same round can't count the win twice.
void HomePresenter::finish() {
    if (!cycle_ || step_ >= 4) {
        return;
    }
    setStep(4);
    if (accounts()) {
        const qint64 total = home::recordWin(accounts()->settings());
        accounts()->sendCycleWins();
        wins_ = total;
    }
    // setStep() evaluated before wins_ had the new total, so the snapshot is taken again.
    reevaluate();
}

// From round 1, step 3 this leads to round 2, step 0. At step 0 only the round changes, and after
// step 4 the call has no effect.
void HomePresenter::again() {
    if (!cycle_ || step_ >= 4) {
        return;
    }
    setRound(round_ + 1);
    setStep(0);
}

// The button's kind is worked out anew at the press, so the action follows the present state and
// not the last snapshot.
void HomePresenter::pressStatusButton() {
    if (!engine() || !statusButtonEnabled()) {
        return;
    }
    switch (statusButton().kind) {
    case home::StatusButton::Kind::switchBackOn:
        // The pickup is awaited only if the message was posted.
        if (engine()->postToInbox(QStringLiteral("resume"), std::nullopt, {})) {
            engine()->awaitInboxPickup(Engine::Done());
        }
        break;
    case home::StatusButton::Kind::checkAgain:
        engine()->refresh();
        // The last failure stays only while the check finds something wrong.
        if (protectionHealthy(input(), scheduler().now())) {
            engine()->dismissError();
        }
        break;
    case home::StatusButton::Kind::none:
        break;
    }
}

// Forgetting the key makes each appearance send the wins again, even for the same user and session
// state.
void HomePresenter::appeared() {
    visible_ = true;
    uploadKey_.reset();
    uploadIfKeyChanged();
}

// The cycle itself is kept, with its step and round; only the outside is told that it no longer
// shows.
void HomePresenter::disappeared() {
    visible_ = false;
    if (cycle_) {
        emit cycleChanged(false, GlowTone::Neutral);
    }
}

void HomePresenter::uploadIfKeyChanged() {
    if (!visible_ || !accounts()) {
        return;
    }
    // The key joins the session check and the user, as in "true-u42". A change of either sends
    // again, while an account change that touches neither is ignored.
    const QString key = QLatin1String(accounts()->sessionChecked() ? "true" : "false") +
                        QLatin1Char('-') + accounts()->userID();
    if (uploadKey_ == key) {
        return;
    }
    // Stored before the send, so a signal raised during it finds the same key and stops.
    uploadKey_ = key;
    accounts()->sendCycleWins();
}

// Without a circle, `done` gets false at once, before this returns. Otherwise it is called only if
// `context` still lives when the answer comes, so what it captures may depend on that object. A
// null `context` means `done` is never called on that path.
void HomePresenter::sendToCircle(const QString& text, QObject* context,
                                 std::function<void(bool)> done) {
    if (!circle()) {
        done(false);
        return;
    }
    QPointer<QObject> guard(context);
    circle()->sendToOwnCircle(text, [guard, done = std::move(done)](bool sent) {
        if (guard) {
            done(sent);
        }
    });
}

} // namespace steward
