#include "Shell/ManagementFrame.h"

#include "Home/Protection.h"
#include "Protection/Engine.h"
#include "Shell/FileDialogProbe.h"

#include <QMetaEnum>
#include <QQmlEngine>
#include <QSettings>
#include <QUrl>

namespace steward {
namespace {

constexpr ManagementFrame::Section kSections[] = {
    ManagementFrame::Section::Overview, ManagementFrame::Section::Boundaries,
    ManagementFrame::Section::Guidance, ManagementFrame::Section::Circle,
    ManagementFrame::Section::Devices,  ManagementFrame::Section::Account,
};

bool isHonorKeeper(const Engine* engine) {
    return engine && engine->mode() == StewardMode::honorKeeper;
}

} // namespace

ManagementFrame::ManagementFrame(QObject* parent) : ManagementFrame(nullptr, nullptr, parent) {}

ManagementFrame::ManagementFrame(Engine* engine, QSettings* settings, QObject* parent)
    : Presenter(parent), settings_(settings) {
    if (!settings_) {
        ownSettings_ = std::make_unique<QSettings>();
        settings_ = ownSettings_.get();
    }
    setEngine(engine);
}

ManagementFrame::~ManagementFrame() = default;

void ManagementFrame::follow() {
    if (Engine* engine = this->engine()) {
        connect(engine, &Engine::refreshed, this, &ManagementFrame::engineRepublished);
        connect(engine, &Engine::lastErrorChanged, this, &ManagementFrame::engineRepublished);
        connect(engine, &Engine::modeChanged, this, &ManagementFrame::engineRepublished);
    }
    engineRepublished();
}

void ManagementFrame::engineRepublished() {
    if (QVariantList groups = firstGroup(); groups != firstGroup_) {
        firstGroup_ = std::move(groups);
        emit groupsChanged();
    }
    emit railChanged();
    emit engineStateChanged();
    emit glowChanged();
}

QString ManagementFrame::rawValue(Section section) {
    return QString::fromLatin1(QMetaEnum::fromType<Section>().valueToKey(static_cast<int>(section)))
        .toLower();
}

ManagementFrame::Section ManagementFrame::sectionFromRaw(const QString& raw) {
    for (Section s : kSections) {
        if (rawValue(s) == raw) {
            return s;
        }
    }
    return Section::Overview;
}

QString ManagementFrame::label(Section section) {
    switch (section) {
    case Section::Overview:
        return QStringLiteral("Home");
    case Section::Boundaries:
        return QStringLiteral("Boundaries");
    case Section::Guidance:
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
    return settings_->value(kSectionKey, QStringLiteral("overview")).toString();
}

QVariantList ManagementFrame::firstGroup() const {
    QVariantList items{QVariant::fromValue(Section::Overview),
                       QVariant::fromValue(Section::Boundaries),
                       QVariant::fromValue(Section::Guidance)};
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
    if (s == Section::Circle && !isHonorKeeper(engine())) {
        return -1;
    }
    return static_cast<int>(s);
}

bool ManagementFrame::showsActivityDot() const {
    return engine() && !engine()->messages().isEmpty();
}

QString ManagementFrame::sealedByText() const {
    if (engine() && engine()->relay().enrolled && !engine()->relay().partners.isEmpty()) {
        return QStringLiteral("Steward: ") + engine()->relay().partners.first();
    }
    if (engine() && engine()->status().installed) {
        return QStringLiteral("Protected · password held by your steward");
    }
    return QStringLiteral("Protection not installed");
}

ManagementFrame::Protection ManagementFrame::protectionOf(const Engine& engine) {
    static_assert(int(Protection::Online) == int(ProtectionState::online) &&
                  int(Protection::Problem) == int(ProtectionState::problem) &&
                  int(Protection::Offline) == int(ProtectionState::offline));
    return static_cast<Protection>(
        steward::protection(ProtectionInput::of(engine), QDateTime::currentDateTimeUtc()));
}

ManagementFrame::Protection ManagementFrame::protection() const {
    return engine() ? protectionOf(*engine()) : Protection::Offline;
}

ManagementFrame::Glow ManagementFrame::glowTone() const {
    const QString raw = sectionRaw();
    const Section s = sectionFromRaw(raw);
    if (s != Section::Overview && rawValue(s) == raw) {
        return Glow::Neutral;
    }
    if (cycleActive_ && cycleGlow_ >= 0) {
        return static_cast<Glow>(cycleGlow_);
    }
    switch (protection()) {
    case Protection::Online:
        return Glow::Protected;
    case Protection::Problem:
        return Glow::Attention;
    case Protection::Offline:
        return Glow::Unconfirmed;
    }
    return Glow::Unconfirmed;
}

void ManagementFrame::select(Section section) {
    const QString raw = rawValue(section);
    if (settings_->value(kSectionKey).toString() == raw) {
        return;
    }
    settings_->setValue(kSectionKey, raw);
    emit sectionChanged();
    emit railChanged();
    emit glowChanged();
}

void ManagementFrame::openCircle() {
    select(isHonorKeeper(engine()) ? Section::Circle : Section::Guidance);
}

void ManagementFrame::cycleChange(bool active, int glow) {
    const int tone =
        glow >= static_cast<int>(Glow::Protected) && glow <= static_cast<int>(Glow::Neutral) ? glow
                                                                                             : -1;
    if (cycleActive_ == active && cycleGlow_ == tone) {
        return;
    }
    cycleActive_ = active;
    cycleGlow_ = tone;
    emit cycleChanged();
    emit glowChanged();
}

QString ManagementFrame::trimmedHorizontally(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start))) {
        ++start;
    }
    while (end > start && blank(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

void ManagementFrame::addSite() {
    const QString site = trimmedHorizontally(newSite_);
    if (site.isEmpty() || !engine()) {
        return;
    }
    engine()->addSite(site);
    setNewSite(QString());
}

void ManagementFrame::addApp() {
    if (!fileDialogAvailable(qmlEngine(this))) {
        if (engine()) {
            engine()->reportError(kPickerUnavailable);
        }
        return;
    }
    emit appPickRequested();
}

void ManagementFrame::blockApp(const QString& desktopFile) {
    // The picker hands over a file address; anything else is taken as a path.
    const QUrl url(desktopFile);
    const QString path = url.isLocalFile() ? url.toLocalFile() : desktopFile;
    if (!path.isEmpty() && engine()) {
        engine()->blockApp(path);
    }
}

void ManagementFrame::enroll() {
    const QString emails = trimmedHorizontally(newPartnerEmail_);
    if (emails.isEmpty() || !engine()) {
        return;
    }
    QPointer<ManagementFrame> self(this);
    engine()->enrollRelay(deviceLabel_, emails, [self] {
        if (self) {
            self->setNewPartnerEmail(QString());
        }
    });
}

void ManagementFrame::setNewSite(const QString& text) {
    if (newSite_ != text) {
        newSite_ = text;
        emit newSiteChanged();
    }
}

void ManagementFrame::setNewPartnerEmail(const QString& text) {
    if (newPartnerEmail_ != text) {
        newPartnerEmail_ = text;
        emit newPartnerEmailChanged();
    }
}

void ManagementFrame::setDeviceLabel(const QString& text) {
    if (deviceLabel_ != text) {
        deviceLabel_ = text;
        emit deviceLabelChanged();
    }
}

void ManagementFrame::setShowChangePassword(bool shown) {
    if (showChangePassword_ != shown) {
        showChangePassword_ = shown;
        emit sheetsChanged();
    }
}

void ManagementFrame::setShowUnlock(bool shown) {
    if (showUnlock_ != shown) {
        showUnlock_ = shown;
        emit sheetsChanged();
    }
}

void ManagementFrame::setShowPairDevice(bool shown) {
    if (showPairDevice_ != shown) {
        showPairDevice_ = shown;
        emit sheetsChanged();
    }
}

} // namespace steward
