#pragma once

#include "Presenter/Presenter.h"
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
struct BoundariesViewState {
    Q_GADGET
    QML_VALUE_TYPE(boundariesViewState)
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

    bool operator==(const BoundariesViewState&) const = default;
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

BoundariesViewState boundariesView(const BoundariesInput& input);

// The fixed texts of the Boundaries page and its site panel.
struct BoundariesTexts {
    Q_GADGET
    QML_VALUE_TYPE(boundariesTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString sub MEMBER sub CONSTANT)
    Q_PROPERTY(QString blockedTitle MEMBER blockedTitle CONSTANT)
    Q_PROPERTY(QString yoursTitle MEMBER yoursTitle CONSTANT)
    Q_PROPERTY(QString yoursCaption MEMBER yoursCaption CONSTANT)
    Q_PROPERTY(QString privacyCaption MEMBER privacyCaption CONSTANT)
    Q_PROPERTY(QString sitesPanelSub MEMBER sitesPanelSub CONSTANT)
    Q_PROPERTY(QString sitePlaceholder MEMBER sitePlaceholder CONSTANT)
    Q_PROPERTY(QString nothingAdded MEMBER nothingAdded CONSTANT)
    Q_PROPERTY(QString adultTitle MEMBER adultTitle CONSTANT)
    Q_PROPERTY(QString adultSub MEMBER adultSub CONSTANT)
    Q_PROPERTY(QString alwaysOn MEMBER alwaysOn CONSTANT)
    Q_PROPERTY(QString safeSearchTitle MEMBER safeSearchTitle CONSTANT)
    Q_PROPERTY(QString youTubeTitle MEMBER youTubeTitle CONSTANT)
    Q_PROPERTY(QString adsTitle MEMBER adsTitle CONSTANT)
    Q_PROPERTY(QString adsSub MEMBER adsSub CONSTANT)
    Q_PROPERTY(QString setupTitle MEMBER setupTitle CONSTANT)
    Q_PROPERTY(QString lockedLabel MEMBER lockedLabel CONSTANT)
    Q_PROPERTY(QString aiTitle MEMBER aiTitle CONSTANT)
    Q_PROPERTY(QString aiSub MEMBER aiSub CONSTANT)
    Q_PROPERTY(QString sitesTitle MEMBER sitesTitle CONSTANT)
    Q_PROPERTY(QString appsTitle MEMBER appsTitle CONSTANT)
    Q_PROPERTY(QString addAppTitle MEMBER addAppTitle CONSTANT)
    Q_PROPERTY(QString reportTitle MEMBER reportTitle CONSTANT)
    Q_PROPERTY(QString reportSub MEMBER reportSub CONSTANT)
    Q_PROPERTY(QString addSiteTitle MEMBER addSiteTitle CONSTANT)

public:
    QString title = QStringLiteral("Boundaries");
    QString sub = QStringLiteral("What stays out, on this computer");
    QString blockedTitle = QStringLiteral("What's blocked");
    QString yoursTitle = QStringLiteral("Yours");
    QString yoursCaption =
        QStringLiteral("Adding is immediate. Removing one needs your steward. That's what "
                       "keeps it a boundary.");
    QString privacyCaption = QStringLiteral("Steward never sends anyone which sites you visit.");
    QString sitesPanelSub = QStringLiteral("Adding is immediate. Removing one needs your steward.");
    QString sitePlaceholder = QStringLiteral("example.com");
    QString nothingAdded = QStringLiteral("Nothing added yet.");
    QString adultTitle = QStringLiteral("Adult sites");
    QString adultSub = QStringLiteral("Always blocked");
    QString alwaysOn = QStringLiteral("Always on");
    QString safeSearchTitle = QStringLiteral("Safe search");
    QString youTubeTitle = QStringLiteral("YouTube comments");
    QString adsTitle = QStringLiteral("Ads and trackers");
    QString adsSub = QStringLiteral("Across every app");
    QString setupTitle = QStringLiteral("Chosen at setup");
    QString lockedLabel = QStringLiteral("Locked");
    QString aiTitle = QStringLiteral("AI agents");
    QString aiSub = QStringLiteral("Set by your steward");
    QString sitesTitle = QStringLiteral("Your websites");
    QString appsTitle = QStringLiteral("Your apps");
    QString addAppTitle = QStringLiteral("Add an app");
    QString reportTitle = QStringLiteral("Site blocked by mistake?");
    QString reportSub = QStringLiteral("Tell your steward and our team");
    QString addSiteTitle = QStringLiteral("Add");
};

// The Boundaries page and its site panel: texts, states and the switches'
// engine operations. Nothing here loosens a boundary: SafeSearch only turns
// on, and sites are only ever added.
class BoundariesPresenter : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::BoundariesViewState view READ view NOTIFY viewChanged)
    // The user's own sites, row by row.
    Q_PROPERTY(steward::RecordListModel* sites READ sites CONSTANT)
    Q_PROPERTY(steward::BoundariesTexts texts READ texts CONSTANT)
    // Why the typed site was not added, shown under the field that still
    // holds it; empty otherwise.
    Q_PROPERTY(QString siteMessage READ siteMessage NOTIFY siteMessageChanged)

