#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace steward {

// The protection state the mark shows, and what each state looks like.
class StewardProtectionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("StewardProtectionState is an enumeration")

public:
    enum Value { Online, Problem, Offline };
    Q_ENUM(Value)

    struct Look {
        QColor mark;
        bool badge;
        QString symbol; // platform symbol name
        QColor symbolColor;
        QColor badgeFill;
        QColor ring;
        bool dashedRing;
        QString label;
    };
    // Any value outside the enumeration looks like Offline.
    static Look look(int state);
};

} // namespace steward
