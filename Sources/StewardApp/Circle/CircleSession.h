#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace steward {

class AccountStore;
class CircleStore;

// Keeps the circle to the account signed in: polling starts when someone
// signs in, and stops and empties the circle when they sign out or another
// account takes their place. It remembers whose circle it started, so every
// change of account is seen as the change it is.
class CircleSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::AccountStore* accounts READ accounts WRITE setAccounts NOTIFY storesChanged)
    Q_PROPERTY(steward::CircleStore* circle READ circle WRITE setCircle NOTIFY storesChanged)

public:
    using QObject::QObject;

    AccountStore* accounts() const { return accounts_; }
    CircleStore* circle() const { return circle_; }
    void setAccounts(AccountStore* accounts);
    void setCircle(CircleStore* circle);

signals:
    void storesChanged();

private:
    void follow();

    QPointer<AccountStore> accounts_;
    QPointer<CircleStore> circle_;
    // The user whose circle runs; empty while none does.
    QString running_;
};

} // namespace steward
