#pragma once

#include "BackendClient/Session.h"

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "Presenter/Presenter.h"
#include "Protection/Engine.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <tuple>
#include <utility>

namespace steward {

// The fixed texts of the Account section.
struct AccountPresenterTexts {
    Q_GADGET
    QML_VALUE_TYPE(accountPresenterTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString notSignedIn MEMBER notSignedIn CONSTANT)
    Q_PROPERTY(QString notSignedInBody MEMBER notSignedInBody CONSTANT)
    Q_PROPERTY(QString whoIsTold MEMBER whoIsTold CONSTANT)
    Q_PROPERTY(QString alerts MEMBER alerts CONSTANT)
    Q_PROPERTY(QString circleSees MEMBER circleSees CONSTANT)
    Q_PROPERTY(QString circleSeesSub MEMBER circleSeesSub CONSTANT)
    Q_PROPERTY(QString staysHere MEMBER staysHere CONSTANT)
    Q_PROPERTY(QString staysHereSub MEMBER staysHereSub CONSTANT)
    Q_PROPERTY(QString shareSwitch MEMBER shareSwitch CONSTANT)
    Q_PROPERTY(QString removeSteward MEMBER removeSteward CONSTANT)
    Q_PROPERTY(QString signOut MEMBER signOut CONSTANT)
    Q_PROPERTY(QString chooseTitle MEMBER chooseTitle CONSTANT)
    Q_PROPERTY(QString chooseAccept MEMBER chooseAccept CONSTANT)

public:
    QString title = QStringLiteral("Account");
    QString notSignedIn = QStringLiteral("Not signed in");
    QString notSignedInBody =
        QStringLiteral("Protection on this computer is working. Signing in adds the conversation "
                       "with your circle.");
    QString whoIsTold = QStringLiteral("Who is told, and when");
    QString alerts = QStringLiteral("Alerts go to your steward");
    QString circleSees = QStringLiteral("What your circle sees");
    QString circleSeesSub = QStringLiteral("Protection changes and alerts, never your browsing");
    QString staysHere = QStringLiteral("Your activity stays on this computer");
    QString staysHereSub = QStringLiteral("Steward doesn't collect your browsing");
    QString shareSwitch = QStringLiteral("Share site reports with your whole circle");
    QString removeSteward = QStringLiteral("Remove Steward\u2026");
    QString signOut = QStringLiteral("Sign out");
    QString chooseTitle = QStringLiteral("Choose a photo");
    QString chooseAccept = QStringLiteral("Use Photo");
};

// Every text and flag of the Account section: who is signed in, the photo
// and its actions, who is told what, the report-sharing switch and signing
// out. Photo work runs one action at a time; its failure text stays until
// the next one starts.
class AccountPresenter : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool signedInLook READ signedInLook NOTIFY signedInLookChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    Q_PROPERTY(QString displayName READ displayNameText NOTIFY displayNameChanged)
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY initialsChanged)
    Q_PROPERTY(QString photo READ photo NOTIFY photoChanged)
    Q_PROPERTY(QString modeChip READ modeChip NOTIFY modeChipChanged)
    Q_PROPERTY(QString stewardLine READ stewardLine NOTIFY stewardLineChanged)
    Q_PROPERTY(QString stewardChip READ stewardChip NOTIFY stewardChipChanged)
    Q_PROPERTY(QString stewardChipSymbol READ stewardChipSymbol NOTIFY stewardChipChanged)
    Q_PROPERTY(bool reportsSwitch READ reportsSwitch NOTIFY reportsChanged)
    Q_PROPERTY(bool reportsShared READ reportsShared NOTIFY reportsChanged)
    Q_PROPERTY(QString reportsTitle READ reportsTitle NOTIFY reportsChanged)
    Q_PROPERTY(QString reportsSub READ reportsSub NOTIFY reportsChanged)

    Q_PROPERTY(QString photoBusy READ photoBusy NOTIFY photoBusyChanged)
    Q_PROPERTY(QString photoError READ photoError NOTIFY captionChanged)
    Q_PROPERTY(QString firstPhotoLabel READ firstPhotoLabel NOTIFY firstPhotoLabelChanged)
    Q_PROPERTY(bool showsRemovePhoto READ showsRemovePhoto NOTIFY showsRemovePhotoChanged)
    Q_PROPERTY(QString removePhotoLabel READ removePhotoLabel NOTIFY photoBusyChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY captionChanged)
    // Where the photo dialog opens: the person's Pictures folder, or their
    // home where there is none.
    Q_PROPERTY(QUrl photoFolder READ photoFolder CONSTANT)

    Q_PROPERTY(steward::AccountPresenterTexts texts READ texts CONSTANT)

