#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <utility>

namespace steward {

// A list of records (Q_GADGET values) for QML, kept by id: a new list is
// applied row by row (removed, moved, inserted, changed), never as a reset,
// so a view keeps its scroll position and its delegates' state across polls,
// and a list that did not change emits nothing. Each of the record's
// properties is a role of the same name, so a delegate declares them as
// required properties; `record` is the whole value.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A presenter makes its own lists.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit RecordListModel(const QMetaObject& record, QObject* parent = nullptr);

    // The list from now on, each row with its id (unique ids; a repeated id
    // keeps its first row). T is the gadget this model was made for.
    template <class T, class IdOf> void setRecords(const QList<T>& records, IdOf idOf) {
        Q_ASSERT(&T::staticMetaObject == &record_);
        QList<Row> rows;
        rows.reserve(records.size());
        for (const T& record : records) {
            rows.append({QString(idOf(record)), QVariant::fromValue(record)});
        }
        apply(std::move(rows));
    }
    // The same, for records whose id is their `id` member.
    template <class T> void setRecords(const QList<T>& records) {
        setRecords(records, [](const T& record) { return record.id; });
    }

    int count() const { return int(rows_.size()); }
    // Row `row` as its record; an empty value past the end.
    QVariant at(int row) const;
    template <class T> T record(int row) const { return at(row).template value<T>(); }
    // Row `row` as a map of its roles, for a script that reads one row.
    Q_INVOKABLE QVariantMap get(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    struct Row {
        QString id;
        QVariant value;
    };
    void apply(QList<Row> rows);
    int indexOf(const QString& id, int from) const;

    const QMetaObject& record_;
    QList<Row> rows_;
};

} // namespace steward
