/*
 * Keeps the installed apps as read by open(), and from them, the query and the engine's blocked
 * list builds the rows on show. A change to any of these runs through publish(), which refills the
 * model and then calls derive() to signal the values that differ from what the view was last told.
 * Choosing, going back and a failed block leave the rows alone and call derive() directly.
 */
#include "Boundaries/AppPickerPresenter.h"

#include "Support/AssignIfChanged.h"

#include <QProcessEnvironment>

#include <algorithm>

namespace steward {

AppPickerPresenter::AppPickerPresenter(QObject* parent)
    : Presenter(parent), appsModel_(new RecordListModel(InstalledApp::staticMetaObject, this)) {
    // Records the starting values, such as the "No apps found" text, so that later calls signal
    // only real changes.
    derive();
}

void AppPickerPresenter::setFolders(const QStringList& folders) {
    if (folders_ == folders) {
        return;
    }
    folders_ = folders;
    emit foldersChanged();
}

void AppPickerPresenter::setQuery(const QString& query) {
    if (query_ == query) {
        return;
    }
    query_ = query;
    emit queryChanged();
    publish();
}

// Without an engine the rows are still filled, but none is marked blocked.
void AppPickerPresenter::follow() {
    if (engine()) {
        connect(engine(), &Engine::blockedAppsChanged, this, &AppPickerPresenter::publish);
    }
    publish();
}

bool AppPickerPresenter::isBlocked(const QString& appID) const {
    if (!engine()) {
        return false;
    }
    const QList<BlockedApp>& blocked = engine()->blockedApps();
    return std::any_of(blocked.cbegin(), blocked.cend(),
                       [&](const BlockedApp& app) { return app.id == appID; });
}

// Marks copies of the matching apps, so the blocked state is worked out afresh each time. The
// model must be filled before derive(), because emptyText() reads its row count.
void AppPickerPresenter::publish() {
    QList<InstalledApp> rows = installedapps::matching(installed_, query_);
    for (InstalledApp& row : rows) {
        row.blocked = isBlocked(row.appID);
    }
    appsModel_->setRecords(rows, [](const InstalledApp& app) { return app.appID; });
    derive();
}

void AppPickerPresenter::derive() {
    if (assignIfChanged(toldEmptyText_, emptyText())) {
        emit emptyTextChanged();
    }
    // The three values are compared as one, so choosing an app sends a single chosenChanged.
    if (assignIfChanged(toldChosen_, std::tuple(step(), chosenName(), chosenIcon()))) {
        emit chosenChanged();
    }
    if (assignIfChanged(toldError_, error_)) {
        emit errorChanged();
    }
}

void AppPickerPresenter::open() {
    installed_ = installedapps::read(
        folders_.isEmpty()
            ? installedapps::applicationFolders(QProcessEnvironment::systemEnvironment())
            : folders_);
    // A fresh reading drops the pending question and its error but keeps the query.
    chosen_.reset();
    error_.clear();
    publish();
}

void AppPickerPresenter::choose(const QString& appID) {
    const auto found = std::find_if(installed_.cbegin(), installed_.cend(),
                                    [&](const InstalledApp& app) { return app.appID == appID; });
    // The engine is asked again rather than the row's mark, and nothing is signalled when the
    // choice is refused.
    if (found == installed_.cend() || isBlocked(appID)) {
        return;
    }
    // A copy, so the question doesn't depend on the list it came from.
    chosen_ = *found;
    error_.clear();
    derive();
}

void AppPickerPresenter::chooseRow(int row) {
    if (row >= 0 && row < appsModel_->count()) {
        choose(appsModel_->record<InstalledApp>(row).appID);
    }
}

void AppPickerPresenter::back() {
    if (!chosen_) {
        return;
    }
    chosen_.reset();
    error_.clear();
    derive();
}

void AppPickerPresenter::block() {
    if (!chosen_ || !engine()) {
        return;
    }
    engine()->blockApp(chosen_->path);
    // Success is judged by the engine's list right after the call. Otherwise the question stays
    // open with the engine's error beside it, and block() can be called again.
    if (isBlocked(chosen_->appID)) {
        emit finished();
        return;
    }
    error_ = engine()->lastErrorText();
    derive();
}

QString AppPickerPresenter::emptyText() const {
    if (appsModel_->count() > 0) {
        return QString();
    }
    // Having no apps at all is reported ahead of a query that finds none.
    if (installed_.isEmpty()) {
        return QStringLiteral("No apps found on this computer.");
    }
    return QStringLiteral("No apps match \u201c%1\u201d.").arg(query_.trimmed());
}

QString AppPickerPresenter::confirmTitle() const {
    return chosen_ ? QStringLiteral("Block %1?").arg(chosen_->name) : QString();
}

QString AppPickerPresenter::confirmBody() const {
    return chosen_ ? QStringLiteral("%1 won\u2019t open on this computer. Unblocking it later goes "
                                    "through your steward.")
                         .arg(chosen_->name)
                   : QString();
}

AppPickerPresenter::ListKey AppPickerPresenter::listKey(int key, const QString& text,
                                                        int modifiers) {
    // Shift isn't in the mask, so Shift+A types "A" while Ctrl+A is ignored. Coming first, this
    // test also ignores Ctrl+Backspace.
    if ((modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
        return ListKey::Ignore;
    }
    if (key == Qt::Key_Backspace) {
        return ListKey::Erase;
    }
    // Escape, Tab, Return and Backspace carry control characters as their
    // text, and a space chooses the row: only visible characters are typed.
    const bool printable = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.isPrint() && !c.isSpace();
    });
    return printable ? ListKey::Type : ListKey::Ignore;
}

} // namespace steward
