/*
 * Keeps the state of the management window's frame: the chosen section, the navigation groups, the
 * activity dot, the footer line and the glow. The chosen section and the last log entry seen live
 * in the settings; the rest is derived from the engine and held as last-published copies. Engine
 * signals, a section change, a seen log and a cycle change run through republish(), which derives
 * the values again and compares them with those copies. State that feeds a derived value therefore
 * has to be stored before republish() is called.
 */
#include "Shell/ManagementFrame.h"

#include "Protection/Engine.h"
#include "Protection/Protection.h"
#include "StewardKit/Text.h"
#include "Support/AssignIfChanged.h"

#include <QSettings>

namespace steward {
namespace {

// The list sectionFromRaw() searches; a section left out of it could be stored but would read back
// as Home.
constexpr ManagementFrame::Section kSections[] = {
    ManagementFrame::Section::Home,       ManagementFrame::Section::Boundaries,
    ManagementFrame::Section::SafeKeeper, ManagementFrame::Section::Circle,
    ManagementFrame::Section::Devices,    ManagementFrame::Section::Account,
};

// Without an engine the answer is no, so callers need no null check of their own.
bool isHonorKeeper(const Engine* engine) {
    return engine && engine->mode() == StewardMode::honorKeeper;
}

} // namespace

ManagementFrame::ManagementFrame(QObject* parent) : ManagementFrame(nullptr, nullptr, parent) {}

ManagementFrame::ManagementFrame(Engine* engine, QSettings* settings, QObject* parent)
    : Presenter(parent), settings_(settings) {
    // Settings passed in stay the caller's and must outlive the frame; the frame creates and owns
    // its own when it gets none. This comes before the first republish(), which already reads the
    // stored section.
    if (!settings_) {
        ownSettings_ = std::make_unique<QSettings>();
        settings_ = ownSettings_.get();
    }
    setEngine(engine);
    republish();
}

ManagementFrame::~ManagementFrame() = default;

// The mode is followed too because it decides whether Circle is listed and can be highlighted. The
// closing call also runs with no engine, so the values fall back to their engine-less forms.
void ManagementFrame::follow() {
    if (Engine* engine = this->engine()) {
        connect(engine, &Engine::refreshed, this, &ManagementFrame::republish);
        connect(engine, &Engine::lastErrorChanged, this, &ManagementFrame::republish);
        connect(engine, &Engine::modeChanged, this, &ManagementFrame::republish);
    }
    republish();
}

void ManagementFrame::republish() {
    // The groups are compared by value, so a refresh that leaves the mode alone does not make the
    // view rebuild its list.
    if (QVariantList groups = firstGroup(); groups != firstGroup_) {
        firstGroup_ = std::move(groups);
        emit groupsChanged();
    }
    // The highlight and the dot share one signal, so a change in either announces both.
    emitIfChanged(this, rail_, std::tuple(highlightedSection(), showsActivityDot()),
                  &ManagementFrame::railChanged);
    emitIfChanged(this, engineState_, std::tuple(sealedByText(), protection()),
                  &ManagementFrame::engineStateChanged);
    emitIfChanged(this, glow_, std::optional(glowTone()), &ManagementFrame::glowChanged);
}

// The stored names of the sections, kept as earlier versions wrote them.
QString ManagementFrame::rawValue(Section section) {
    switch (section) {
    case Section::Home:
        return QStringLiteral("overview");
    case Section::Boundaries:
        return QStringLiteral("boundaries");
    case Section::SafeKeeper:
        // Stored names differ from the labels here and for Home. Renaming one would make a saved
        // choice unknown, and sectionFromRaw() would open Home instead.
        return QStringLiteral("guidance");
    case Section::Circle:
        return QStringLiteral("circle");
    case Section::Devices:
        return QStringLiteral("devices");
    case Section::Account:
        return QStringLiteral("account");
    }
    // Reached for a value outside the enumeration; the call ends at once because Home has its own
    // case.
    return rawValue(Section::Home);
}

ManagementFrame::Section ManagementFrame::sectionFromRaw(const QString& raw) {
    for (Section s : kSections) {
        if (rawValue(s) == raw) {
            return s;
        }
    }
    return Section::Home;
}

QString ManagementFrame::label(Section section) {
    switch (section) {
    case Section::Home:
        return QStringLiteral("Home");
    case Section::Boundaries:
        return QStringLiteral("Boundaries");
    case Section::SafeKeeper:
        return QStringLiteral("SafeKeeper");
    case Section::Circle:
        return QStringLiteral("Support Circle");
    case Section::Devices:
        return QStringLiteral("Devices");
    case Section::Account:
        return QStringLiteral("Account");
    }
    return QString();
}

QString ManagementFrame::sectionRaw() const {
    return settings_->value(kSectionKey, rawValue(Section::Home)).toString();
}

QVariantList ManagementFrame::firstGroup() const {
    QVariantList items{QVariant::fromValue(Section::Home), QVariant::fromValue(Section::Boundaries),
                       QVariant::fromValue(Section::SafeKeeper)};
    if (isHonorKeeper(engine())) {
        items.append(QVariant::fromValue(Section::Circle));
    }
    return items;
}

QVariantList ManagementFrame::secondGroup() const {
    return {QVariant::fromValue(Section::Devices), QVariant::fromValue(Section::Account)};
}

int ManagementFrame::highlightedSection() const {
    const Section s = section();
    // Circle can still be the stored choice after the mode has changed. The rail then highlights
    // nothing, and since the setting is left alone, the highlight returns with the mode.
    if (s == Section::Circle && !isHonorKeeper(engine())) {
        return -1;
    }
    return static_cast<int>(s);
}

namespace {

// What names the newest entry of the log: its id, or its time and event when
// the service wrote none.
QString newestEntry(const Engine* engine) {
    if (!engine || engine->messages().isEmpty()) {
        return {};
    }
    const MessageEntry& newest = engine->messages().first();
    return newest.id.isEmpty() ? newest.ts + QLatin1Char(' ') + newest.event : newest.id;
}

} // namespace

// The dot compares just the newest entry with the one last marked seen, so it tells that something
// is new, not how much. An empty log shows no dot.
bool ManagementFrame::showsActivityDot() const {
    const QString newest = newestEntry(engine());
    return !newest.isEmpty() && newest != settings_->value(kActivitySeenKey).toString();
}

void ManagementFrame::activitySeen() {
    const QString newest = newestEntry(engine());
    // Nothing new means no settings write. Otherwise the entry is stored first, so that
    // republish() finds it equal to the newest and drops the dot.
    if (newest.isEmpty() || newest == settings_->value(kActivitySeenKey).toString()) {
        return;
    }
    settings_->setValue(kActivitySeenKey, newest);
    republish();
}

// The footer names the steward once there is one; until then it says where
// protection stands, as Home and the devices section do, and whether a
// steward holds the password yet.
QString ManagementFrame::sealedByText() const {
    const Engine* engine = this->engine();
    // Checked before the installation state, so an enrolled steward is named even where protection
    // is not installed.
    if (engine && engine->relay().enrolled && !engine->relay().partners.isEmpty()) {
        return QStringLiteral("Steward: ") + engine->relay().partners.first();
    }
    if (!engine || !engine->status().installed) {
        return QStringLiteral("Protection not installed");
    }
    const ProtectionInput in = ProtectionInput::of(*engine);
    // One reading of the clock serves both the state and the pause check, so a pause ending in
    // between cannot make the two disagree.
    const QDateTime now = engine->now();
    return protectionLabel(steward::protection(in, now), in.pauseRunning(now)) +
           (engine->awaitingStewardPassword() ? QStringLiteral(" · no steward yet")
                                              : QStringLiteral(" · password held by your steward"));
}

ProtectionState::Value ManagementFrame::protection() const {
    return engine() ? steward::protection(ProtectionInput::of(*engine()), engine()->now())
                    : ProtectionState::Offline;
}

// Sections other than Home are neutral. On Home a running cycle's tone takes precedence over the
// one from the protection state. An unknown stored name counts as Home.
GlowTone::Value ManagementFrame::glowTone() const {
    const QString raw = sectionRaw();
    const Section s = sectionFromRaw(raw);
    if (s != Section::Home && rawValue(s) == raw) {
        return GlowTone::Neutral;
    }
    if (cycleActive_ && cycleGlow_) {
        return *cycleGlow_;
    }
    return glowToneOf(protection());
}

void ManagementFrame::select(Section section) {
    const QString raw = rawValue(section);
    // Compares stored names, not sections: if the settings hold an unknown name, choosing Home
    // still differs from it and replaces it with "overview".
    if (sectionRaw() == raw) {
        return;
    }
    settings_->setValue(kSectionKey, raw);
    emit sectionChanged();
    republish();
}

void ManagementFrame::openCircle() {
    // Outside honor keeper mode the rail has no Circle entry, so SafeKeeper opens in its place.
    select(isHonorKeeper(engine()) ? Section::Circle : Section::SafeKeeper);
}

void ManagementFrame::cycleChange(bool active, GlowTone::Value glow) {
    // The range check relies on Protected being the lowest tone and Neutral the highest. A value
    // outside becomes no tone, and glowTone() then uses the protection state even while the cycle
    // is active.
    const std::optional<GlowTone::Value> tone =
        glow >= GlowTone::Protected && glow <= GlowTone::Neutral ? std::optional(glow)
                                                                 : std::nullopt;
    if (cycleActive_ == active && cycleGlow_ == tone) {
        return;
    }
    cycleActive_ = active;
    cycleGlow_ = tone;
    emit cycleChanged();
    republish();
}

void ManagementFrame::enroll() {
    const QString emails = trimmedAsciiSpacesAndTabs(newPartnerEmail_);
    if (emails.isEmpty() || !engine()) {
        return;
    }
    // The engine may call back after the frame is gone, so the callback holds a guarded pointer.
    // The typed address stays in its field until that call, which clears it.
    QPointer<ManagementFrame> self(this);
    engine()->enrollRelay(deviceLabel_, emails, [self] {
        if (self) {
            self->setNewPartnerEmail(QString());
        }
    });
}

void ManagementFrame::setNewSite(const QString& text) {
    emitIfChanged(this, newSite_, text, &ManagementFrame::newSiteChanged);
}

void ManagementFrame::setNewPartnerEmail(const QString& text) {
    emitIfChanged(this, newPartnerEmail_, text, &ManagementFrame::newPartnerEmailChanged);
}

void ManagementFrame::setDeviceLabel(const QString& text) {
    emitIfChanged(this, deviceLabel_, text, &ManagementFrame::deviceLabelChanged);
}

// The four sheet flags share sheetsChanged, so a handler has to read the flag it cares about
// rather than assume which one changed.
void ManagementFrame::setShowChangePassword(bool shown) {
    emitIfChanged(this, showChangePassword_, shown, &ManagementFrame::sheetsChanged);
}

void ManagementFrame::setShowUnlock(bool shown) {
    emitIfChanged(this, showUnlock_, shown, &ManagementFrame::sheetsChanged);
}

void ManagementFrame::setShowPairDevice(bool shown) {
    emitIfChanged(this, showPairDevice_, shown, &ManagementFrame::sheetsChanged);
}

void ManagementFrame::setShowAppPicker(bool shown) {
    emitIfChanged(this, showAppPicker_, shown, &ManagementFrame::sheetsChanged);
}

} // namespace steward
