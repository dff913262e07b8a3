#pragma once

#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <initializer_list>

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

// One row of a texts table: a field of the texts value and its text (UTF-8).
struct FieldText {
    const char* field;
    const char* text;
};

// Each field read as QML reads it is its text, byte for byte.
inline void expectTexts(const QObject& presenter, std::initializer_list<FieldText> rows,
                        const char* property = "texts") {
    for (const FieldText& row : rows) {
        SCOPED_TRACE(row.field);
        EXPECT_EQ(qmlText(presenter, row.field, property), QString::fromUtf8(row.text));
    }
}

} // namespace steward::test
