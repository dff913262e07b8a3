#pragma once

#include "BackendClient/PairingStore.h"
#include "Presenter/Presenter.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <tuple>

namespace steward {

class AccountStore;

// The fixed texts of the "Add a device" sheet.
struct PairDeviceSheetTexts {
    Q_GADGET
    QML_VALUE_TYPE(pairDeviceSheetTexts)
    Q_PROPERTY(QString heading MEMBER heading CONSTANT)
    Q_PROPERTY(QString signinTitle MEMBER signinTitle CONSTANT)
    Q_PROPERTY(QString deviceTitle MEMBER deviceTitle CONSTANT)
    Q_PROPERTY(QString note MEMBER note CONSTANT)
    Q_PROPERTY(QString approveHeading MEMBER approveHeading CONSTANT)
    Q_PROPERTY(QString checkMatches MEMBER checkMatches CONSTANT)
    Q_PROPERTY(QString approveWarning MEMBER approveWarning CONSTANT)
    Q_PROPERTY(QString refuseTitle MEMBER refuseTitle CONSTANT)
    Q_PROPERTY(QString approveTitle MEMBER approveTitle CONSTANT)
    Q_PROPERTY(QString linkHeading MEMBER linkHeading CONSTANT)
    Q_PROPERTY(QString linkCheckMatches MEMBER linkCheckMatches CONSTANT)
    Q_PROPERTY(QString linkWarning MEMBER linkWarning CONSTANT)
    Q_PROPERTY(QString linkRefuseTitle MEMBER linkRefuseTitle CONSTANT)
    Q_PROPERTY(QString namedHeading MEMBER namedHeading CONSTANT)
    Q_PROPERTY(QString namedNobody MEMBER namedNobody CONSTANT)
    Q_PROPERTY(QString qrAccessibleName MEMBER qrAccessibleName CONSTANT)
    Q_PROPERTY(QString qrFailed MEMBER qrFailed CONSTANT)

public:
    QString heading = QStringLiteral("Add a device");
    QString signinTitle = QStringLiteral("Sign in a phone");
    QString deviceTitle = QStringLiteral("Link a set-up device");
    QString note = QStringLiteral(
        "The Steward mobile app hasn't been released yet, so nothing can scan this today. The "
        "code and the approval step are real — both work the moment the app ships.");
    QString approveHeading = QStringLiteral("Approve this sign-in?");
    QString checkMatches = QStringLiteral("Check this matches your phone");
    QString approveWarning = QStringLiteral(
        "If you didn't just scan the code, or the numbers don't match, say no. Approving signs "
        "that device in to your Steward account.");
    QString refuseTitle = QStringLiteral("No, that isn't me");
    QString approveTitle = QStringLiteral("Approve");
    // A set-up device that used a device code: approving makes it the user's,
    // and the people it names are invited.
    QString linkHeading = QStringLiteral("Link this device?");
    QString linkCheckMatches = QStringLiteral("Check this matches the device");
    QString linkWarning = QStringLiteral(
        "If you didn't just enter the code on that device, or the numbers don't match, say no. "
        "Approving makes it one of your devices, and the people it names are invited to your "
        "circle — each of them still has to accept.");
    QString linkRefuseTitle = QStringLiteral("No, that isn't mine");
    // Whom approving the device invites, as it named them.
    QString namedHeading = QStringLiteral("People it names");
    QString namedNobody = QStringLiteral("It names nobody.");
    QString qrAccessibleName = QStringLiteral("Pairing QR code");
    QString qrFailed = QStringLiteral("Couldn't draw the code.");
};

// The "Add a device" sheet: its own pairing store, every text, flag and state
// the view shows, and every action the view can take. The store lives as long
// as the presenter, so each presentation of the sheet starts afresh; a code
// still shown when the presenter goes is withdrawn. Each group of values
// (the kind, the panel, its message, the code, its countdown, the waiting
// claim's approval, the store being busy) signals only when one of its
// values changed.
class PairDeviceSheetPresenter : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::PairDeviceSheetTexts texts READ texts CONSTANT)
    Q_PROPERTY(Kind kind READ kind NOTIFY kindChanged)
    Q_PROPERTY(Panel panel READ panel NOTIFY panelChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY kindChanged)
    Q_PROPERTY(bool pickerEnabled READ pickerEnabled NOTIFY approvalChanged)
    Q_PROPERTY(bool showsApproval READ showsApproval NOTIFY approvalChanged)
    Q_PROPERTY(QString panelMessage READ panelMessage NOTIFY messageChanged)
    Q_PROPERTY(QString panelSymbol READ panelSymbol NOTIFY messageChanged)
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
    Q_PROPERTY(QString url READ url NOTIFY codeChanged)
    Q_PROPERTY(QString expiresText READ expiresText NOTIFY expiresTextChanged)
    Q_PROPERTY(QString closeTitle READ closeTitle NOTIFY approvalChanged)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY codeChanged)
    Q_PROPERTY(bool primaryVisible READ primaryVisible NOTIFY approvalChanged)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY busyChanged)
    Q_PROPERTY(bool approveEnabled READ approveEnabled NOTIFY busyChanged)
    Q_PROPERTY(QString claimLine READ claimLine NOTIFY approvalChanged)
    Q_PROPERTY(QString approvalHeading READ approvalHeading NOTIFY approvalChanged)
    Q_PROPERTY(QString approvalSymbol READ approvalSymbol NOTIFY approvalChanged)
    Q_PROPERTY(QString checkMatches READ checkMatches NOTIFY approvalChanged)
    Q_PROPERTY(QString approvalWarning READ approvalWarning NOTIFY approvalChanged)
    Q_PROPERTY(QString refuseTitle READ refuseTitle NOTIFY approvalChanged)
    Q_PROPERTY(QString verificationText READ verificationText NOTIFY approvalChanged)
    Q_PROPERTY(
        QString verificationAccessibleName READ verificationAccessibleName NOTIFY approvalChanged)
    Q_PROPERTY(bool showsNamedPeople READ showsNamedPeople NOTIFY approvalChanged)
    Q_PROPERTY(QVariantList namedPeople READ namedPeople NOTIFY approvalChanged)

