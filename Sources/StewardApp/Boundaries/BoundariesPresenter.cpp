#include "Boundaries/BoundariesPresenter.h"

#include "Support/FollowEngine.h"
#include "Support/PageText.h"

namespace steward {

using namespace pagetext;

BoundariesView boundariesView(const BoundariesInput& in) {
    BoundariesView v;
    if (!in.safeSearchEnabled) {
        v.safeSearchForm = SafeSearch::Form::Unknown;
        v.safeSearchSub = QStringLiteral("Couldn't read it. Update Steward to check.");
    } else if (*in.safeSearchEnabled) {
        v.safeSearchForm = SafeSearch::Form::On;
        v.safeSearchSub = in.youtubeCommentsOn ? QStringLiteral("Google and Bing")
                                               : QStringLiteral("Google, Bing and YouTube");
    } else {
        v.safeSearchForm = SafeSearch::Form::Off;
        v.safeSearchSub = QStringLiteral("Off on this computer");
    }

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
    v.categoriesLocked = !in.categories.isEmpty();

    v.showAiAgents = in.aiAgentsBlocked.has_value();
    if (v.showAiAgents) {
        v.aiAgentsState =
            *in.aiAgentsBlocked ? QStringLiteral("Blocked") : QStringLiteral("Allowed");
        v.aiAgentsSymbol = *in.aiAgentsBlocked ? QStringLiteral("checkmark") : QString();
    }

    const qsizetype siteCount = in.sites.size();
    v.sitesSub = siteCount == 0 ? QStringLiteral("None yet")
                                : QString::number(siteCount) + QStringLiteral(" site") +
                                      (siteCount == 1 ? QString() : QStringLiteral("s"));
    if (in.blockedApps.isEmpty()) {
        v.appsSub = QStringLiteral("None yet");
    } else {
        QStringList names;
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
    : QObject(parent), sites_(new RecordListModel(SiteRow::staticMetaObject, this)) {
    update();
}

void BoundariesPresenter::setEngine(Engine* engine) {
    if (engine_ == engine) {
        return;
    }
    if (engine_) {
        disconnect(engine_, nullptr, this, nullptr);
    }
    engine_ = engine;
    if (engine) {
        followEngine(engine, this);
    }
    emit engineChanged();
    update();
}

void BoundariesPresenter::update() {
    BoundariesInput in;
    if (engine_) {
        in.safeSearchEnabled = engine_->status().safeSearchEnabled;
        in.youtubeCommentsOn = engine_->status().youtubeCommentsOn;
        in.adBlockEnabled = engine_->status().adBlockEnabled;
        in.categories = engine_->categories();
        in.aiAgentsBlocked = engine_->aiAgentsBlocked();
        in.sites = engine_->sites();
        in.blockedApps = engine_->blockedApps();
        in.enrolled = engine_->relay().enrolled;
    }
    QList<SiteRow> sites;
    for (const QString& site : in.sites) {
        sites.append({site});
    }
    sites_->setRecords(sites, [](const SiteRow& row) { return row.site; });

    BoundariesView next = boundariesView(in);
    if (next == view_) {
        return;
    }
    view_ = std::move(next);
    emit changed();
}

bool BoundariesPresenter::canAdd(const QString& typed) {
    return !trimSpacesAndTabs(typed).isEmpty();
}

void BoundariesPresenter::addSite(const QString& typed) {
    const QString site = trimSpacesAndTabs(typed);
    if (!site.isEmpty() && engine_) {
        engine_->addSite(site);
    }
}

void BoundariesPresenter::safeSearchToggled(bool on) {
    if (on && engine_) {
        engine_->enableSafeSearch(Engine::Done());
    }
}

void BoundariesPresenter::youTubeToggled(bool on) {
    if (engine_) {
        engine_->setYouTubeComments(on, Engine::Done());
    }
}

void BoundariesPresenter::adBlockToggled(bool on) {
    if (engine_) {
        engine_->setAdBlock(on, Engine::Done());
    }
}

// ---- the report panel -----------------------------------------------------

ReportPanelPresenter::ReportPanelPresenter(QObject* parent) : QObject(parent) {}

void ReportPanelPresenter::setEngine(Engine* engine) {
    if (engine_ == engine) {
        return;
    }
    if (engine_) {
        disconnect(engine_, nullptr, this, nullptr);
    }
    engine_ = engine;
    if (engine) {
        connect(engine, &Engine::relayChanged, this, &ReportPanelPresenter::changed);
    }
    emit engineChanged();
    emit changed();
}

ReportPanelPresenter::Form ReportPanelPresenter::form() const {
    if (!engine_ || !engine_->relay().enrolled) {
        return Form::Invite;
    }
    return sent_.isEmpty() ? Form::Fill : Form::Sent;
}

QString ReportPanelPresenter::sentText() const {
    return QStringLiteral("Sent for ") + sent_ +
           QStringLiteral(". If our list got it wrong, it's unblocked within a day.");
}

bool ReportPanelPresenter::canSend(const QString& site) {
    return !trimSpacesAndTabs(site).isEmpty();
}

bool ReportPanelPresenter::send(const QString& site, const QString& note) {
    if (!engine_ || !canSend(site)) {
        return false;
    }
    const std::optional<QString> domain = engine_->reportSite(site, note);
    if (!domain) {
        return false;
    }
    sent_ = *domain;
    emit changed();
    return true;
}

} // namespace steward
