#pragma once

#include "Presenter/Presenter.h"
#include "Protection/Engine.h"
#include "Protection/ProtectionState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <tuple>

class QSettings;

namespace steward {

// Everything the management window's frame decides: which section is
// selected (kept in the user's settings under "sd2-screen"), the rail's
// items, the footer saying who holds the password, the glow's tone, the text
// fields and sheet flags the hosted screens share with the frame, and the
// actions the frame hands them. It keeps no protection state of its own:
// everything is derived from the engine each time it republishes, and each
// group of values signals only when one of its values changed.
class ManagementFrame : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Section section READ section NOTIFY sectionChanged)
    Q_PROPERTY(QString sectionRaw READ sectionRaw NOTIFY sectionChanged)
    // The rail section drawn highlighted, or -1 when the selected section has
    // no rail item (the circle in partner mode).
    Q_PROPERTY(int highlightedSection READ highlightedSection NOTIFY railChanged)
    // The rail's sections; they change only with the mode, so a poll never
    // rebuilds the rail.
    Q_PROPERTY(QVariantList firstGroup READ firstGroup NOTIFY groupsChanged)
    Q_PROPERTY(QVariantList secondGroup READ secondGroup CONSTANT)
    Q_PROPERTY(bool showsActivityDot READ showsActivityDot NOTIFY railChanged)
    Q_PROPERTY(QString sealedByText READ sealedByText NOTIFY engineStateChanged)
    Q_PROPERTY(steward::ProtectionState::Value protection READ protection NOTIFY engineStateChanged)
    Q_PROPERTY(steward::GlowTone::Value glowTone READ glowTone NOTIFY glowChanged)

    Q_PROPERTY(QString newSite READ newSite WRITE setNewSite NOTIFY newSiteChanged)
    Q_PROPERTY(QString newPartnerEmail READ newPartnerEmail WRITE setNewPartnerEmail NOTIFY
                   newPartnerEmailChanged)
    Q_PROPERTY(QString deviceLabel READ deviceLabel WRITE setDeviceLabel NOTIFY deviceLabelChanged)
    Q_PROPERTY(bool showChangePassword READ showChangePassword WRITE setShowChangePassword NOTIFY
                   sheetsChanged)
    Q_PROPERTY(bool showUnlock READ showUnlock WRITE setShowUnlock NOTIFY sheetsChanged)
    Q_PROPERTY(bool showPairDevice READ showPairDevice WRITE setShowPairDevice NOTIFY sheetsChanged)
    Q_PROPERTY(bool showAppPicker READ showAppPicker WRITE setShowAppPicker NOTIFY sheetsChanged)
    Q_PROPERTY(bool cycleActive READ cycleActive NOTIFY cycleChanged)

public:
    enum class Section { Home, Boundaries, SafeKeeper, Circle, Devices, Account };
    Q_ENUM(Section)

    static inline const QString kSectionKey = QStringLiteral("sd2-screen");
    // The newest log entry the person has seen in the circle's Activity.
    static inline const QString kActivitySeenKey = QStringLiteral("activity-seen");

    // `settings` holds the selected section; the app's own settings when null.
    explicit ManagementFrame(QObject* parent = nullptr);
    ManagementFrame(Engine* engine, QSettings* settings, QObject* parent = nullptr);
    ~ManagementFrame() override;

    static QString rawValue(Section section);
    // Any text that names no section is Home.
    static Section sectionFromRaw(const QString& raw);
    Q_INVOKABLE static QString label(Section section);

    Section section() const { return sectionFromRaw(sectionRaw()); }
    QString sectionRaw() const;
    int highlightedSection() const;
    QVariantList firstGroup() const;
    QVariantList secondGroup() const;
    bool showsActivityDot() const;
    QString sealedByText() const;
    ProtectionState::Value protection() const;
    GlowTone::Value glowTone() const;

    QString newSite() const { return newSite_; }
    void setNewSite(const QString& text);
    QString newPartnerEmail() const { return newPartnerEmail_; }
    void setNewPartnerEmail(const QString& text);
    QString deviceLabel() const { return deviceLabel_; }
    void setDeviceLabel(const QString& text);
    bool showChangePassword() const { return showChangePassword_; }
    void setShowChangePassword(bool shown);
    bool showUnlock() const { return showUnlock_; }
    void setShowUnlock(bool shown);
    bool showPairDevice() const { return showPairDevice_; }
    void setShowPairDevice(bool shown);
    bool showAppPicker() const { return showAppPicker_; }
    void setShowAppPicker(bool shown);
    bool cycleActive() const { return cycleActive_; }

    // The rail's buttons and every section change.
    Q_INVOKABLE void select(steward::ManagementFrame::Section section);

    // What the frame hands the hosted screens.
    Q_INVOKABLE void openDevices() { select(Section::Devices); }
    Q_INVOKABLE void openCircle();
    Q_INVOKABLE void invite() { select(Section::SafeKeeper); }
    // While the exercise is `active` the glow takes its `glow`; a value
    // outside the tones leaves the glow to the protection state.
    Q_INVOKABLE void cycleChange(bool active, steward::GlowTone::Value glow);
    // The circle's Activity is on screen: the "New activity" dot goes until
    // the log has something newer.
    Q_INVOKABLE void activitySeen();
    // The app picker, which blocks the app the person chooses.
    Q_INVOKABLE void addApp() { setShowAppPicker(true); }
    Q_INVOKABLE void enroll();
    Q_INVOKABLE void changePassword() { setShowChangePassword(true); }
    Q_INVOKABLE void removeSteward() { setShowUnlock(true); }
    Q_INVOKABLE void addDevice() { setShowPairDevice(true); }

signals:
    void sectionChanged();
    void railChanged();
    void groupsChanged();
    void engineStateChanged();
    void glowChanged();
    void newSiteChanged();
    void newPartnerEmailChanged();
    void deviceLabelChanged();
    void sheetsChanged();
    void cycleChanged();

private:
    void follow() override;
    // Derives the rail, the footer and the glow afresh and signals the
    // groups that changed.
    void republish();

    std::unique_ptr<QSettings> ownSettings_;
    QSettings* settings_;
    QString newSite_;
    QString newPartnerEmail_;
    QString deviceLabel_;
    bool showChangePassword_ = false;
    bool showUnlock_ = false;
    bool showPairDevice_ = false;
    bool showAppPicker_ = false;
    bool cycleActive_ = false;
    std::optional<GlowTone::Value> cycleGlow_;
    QVariantList firstGroup_;
    // What the view was last told.
    std::tuple<int, bool> rail_{-1, false};
    std::tuple<QString, ProtectionState::Value> engineState_{QString(), ProtectionState::Offline};
    std::optional<GlowTone::Value> glow_;
};

} // namespace steward
