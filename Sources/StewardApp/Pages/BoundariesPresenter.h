#pragma once

#include "Protection/Engine.h"
#include "Support/RecordListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace steward {

// How the SafeSearch row shows: a locked switch (On), a switch that only
// turns on (Off), or a muted row without a switch while the state could not
// be read (Unknown). QML reads them as `SafeSearch.On`.
namespace SafeSearch {
Q_NAMESPACE
QML_ELEMENT
enum class Form { On, Off, Unknown };
Q_ENUM_NS(Form)
} // namespace SafeSearch

// What the Boundaries page and its site panel show, derived afresh from the
// engine's state.
struct BoundariesView {
    Q_GADGET
    QML_VALUE_TYPE(boundariesView)
    Q_PROPERTY(steward::SafeSearch::Form safeSearchForm MEMBER safeSearchForm)
    Q_PROPERTY(QString safeSearchSub MEMBER safeSearchSub)
    Q_PROPERTY(bool showYouTube MEMBER showYouTube)
    Q_PROPERTY(QString youTubeSub MEMBER youTubeSub)
    Q_PROPERTY(bool youTubeOn MEMBER youTubeOn)
    Q_PROPERTY(bool adBlockOn MEMBER adBlockOn)
    Q_PROPERTY(QString categoriesText MEMBER categoriesText)
    Q_PROPERTY(bool categoriesLocked MEMBER categoriesLocked)
    Q_PROPERTY(bool showAiAgents MEMBER showAiAgents)
    Q_PROPERTY(QString aiAgentsState MEMBER aiAgentsState)
    Q_PROPERTY(QString aiAgentsSymbol MEMBER aiAgentsSymbol)
    Q_PROPERTY(QString sitesSub MEMBER sitesSub)
    Q_PROPERTY(QString appsSub MEMBER appsSub)
    Q_PROPERTY(QStringList sites MEMBER sites)
    Q_PROPERTY(bool enrolled MEMBER enrolled)

public:
    SafeSearch::Form safeSearchForm = SafeSearch::Form::Unknown;
    QString safeSearchSub;
    bool showYouTube = false;
    QString youTubeSub;
    bool youTubeOn = false;
    bool adBlockOn = false;
    QString categoriesText;
    bool categoriesLocked = false;
    bool showAiAgents = false;
    QString aiAgentsState;
    QString aiAgentsSymbol;
    QString sitesSub;
    QString appsSub;
    QStringList sites;
    bool enrolled = false;

    bool operator==(const BoundariesView&) const = default;
};

// One of the user's own sites in the site panel.
struct SiteRow {
    Q_GADGET
    Q_PROPERTY(QString site MEMBER site)

public:
    QString site;
    bool operator==(const SiteRow&) const = default;
};

struct BoundariesInput {
    std::optional<bool> safeSearchEnabled;
    std::optional<bool> youtubeCommentsOn;
    bool adBlockEnabled = false;
    QList<BlockCategory> categories;
    std::optional<bool> aiAgentsBlocked;
    QStringList sites;
    QList<BlockedApp> blockedApps;
    bool enrolled = false;
};

BoundariesView boundariesView(const BoundariesInput& input);

// The Boundaries page and its site panel: texts, states and the switches'
// engine operations. Nothing here loosens a boundary: SafeSearch only turns
// on, and sites are only ever added.
class BoundariesPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(steward::BoundariesView view READ view NOTIFY changed)
    // The user's own sites, row by row.
    Q_PROPERTY(steward::RecordListModel* sites READ sites CONSTANT)

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString sub READ sub CONSTANT)
    Q_PROPERTY(QString blockedTitle READ blockedTitle CONSTANT)
    Q_PROPERTY(QString yoursTitle READ yoursTitle CONSTANT)
    Q_PROPERTY(QString yoursCaption READ yoursCaption CONSTANT)
    Q_PROPERTY(QString privacyCaption READ privacyCaption CONSTANT)
    Q_PROPERTY(QString sitesPanelSub READ sitesPanelSub CONSTANT)
    Q_PROPERTY(QString sitePlaceholder READ sitePlaceholder CONSTANT)
    Q_PROPERTY(QString nothingAdded READ nothingAdded CONSTANT)
    Q_PROPERTY(QString adultTitle READ adultTitle CONSTANT)
    Q_PROPERTY(QString adultSub READ adultSub CONSTANT)
    Q_PROPERTY(QString alwaysOn READ alwaysOn CONSTANT)
    Q_PROPERTY(QString safeSearchTitle READ safeSearchTitle CONSTANT)
    Q_PROPERTY(QString youTubeTitle READ youTubeTitle CONSTANT)
    Q_PROPERTY(QString adsTitle READ adsTitle CONSTANT)
    Q_PROPERTY(QString adsSub READ adsSub CONSTANT)
    Q_PROPERTY(QString setupTitle READ setupTitle CONSTANT)
    Q_PROPERTY(QString lockedLabel READ lockedLabel CONSTANT)
    Q_PROPERTY(QString aiTitle READ aiTitle CONSTANT)
    Q_PROPERTY(QString aiSub READ aiSub CONSTANT)
    Q_PROPERTY(QString sitesTitle READ sitesTitle CONSTANT)
    Q_PROPERTY(QString appsTitle READ appsTitle CONSTANT)
    Q_PROPERTY(QString addAppTitle READ addAppTitle CONSTANT)
    Q_PROPERTY(QString reportTitle READ reportTitle CONSTANT)
    Q_PROPERTY(QString reportSub READ reportSub CONSTANT)
    Q_PROPERTY(QString addSiteTitle READ addSiteTitle CONSTANT)

