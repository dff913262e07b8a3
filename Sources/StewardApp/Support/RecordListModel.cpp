/*
 * Presents a list of gadget records to views, with one role for the whole record and one for each
 * property the record type itself declares. apply takes the complete new list and turns the
 * difference into row removals, moves, insertions and data changes, matching rows by id, so views
 * can keep the delegates of rows that stay.
 */
#include "Support/RecordListModel.h"

#include <QMetaProperty>
#include <QSet>

namespace steward {
namespace {

constexpr int kRecordRole = Qt::UserRole;
constexpr int kFirstPropertyRole = Qt::UserRole + 1;

} // namespace

RecordListModel::RecordListModel(const QMetaObject& record, QObject* parent)
    : QAbstractListModel(parent), record_(record) {}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant RecordListModel::at(int row) const {
    return row >= 0 && row < rows_.size() ? rows_[row].value : QVariant();
}

QVariantMap RecordListModel::get(int row) const {
    QVariantMap map;
    if (row < 0 || row >= rows_.size()) {
        return map;
    }
    // Starting at propertyOffset leaves out properties inherited from a base gadget.
    for (int i = record_.propertyOffset(); i < record_.propertyCount(); ++i) {
        const QMetaProperty property = record_.property(i);
        map.insert(QString::fromLatin1(property.name()),
                   property.readOnGadget(rows_[row].value.constData()));
    }
    return map;
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const QVariant& value = rows_[index.row()].value;
    if (role == kRecordRole) {
        return value;
    }
    // Undoes the numbering of roleNames: role UserRole + 3 is the third declared property, at
    // propertyOffset + 2.
    const int property = role - kFirstPropertyRole + record_.propertyOffset();
    if (property < record_.propertyOffset() || property >= record_.propertyCount()) {
        return {};
    }
    return record_.property(property).readOnGadget(value.constData());
}

QHash<int, QByteArray> RecordListModel::roleNames() const {
    QHash<int, QByteArray> names{{kRecordRole, QByteArrayLiteral("record")}};
    for (int i = record_.propertyOffset(); i < record_.propertyCount(); ++i) {
        names.insert(kFirstPropertyRole + i - record_.propertyOffset(), record_.property(i).name());
    }
    return names;
}

int RecordListModel::indexOf(const QString& id, int from) const {
    for (int i = from; i < rows_.size(); ++i) {
        if (rows_[i].id == id) {
            return i;
        }
    }
    return -1;
}

void RecordListModel::apply(QList<Row> rows) {
    // Repeated ids keep their first row, so every id names one row.
    QSet<QString> wanted;
    QList<Row> unique;
    unique.reserve(rows.size());
    for (Row& row : rows) {
        if (!wanted.contains(row.id)) {
            // The id is copied into the set before the row is moved from.
            wanted.insert(row.id);
            unique.append(std::move(row));
        }
    }
    const int before = int(rows_.size());

    // Rows that went.
    for (int i = int(rows_.size()) - 1; i >= 0; --i) {
        // Walking from the end keeps the indexes still to be visited unchanged by each removal.
        if (!wanted.contains(rows_[i].id)) {
            beginRemoveRows({}, i, i);
            rows_.removeAt(i);
            endRemoveRows();
        }
    }
    // Then, position by position: the row already there, one moved up from
    // further down, or a new one.
    for (int i = 0; i < unique.size(); ++i) {
        // Positions before i are already final. Going from A, B, C to C, A, D: B has been removed,
        // C moves from 1 to 0, A then matches at 1, and D is inserted at 2.
        Row& want = unique[i];
        if (i < rows_.size() && rows_[i].id == want.id) {
            if (!(rows_[i].value == want.value)) {
                rows_[i].value = std::move(want.value);
                // Naming no roles tells views that any of them may have changed.
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        const int found = indexOf(want.id, i + 1);
        if (found >= 0) {
            // The source always lies below the target, so the destination given to beginMoveRows
            // is also the row's final index.
            beginMoveRows({}, found, found, {}, i);
            rows_.move(found, i);
            endMoveRows();
            // A moved row may carry a new value too; it is announced after the move, at its new
            // index.
            if (!(rows_[i].value == want.value)) {
                rows_[i].value = std::move(want.value);
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        beginInsertRows({}, i, i);
        rows_.insert(i, std::move(want));
        endInsertRows();
    }
    // Compared once at the end, so swapping one row for another, which leaves the total alone,
    // emits no countChanged.
    if (rows_.size() != before) {
        emit countChanged();
    }
}

} // namespace steward
