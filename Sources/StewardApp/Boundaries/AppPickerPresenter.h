#pragma once

#include "Boundaries/InstalledApps.h"
#include "Presenter/Presenter.h"
#include "Support/RecordListModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <tuple>

namespace steward {

// The fixed texts of the app picker.
struct AppPickerTexts {
    Q_GADGET
    QML_VALUE_TYPE(appPickerTexts)
    Q_PROPERTY(QString heading MEMBER heading CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(QString searchPrompt MEMBER searchPrompt CONSTANT)
    Q_PROPERTY(QString listName MEMBER listName CONSTANT)
    Q_PROPERTY(QString blockedState MEMBER blockedState CONSTANT)
    Q_PROPERTY(QString cancelTitle MEMBER cancelTitle CONSTANT)
    Q_PROPERTY(QString backTitle MEMBER backTitle CONSTANT)
    Q_PROPERTY(QString blockTitle MEMBER blockTitle CONSTANT)

public:
    QString heading = QStringLiteral("Block an app");
    QString message = QStringLiteral(
        "Choose an app to block. Removing it later needs your accountability partner.");
    QString searchPrompt = QStringLiteral("Search apps");
    QString listName = QStringLiteral("Apps");
    QString blockedState = QStringLiteral("Blocked");
    QString cancelTitle = QStringLiteral("Cancel");
    QString backTitle = QStringLiteral("Back");
    QString blockTitle = QStringLiteral("Block");
};

// The app picker: the apps installed for the person, found by name, and the
// question before one is blocked. Choosing an app only asks; `block()` hands
// its entry to the engine, and the picker is done once the engine lists it.
// An app already blocked is listed as such and can't be chosen again.
class AppPickerPresenter : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::AppPickerTexts texts READ texts CONSTANT)
    // Where the entries are read from, the person's own first; empty reads
    // this session's folders (installedapps::applicationFolders).
    Q_PROPERTY(QList<QString> folders READ folders WRITE setFolders NOTIFY foldersChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The apps the query finds, sorted by name.
    Q_PROPERTY(steward::RecordListModel* apps READ appsModel CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)
    // The app asked about, and the question.
    Q_PROPERTY(Step step READ step NOTIFY chosenChanged)
    Q_PROPERTY(QString chosenName READ chosenName NOTIFY chosenChanged)
    Q_PROPERTY(QString chosenIcon READ chosenIcon NOTIFY chosenChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY chosenChanged)
    Q_PROPERTY(QString confirmBody READ confirmBody NOTIFY chosenChanged)
    // Why the engine did not block the chosen app; empty otherwise.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    enum class Step { Choose, Confirm };
    Q_ENUM(Step)
    // What a key pressed on the focused list does to the search: nothing
    // (the list or the sheet has it: arrows, Return, Escape), goes on typing
    // (a printable character), or erases the search's last character.
    enum class ListKey { Ignore, Type, Erase };
    Q_ENUM(ListKey)

    explicit AppPickerPresenter(QObject* parent = nullptr);

    static AppPickerTexts texts() { return {}; }
    QStringList folders() const { return folders_; }
    void setFolders(const QStringList& folders);
    QString query() const { return query_; }
    void setQuery(const QString& query);
    RecordListModel* appsModel() const { return appsModel_; }
    Step step() const { return chosen_ ? Step::Confirm : Step::Choose; }
    QString emptyText() const;
    QString chosenName() const { return chosen_ ? chosen_->name : QString(); }
    QString chosenIcon() const { return chosen_ ? chosen_->icon : QString(); }
    QString confirmTitle() const;
    QString confirmBody() const;
    QString error() const { return error_; }

    // The key `key` with its `text` and `modifiers`, pressed on the list.
    Q_INVOKABLE static steward::AppPickerPresenter::ListKey listKey(int key, const QString& text,
                                                                    int modifiers);

    // Reads the installed apps afresh.
    Q_INVOKABLE void open();
    // Asks about the app; an app not listed, or already blocked, is not chosen.
    Q_INVOKABLE void choose(const QString& appID);
    // The same, by its row in `apps`.
    Q_INVOKABLE void chooseRow(int row);
    // Back to the list, the query as it was.
    Q_INVOKABLE void back();
    // Blocks the chosen app; `finished` when the engine lists it, `error` when not.
    Q_INVOKABLE void block();

    const QList<InstalledApp>& installed() const { return installed_; }

signals:
    void queryChanged();
    void emptyTextChanged();
    void chosenChanged();
    void errorChanged();
    void foldersChanged();
    void finished();

private:
    void follow() override;
    bool isBlocked(const QString& appID) const;
    // The rows afresh, then the values that changed.
    void publish();
    void derive();

    QStringList folders_;
    QString query_;
    QList<InstalledApp> installed_;
    std::optional<InstalledApp> chosen_;
    QString error_;
    RecordListModel* appsModel_;

    // What the view was last told.
    QString toldEmptyText_;
    // The step, the chosen app's name and icon: the question follows from them.
    std::tuple<Step, QString, QString> toldChosen_{Step::Choose, {}, {}};
    QString toldError_;
};

} // namespace steward