public:
    explicit BoundariesPresenter(QObject* parent = nullptr);

    const BoundariesViewState& view() const { return view_; }
    RecordListModel* sites() const { return sites_; }
    static BoundariesTexts texts() { return {}; }

    const QString& siteMessage() const { return siteMessage_; }

    // "Add" in the site panel: anything but spaces and tabs.
    Q_INVOKABLE static bool canAdd(const QString& typed);
    // The one way a site is added: the text trimmed of spaces and tabs,
    // nothing for a blank one. True when the site is on the list, so the
    // field can be emptied; text the list can't take stays in the field with
    // the reason under it, and never counts as a failure of protection.
    Q_INVOKABLE bool addSite(const QString& typed);
    // The field was edited: the reason for the earlier text goes.
    Q_INVOKABLE void siteEdited();

    // The switches. Turning SafeSearch off is not an operation.
    Q_INVOKABLE void safeSearchToggled(bool on);
    Q_INVOKABLE void youTubeToggled(bool on);
    Q_INVOKABLE void adBlockToggled(bool on);
    Q_INVOKABLE void update();

signals:
    void viewChanged();
    void siteMessageChanged();

private:
    void follow() override;
    void setSiteMessage(const QString& text);
    BoundariesViewState view_;
    RecordListModel* sites_;
    QString siteMessage_;
};

// The fixed texts of the report panel.
struct ReportPanelTexts {
    Q_GADGET
    QML_VALUE_TYPE(reportPanelTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString sub MEMBER sub CONSTANT)
    Q_PROPERTY(QString inviteFirst MEMBER inviteFirst CONSTANT)
    Q_PROPERTY(QString sitePlaceholder MEMBER sitePlaceholder CONSTANT)
    Q_PROPERTY(QString notePlaceholder MEMBER notePlaceholder CONSTANT)
    Q_PROPERTY(QString sendTitle MEMBER sendTitle CONSTANT)
    Q_PROPERTY(QString doneTitle MEMBER doneTitle CONSTANT)

public:
    QString title = QStringLiteral("Site blocked by mistake?");
    QString sub = QStringLiteral("Your steward sees the site and your note. Steward's team sees "
                                 "only the site's name.");
    QString inviteFirst = QStringLiteral("Invite a steward first. Reports go to them.");
    QString sitePlaceholder = QStringLiteral("example.com");
    QString notePlaceholder = QStringLiteral("Why it should be open (optional)");
    QString sendTitle = QStringLiteral("Send report");
    QString doneTitle = QStringLiteral("Done");
};

// The report panel ("Site blocked by mistake?"): its form, the report, and
// the confirmation that names the domain the engine reported.
class ReportPanelPresenter : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Form form READ form NOTIFY formChanged)
    Q_PROPERTY(QString sent READ sent NOTIFY sentChanged)
    Q_PROPERTY(QString sentText READ sentText NOTIFY sentChanged)
    Q_PROPERTY(steward::ReportPanelTexts texts READ texts CONSTANT)
    // Why the typed site was not reported, shown under the field that still
    // holds it; empty otherwise.
    Q_PROPERTY(QString siteMessage READ siteMessage NOTIFY siteMessageChanged)

public:
    // The invitation to add a steward first (no steward yet), the form to
    // fill in, or the confirmation of a sent report.
    enum class Form { Invite, Fill, Sent };
    Q_ENUM(Form)

    explicit ReportPanelPresenter(QObject* parent = nullptr);

    Form form() const;
    QString sent() const { return sent_; }
    QString sentText() const;
    static ReportPanelTexts texts() { return {}; }

    const QString& siteMessage() const { return siteMessage_; }

    Q_INVOKABLE static bool canSend(const QString& site);
    // Reports the site; true (and the confirmation) when the request was
    // dropped into the service's inbox. Text that names no site stays in the
    // field with the reason under it and never counts as a failure of
    // protection; an unreachable inbox is the engine's error.
    Q_INVOKABLE bool send(const QString& site, const QString& note);
    // The site field was edited: the reason for the earlier text goes.
    Q_INVOKABLE void siteEdited();

signals:
    void formChanged();
    void sentChanged();
    void siteMessageChanged();

private:
    void follow() override;
    // Signals the form when it changed.
    void deriveForm();
    QString sent_;
    QString siteMessage_;
    Form form_ = Form::Invite;
};

} // namespace steward
