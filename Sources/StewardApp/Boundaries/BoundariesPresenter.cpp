/*
 * Turns the engine's state into what the Boundaries page and the report panel show, and passes
 * their actions back to the engine. update() copies the engine's values into a plain input, and
 * boundariesView() derives a whole view state from that input alone, without touching the engine.
 * The switch handlers change no view field themselves, so a new switch state reaches the page
 * through a later update(). The report panel keeps the last reported domain, and its form follows
 * from that and from whether a steward is enrolled.
 */
#include "Boundaries/BoundariesPresenter.h"

#include "StewardKit/Text.h"
#include "Support/AssignIfChanged.h"

namespace steward {

BoundariesViewState boundariesView(const BoundariesInput& in) {
    BoundariesViewState v;
    // An empty optional means the state could not be read. It is tested before the value is,
    // because dereferencing an empty optional is undefined.
    if (!in.safeSearchEnabled) {
        v.safeSearchForm = SafeSearch::Form::Unknown;
        v.safeSearchSub = QStringLiteral("Couldn't read it. Update Steward to check.");
    } else if (*in.safeSearchEnabled) {
        v.safeSearchForm = SafeSearch::Form::On;
        // This tests whether the optional holds a value, not the value in it. With a known YouTube
        // state, on or off, YouTube has its own row, so this text names only Google and Bing.
        v.safeSearchSub = in.youtubeCommentsOn ? QStringLiteral("Google and Bing")
                                               : QStringLiteral("Google, Bing and YouTube");
    } else {
        v.safeSearchForm = SafeSearch::Form::Off;
        v.safeSearchSub = QStringLiteral("Off on this computer");
    }

    // Comparing an empty optional with true gives false, so an unread SafeSearch hides the row
    // just as a switched off one does. The has_value() test is what allows the dereference below.
    v.showYouTube = in.safeSearchEnabled == true && in.youtubeCommentsOn.has_value();
    if (v.showYouTube) {
        v.youTubeOn = *in.youtubeCommentsOn;
        v.youTubeSub = v.youTubeOn ? QStringLiteral("Shown. YouTube isn't restricted.")
                                   : QStringLiteral("Hidden. YouTube's Restricted Mode is on.");
    }
    v.adBlockOn = in.adBlockEnabled;

    QStringList titles;
    for (BlockCategory c : in.categories) {
        titles.append(title(c));
    }
    v.categoriesText =
        titles.isEmpty() ? QStringLiteral("Nothing chosen yet") : titles.join(QStringLiteral(", "));
    // One chosen category is enough to show the lock.
    v.categoriesLocked = !in.categories.isEmpty();

    // When the state is unknown the row is hidden and both its texts stay empty.
    v.showAiAgents = in.aiAgentsBlocked.has_value();
    if (v.showAiAgents) {
        v.aiAgentsState =
            *in.aiAgentsBlocked ? QStringLiteral("Blocked") : QStringLiteral("Allowed");
        v.aiAgentsSymbol = *in.aiAgentsBlocked ? QStringLiteral("checkmark") : QString();
    }

    const qsizetype siteCount = in.sites.size();
    // Gives "None yet" for 0, "1 site" for 1 and "2 sites" for 2.
    v.sitesSub = siteCount == 0 ? QStringLiteral("None yet")
                                : QString::number(siteCount) + QStringLiteral(" site") +
                                      (siteCount == 1 ? QString() : QStringLiteral("s"));
    if (in.blockedApps.isEmpty()) {
        v.appsSub = QStringLiteral("None yet");
    } else {
        QStringList names;
        // At most three names are listed and the rest are counted: five blocked apps show three
        // names and " +2", while exactly three show no count.
        for (qsizetype i = 0; i < in.blockedApps.size() && i < 3; ++i) {
            names.append(in.blockedApps[i].name);
        }
        v.appsSub = names.join(QStringLiteral(", "));
        if (in.blockedApps.size() > 3) {
            v.appsSub += QStringLiteral(" +") + QString::number(in.blockedApps.size() - 3);
        }
    }
    v.sites = in.sites;
    v.enrolled = in.enrolled;
    return v;
}

// ---- the page -------------------------------------------------------------

BoundariesPresenter::BoundariesPresenter(QObject* parent)
    : Presenter(parent), sites_(new RecordListModel(SiteRow::staticMetaObject, this)) {
    // update() fills sites_, so the model has to exist by now; the initializer list has created
    // it.
    update();
}

// The page reads much of the engine: it is derived again once per refresh
// (the AI agents' state is read afresh on each read), and on the changes the
// engine makes between refreshes. The view hears only of a changed page.
void BoundariesPresenter::follow() {
    if (Engine* engine = this->engine()) {
        for (auto signal :
             {&Engine::refreshed, &Engine::sitesChanged, &Engine::blockedAppsChanged}) {
            connect(engine, signal, this, &BoundariesPresenter::update);
        }
    }
    update();
}

void BoundariesPresenter::update() {
    // Without an engine the input keeps its defaults, and the page shows SafeSearch as unreadable
    // and its lists as empty.
    BoundariesInput in;
    if (engine()) {
        in.safeSearchEnabled = engine()->status().safeSearchEnabled;
        in.youtubeCommentsOn = engine()->status().youtubeCommentsOn;
        in.adBlockEnabled = engine()->status().adBlockEnabled;
        in.categories = engine()->categories();
        in.aiAgentsBlocked = engine()->aiAgentsBlocked();
        in.sites = engine()->sites();
        in.blockedApps = engine()->blockedApps();
        in.enrolled = engine()->relay().enrolled;
    }
    QList<SiteRow> sites;
    for (const QString& site : in.sites) {
        sites.append({site});
    }
    // The rows are set before the early return below and before viewChanged, so a listener to that
    // signal finds the model already up to date. The site's text serves as the key of its row.
    sites_->setRecords(sites, [](const SiteRow& row) { return row.site; });

    BoundariesViewState next = boundariesView(in);
    if (next == view_) {
        return;
    }
    view_ = std::move(next);
    emit viewChanged();
}

// Trims exactly as addSite() does, so the two agree on what counts as blank.
bool BoundariesPresenter::canAdd(const QString& typed) {
    return !trimmedAsciiSpacesAndTabs(typed).isEmpty();
}

bool BoundariesPresenter::addSite(const QString& typed) {
    const QString site = trimmedAsciiSpacesAndTabs(typed);
    if (site.isEmpty() || !engine()) {
        return false;
    }
    const Engine::SiteAddition addition = engine()->addSite(site);
    // An addition without a refusal writes an empty text here, which clears the reason left by an
    // earlier attempt. Blank input has returned before this and leaves that reason standing.
    setSiteMessage(addition.refusal.value_or(QString()));
    return addition.added;
}

void BoundariesPresenter::siteEdited() {
    setSiteMessage(QString());
}

void BoundariesPresenter::setSiteMessage(const QString& text) {
    emitIfChanged(this, siteMessage_, text, &BoundariesPresenter::siteMessageChanged);
}

void BoundariesPresenter::safeSearchToggled(bool on) {
    // A request to turn it off falls through without reaching the engine.
    if (on && engine()) {
        engine()->enableSafeSearch(Engine::Done());
    }
}

void BoundariesPresenter::youTubeToggled(bool on) {
    if (engine()) {
        engine()->setYouTubeComments(on, Engine::Done());
    }
}

void BoundariesPresenter::adBlockToggled(bool on) {
    if (engine()) {
        engine()->setAdBlock(on, Engine::Done());
    }
}

// ---- the report panel -----------------------------------------------------

ReportPanelPresenter::ReportPanelPresenter(QObject* parent) : Presenter(parent) {}

void ReportPanelPresenter::follow() {
    if (Engine* engine = this->engine()) {
        // Enrolment is part of the relay's state, so a steward joining or leaving can change the
        // form at this signal.
        connect(engine, &Engine::relayChanged, this, &ReportPanelPresenter::deriveForm);
    }
    deriveForm();
}

void ReportPanelPresenter::deriveForm() {
    // form() is computed on each read, while form_ only remembers the form last announced, so that
    // a change can be noticed.
    if (const Form now = form(); now != form_) {
        form_ = now;
        emit formChanged();
    }
}

ReportPanelPresenter::Form ReportPanelPresenter::form() const {
    // Enrolment is checked before sent_: losing the steward brings back the invitation even after
    // a report. sent_ is kept, so enrolling again shows the confirmation once more.
    if (!engine() || !engine()->relay().enrolled) {
        return Form::Invite;
    }
    return sent_.isEmpty() ? Form::Fill : Form::Sent;
}

QString ReportPanelPresenter::sentText() const {
    return QStringLiteral("Sent for ") + sent_ +
           QStringLiteral(". If our list got it wrong, it's unblocked within a day.");
}

bool ReportPanelPresenter::canSend(const QString& site) {
    return !trimmedAsciiSpacesAndTabs(site).isEmpty();
}

bool ReportPanelPresenter::send(const QString& site, const QString& note) {
    if (!engine() || !canSend(site)) {
        return false;
    }
    // The site goes to the engine as typed; canSend() trims only for its own test.
    const Engine::SiteReport report = engine()->reportSite(site, note);
    if (assignIfChanged(siteMessage_, report.refusal.value_or(QString()))) {
        emit siteMessageChanged();
    }
    // No domain means nothing was reported. An earlier sent_ and the current form stay as they
    // were.
    if (!report.domain) {
        return false;
    }
    if (assignIfChanged(sent_, *report.domain)) {
        emit sentChanged();
    }
    // This has to follow the assignment to sent_, which form() reads. A second report for another
    // domain changes the confirmation's text but not the form, so formChanged stays quiet.
    deriveForm();
    return true;
}

void ReportPanelPresenter::siteEdited() {
    if (assignIfChanged(siteMessage_, QString())) {
        emit siteMessageChanged();
    }
}

} // namespace steward