public:
    explicit BoundariesPresenter(QObject* parent = nullptr);

    Engine* engine() const { return engine_; }
    void setEngine(Engine* engine);
    const BoundariesView& view() const { return view_; }
    RecordListModel* sites() const { return sites_; }

    // "Add" in the site panel: anything but spaces and tabs.
    Q_INVOKABLE static bool canAdd(const QString& typed);
    // The add-site action for a host that hands the page none of its own:
    // the text trimmed of spaces and tabs, nothing for a blank one.
    Q_INVOKABLE void addSite(const QString& typed);

    // The switches. Turning SafeSearch off is not an operation.
    Q_INVOKABLE void safeSearchToggled(bool on);
    Q_INVOKABLE void youTubeToggled(bool on);
    Q_INVOKABLE void adBlockToggled(bool on);
    Q_INVOKABLE void update();

    static QString title() { return QStringLiteral("Boundaries"); }
    static QString sub() { return QStringLiteral("What stays out, on this Mac"); }
    static QString blockedTitle() { return QStringLiteral("What's blocked"); }
    static QString yoursTitle() { return QStringLiteral("Yours"); }
    static QString yoursCaption() {
        return QStringLiteral("Adding is immediate. Removing one needs your steward. That's what "
                              "keeps it a boundary.");
    }
    static QString privacyCaption() {
        return QStringLiteral("Steward never sends anyone which sites you visit.");
    }
    static QString sitesPanelSub() {
        return QStringLiteral("Adding is immediate. Removing one needs your steward.");
    }
    static QString sitePlaceholder() { return QStringLiteral("example.com"); }
    static QString nothingAdded() { return QStringLiteral("Nothing added yet."); }
    static QString adultTitle() { return QStringLiteral("Adult sites"); }
    static QString adultSub() { return QStringLiteral("Always blocked"); }
    static QString alwaysOn() { return QStringLiteral("Always on"); }
    static QString safeSearchTitle() { return QStringLiteral("Safe search"); }
    static QString youTubeTitle() { return QStringLiteral("YouTube comments"); }
    static QString adsTitle() { return QStringLiteral("Ads and trackers"); }
    static QString adsSub() { return QStringLiteral("Across every app"); }
    static QString setupTitle() { return QStringLiteral("Chosen at setup"); }
    static QString lockedLabel() { return QStringLiteral("Locked"); }
    static QString aiTitle() { return QStringLiteral("AI agents"); }
    static QString aiSub() { return QStringLiteral("Set by your steward"); }
    static QString sitesTitle() { return QStringLiteral("Your websites"); }
    static QString appsTitle() { return QStringLiteral("Your apps"); }
    static QString addAppTitle() { return QStringLiteral("Add an app"); }
    static QString reportTitle() { return QStringLiteral("Site blocked by mistake?"); }
    static QString reportSub() { return QStringLiteral("Tell your steward and our team"); }
    static QString addSiteTitle() { return QStringLiteral("Add"); }

signals:
    void engineChanged();
    void changed();

private:
    QPointer<Engine> engine_;
    BoundariesView view_;
    RecordListModel* sites_;
};

// The report panel ("Site blocked by mistake?"): its form, the report, and
// the confirmation that names the domain the engine reported.
class ReportPanelPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(Form form READ form NOTIFY changed)
    Q_PROPERTY(QString sent READ sent NOTIFY changed)
    Q_PROPERTY(QString sentText READ sentText NOTIFY changed)

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString sub READ sub CONSTANT)
    Q_PROPERTY(QString inviteFirst READ inviteFirst CONSTANT)
    Q_PROPERTY(QString sitePlaceholder READ sitePlaceholder CONSTANT)
    Q_PROPERTY(QString notePlaceholder READ notePlaceholder CONSTANT)
    Q_PROPERTY(QString sendTitle READ sendTitle CONSTANT)
    Q_PROPERTY(QString doneTitle READ doneTitle CONSTANT)

public:
    // The invitation to add a steward first (no steward yet), the form to
    // fill in, or the confirmation of a sent report.
    enum class Form { Invite, Fill, Sent };
    Q_ENUM(Form)

    explicit ReportPanelPresenter(QObject* parent = nullptr);

    Engine* engine() const { return engine_; }
    void setEngine(Engine* engine);
    Form form() const;
    QString sent() const { return sent_; }
    QString sentText() const;

    Q_INVOKABLE static bool canSend(const QString& site);
    // Reports the site; true (and the confirmation) when the request was
    // dropped into the service's inbox, false with the engine's error otherwise.
    Q_INVOKABLE bool send(const QString& site, const QString& note);

    static QString title() { return QStringLiteral("Site blocked by mistake?"); }
    static QString sub() {
        return QStringLiteral("Your steward sees the site and your note. Steward's team sees "
                              "only the site's name.");
    }
    static QString inviteFirst() {
        return QStringLiteral("Invite a steward first. Reports go to them.");
    }
    static QString sitePlaceholder() { return QStringLiteral("example.com"); }
    static QString notePlaceholder() { return QStringLiteral("Why it should be open (optional)"); }
    static QString sendTitle() { return QStringLiteral("Send report"); }
    static QString doneTitle() { return QStringLiteral("Done"); }

signals:
    void engineChanged();
    void changed();

private:
    QPointer<Engine> engine_;
    QString sent_;
};

} // namespace steward
