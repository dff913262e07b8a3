#pragma once

#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariant>

namespace steward::test {

// A field of a presenter's fixed texts read as QML reads it: through the
// property's declared type, so a property declared with another screen's
// texts value reads "<no field>" instead of passing by accident.
inline QString qmlText(const QObject& presenter, const char* field,
                       const char* property = "texts") {
    const QVariant texts = presenter.property(property);
    const QMetaObject* type = texts.metaType().metaObject();
    if (!type || type->indexOfProperty(field) < 0) {
        return QStringLiteral("<no field>");
    }
    return type->property(type->indexOfProperty(field)).readOnGadget(texts.constData()).toString();
}

} // namespace steward::test