public:
    static inline const QString kSaving = QStringLiteral("Saving\u2026");
    static inline const QString kRemoving = QStringLiteral("Removing\u2026");

    explicit AccountPresenter(QObject* parent = nullptr);

    bool signedIn() const;
    bool signedInLook() const;
    static QUrl photoFolder();
    // The folder of `pictures` when it is one, otherwise `home`.
    static QString photoFolderFrom(const QString& pictures, const QString& home);
    std::optional<QString> displayName() const;
    QString displayNameText() const { return displayName().value_or(QString()); }
    QString email() const;
    QString initials() const;
    QString photo() const;
    QString modeChip() const;
    QString stewardLine() const;
    QString stewardChip() const;
    QString stewardChipSymbol() const;
    bool reportsSwitch() const;
    bool reportsShared() const;
    QString reportsTitle() const;
    QString reportsSub() const;

    QString photoBusy() const { return photoBusy_; }
    QString photoError() const { return photoError_; }
    QString firstPhotoLabel() const;
    bool showsRemovePhoto() const;
    QString removePhotoLabel() const;
    QString caption() const;
    static AccountPresenterTexts texts() { return {}; }

    // The upload: begun before the picker opens, finished with the failure
    // text (empty when it went through or the picker was cancelled).
    Q_INVOKABLE bool beginSaving();
    Q_INVOKABLE void photoFinished(const QString& error);
    Q_INVOKABLE void removePhoto();
    Q_INVOKABLE void setShareReports(bool on);
    Q_INVOKABLE void signOut();

    // ---- rules, pure
    // The letters of the account's avatar, from its shown name (`shownName`).
    static QString initialsFor(const std::optional<StewardAccount>& account);
    static QString stewardLineFor(const QList<QString>& partners);

signals:
    void signedInChanged();
    void signedInLookChanged();
    void displayNameChanged();
    void emailChanged();
    void initialsChanged();
    void photoChanged();
    void modeChipChanged();
    void stewardLineChanged();
    // The steward chip's word and its symbol.
    void stewardChipChanged();
    // Whether the person can choose who sees their reports, what they chose,
    // and the words that say it.
    void reportsChanged();
    // The photo action under way, and the remove button's title that shows it.
    void photoBusyChanged();
    // The last photo action's failure, and the caption that shows it.
    void captionChanged();
    void firstPhotoLabelChanged();
    void showsRemovePhotoChanged();

private:
    // What the view was last told; each signal goes out only when one of its
    // values differs from it.
    struct Shown {
        bool signedIn = false;
        bool signedInLook = false;
        QString displayName;
        QString email;
        QString initials;
        QString photo;
        QString modeChip;
        QString stewardLine;
        std::pair<QString, QString> stewardChip;
        std::tuple<bool, bool, QString, QString> reports;
        QString photoBusy;
        QString caption;
        QString firstPhotoLabel;
        bool showsRemovePhoto = false;
    };
    Shown current() const;
    void publish();
    void follow() override;
    void setPhotoState(const QString& busy, const QString& error);

    QString photoBusy_;
    QString photoError_;
    Shown shown_;
};

} // namespace steward