public:
    enum class Kind { SignIn, Device };
    Q_ENUM(Kind)
    // What the code panel shows: the first that applies, in this order.
    enum class Panel { Outcome, Code, Busy, Message };
    Q_ENUM(Panel)

    explicit PairDeviceSheetPresenter(QObject* parent = nullptr);
    ~PairDeviceSheetPresenter() override;

    // What the view can do. Opening shows a code; closing withdraws it.
    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    Q_INVOKABLE void choose(Kind kind);
    Q_INVOKABLE void mint();
    Q_INVOKABLE void approve();
    Q_INVOKABLE void refuse();
    // The explanation of either kind, so the view can keep one box for both.
    Q_INVOKABLE static QString explanationFor(steward::PairDeviceSheetPresenter::Kind kind);

    static PairDeviceSheetTexts texts() { return {}; }
    Kind kind() const;
    Panel panel() const;
    QString explanation() const;
    bool pickerEnabled() const { return !showsApproval(); }
    bool showsApproval() const;
    QString panelMessage() const;
    QString panelSymbol() const;
    QString code() const;
    QString url() const;
    QString expiresText() const;
    QString closeTitle() const;
    QString primaryTitle() const;
    bool primaryVisible() const { return !showsApproval(); }
    bool primaryEnabled() const { return !pairing_.busy(); }
    bool approveEnabled() const { return !pairing_.busy(); }
    QString claimLine() const;
    // The approval panel asks about a phone signing in or about a device
    // being linked, as the waiting claim says.
    QString approvalHeading() const;
    QString approvalSymbol() const;
    QString checkMatches() const;
    QString approvalWarning() const;
    QString refuseTitle() const;
    QString verificationText() const;
    QString verificationAccessibleName() const;
    // A waiting device's addresses, each a row of "email", "role" ("Steward"
    // or "Member") and "spoken" (both, for assistive technologies).
    bool showsNamedPeople() const { return linksADevice(); }
    QVariantList namedPeople() const;

    PairingStore& pairing() { return pairing_; }

    // The characters of a text joined by `separator` (two spaces for the
    // verification code, one for its spoken form).
    static QString spaced(const QString& text, const QString& separator = QStringLiteral("  "));
    // 65 seconds read "1:05".
    static QString remaining(int seconds);

signals:
    void kindChanged();
    void panelChanged();
    void messageChanged();
    void codeChanged();
    void expiresTextChanged();
    void approvalChanged();
    void busyChanged();

private:
    void follow() override;
    bool linksADevice() const;
    // Derives every value afresh and signals the groups that changed.
    void derive();

    PairingStore pairing_;

    // What the view was last told.
    struct Told {
        Kind kind = Kind::SignIn;
        Panel panel = Panel::Message;
        std::tuple<QString, QString> message;
        std::tuple<QString, QString, QString> code;
        QString expiresText;
        // Every text of the approval follows from these.
        std::tuple<bool, bool, QString, QString, QVariantList> approval;
        bool busy = false;
    };
    Told told_;
};

} // namespace steward
