/*
 * Declares the object a pairing sheet binds to. The view sets `store` and then reads properties of
 * two sorts: those that depend on the store share the notification `changed`, so one emission
 * refreshes them all, and the fixed texts are CONSTANT and come from static functions.
 */
#pragma once

#include "Backend/PairingStore.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace steward {

// Every text, flag and state of the "Add a device" sheet, from its pairing
// store; the view only lays these out.
class PairDeviceSheetPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(steward::PairingStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(bool pickerEnabled READ pickerEnabled NOTIFY changed)
    Q_PROPERTY(bool showsApproval READ showsApproval NOTIFY changed)
    Q_PROPERTY(QString panel READ panel NOTIFY changed)
    Q_PROPERTY(QString panelMessage READ panelMessage NOTIFY changed)
    Q_PROPERTY(QString panelSymbol READ panelSymbol NOTIFY changed)
    Q_PROPERTY(QString expiresText READ expiresLine NOTIFY changed)
    Q_PROPERTY(QString closeTitle READ closeTitle NOTIFY changed)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY changed)
    Q_PROPERTY(bool primaryVisible READ primaryVisible NOTIFY changed)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
    Q_PROPERTY(QString claimLine READ claimLine NOTIFY changed)
    Q_PROPERTY(QString verificationText READ verificationText NOTIFY changed)
    Q_PROPERTY(QString verificationAccessibleName READ verificationAccessibleName NOTIFY changed)

    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString signinTitle READ signinTitle CONSTANT)
    Q_PROPERTY(QString deviceTitle READ deviceTitle CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(QString approveHeading READ approveHeading CONSTANT)
    Q_PROPERTY(QString checkMatches READ checkMatches CONSTANT)
    Q_PROPERTY(QString approveWarning READ approveWarning CONSTANT)
    Q_PROPERTY(QString refuseTitle READ refuseTitle CONSTANT)
    Q_PROPERTY(QString approveTitle READ approveTitle CONSTANT)
    Q_PROPERTY(QString qrAccessibleName READ qrAccessibleName CONSTANT)
    Q_PROPERTY(QString qrFailed READ qrFailed CONSTANT)

public:
    explicit PairDeviceSheetPresenter(QObject* parent = nullptr);

    PairingStore* store() const { return store_; }
    // Null is accepted and leaves the getters on their defaults. The presenter does not take
    // ownership, so the caller keeps the store alive.
    void setStore(PairingStore* store);

    // The code panel shows the first that applies.
    QString panel() const; // "outcome", "code", "busy" or "message"
    // Only the kind `device` gets the text about linking; another kind, or no store, gets the one
    // about signing in a phone.
    QString explanation() const;
    // This is the opposite of showsApproval, so the kind of pairing cannot be switched while a
    // claim waits for an answer.
    bool pickerEnabled() const;
    bool showsApproval() const;
    // Returns a text whatever panel says, so the view has to look at panel to know whether it
    // applies.
    QString panelMessage() const;
    QString panelSymbol() const;
    QString expiresLine() const;
    // Reads "Cancel" while a claim is pending and "Done" otherwise.
    QString closeTitle() const;
    QString primaryTitle() const;
    bool primaryVisible() const { return !showsApproval(); }
    // Looks at the store's busy flag alone, so it can be true while primaryVisible is false.
    bool primaryEnabled() const;
    // Empty when no claim is pending, as is verificationText.
    QString claimLine() const;
    QString verificationText() const;
    QString verificationAccessibleName() const;

    static QString heading() { return QStringLiteral("Add a device"); }
    static QString signinTitle() { return QStringLiteral("Sign in a phone"); }
    static QString deviceTitle() { return QStringLiteral("Link a set-up device"); }
    static QString note();
    static QString approveHeading() { return QStringLiteral("Approve this sign-in?"); }
    static QString checkMatches() { return QStringLiteral("Check this matches your phone"); }
    static QString approveWarning();
    static QString refuseTitle() { return QStringLiteral("No, that isn't me"); }
    static QString approveTitle() { return QStringLiteral("Approve"); }
    static QString qrAccessibleName() { return QStringLiteral("Pairing QR code"); }
    static QString qrFailed() { return QStringLiteral("Couldn't draw the code."); }

    // The characters of a text joined by `separator` (two spaces for the
    // verification code, one for its spoken form).
    static QString spaced(const QString& text, const QString& separator = QStringLiteral("  "));
    // 65 seconds read "1:05".
    static QString remaining(int seconds);

signals:
    void storeChanged();
    // Notifies for every property above that is not CONSTANT, apart from `store`. It does not say
    // which value changed.
    void changed();

private:
    // Becomes null by itself when the store is destroyed, which is why the getters test it before
    // each read.
    QPointer<PairingStore> store_;
};

} // namespace steward
