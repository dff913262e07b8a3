#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace steward {

// A list of records (Q_GADGET values) for QML, kept by id: a new list is
// applied row by row (removed, moved, inserted, changed), never as a reset,
// so a view keeps its scroll position and its delegates' state across polls.
// Each of the record's properties is a role of the same name; `record` is
// the whole value.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit RecordListModel(const QMetaObject& record, QObject* parent = nullptr);

    // The list from now on, each row with its id (unique ids; a repeated id
    // keeps its first row).
    template <class T>
    void setRecords(const QList<T>& records, const std::function<QString(const T&)>& idOf) {
        QList<Row> rows;
        rows.reserve(records.size());
        for (const T& record : records) {
            rows.append({idOf(record), QVariant::fromValue(record)});
        }
        apply(std::move(rows));
    }

    int count() const { return int(rows_.size()); }
    Q_INVOKABLE QVariant at(int row) const;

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
