/*
 * Serves a flat list of maps to a view and brings it in step with a new list in place. setRows()
 * first drops rows whose id is no longer wanted, then walks the new list from the top, so the
 * places before the current one are already final. Each insertion, move or removal in rows_ sits
 * between its begin and end calls, which the view needs to keep its own indices right.
 */
#include "Circle/IdListModel.h"

#include <QSet>

namespace steward {

namespace {
QString idOf(const QVariantMap& row) {
    return row.value(QStringLiteral("id")).toString();
}
} // namespace

IdListModel::IdListModel(QList<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)) {}

int IdListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant IdListModel::data(const QModelIndex& index, int role) const {
    // Roles count up from Qt::UserRole in the order of roles_, so UserRole + 1 reads the second
    // name; Qt::DisplayRole gives a negative column and so an invalid value.
    const int column = role - Qt::UserRole;
    if (!index.isValid() || index.row() >= rows_.size() || column < 0 || column >= roles_.size()) {
        return {};
    }
    return rows_.at(index.row()).value(QString::fromLatin1(roles_.at(column)));
}

QHash<int, QByteArray> IdListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < roles_.size(); ++i) {
        names.insert(Qt::UserRole + static_cast<int>(i), roles_.at(i));
    }
    return names;
}

void IdListModel::setRows(const QList<QVariantMap>& rows) {
    const int before = count();
    QSet<QString> wanted;
    for (const QVariantMap& row : rows) {
        wanted.insert(idOf(row));
    }
    // Rows that are gone, from the bottom up so the indices stay valid.
    for (int i = count() - 1; i >= 0; --i) {
        if (!wanted.contains(idOf(rows_.at(i)))) {
            beginRemoveRows({}, i, i);
            rows_.removeAt(i);
            endRemoveRows();
        }
    }
    // Then each place in turn: keep, move up from further down, or insert.
    for (int i = 0; i < rows.size(); ++i) {
        const QString id = idOf(rows.at(i));
        if (i < count() && idOf(rows_.at(i)) == id) {
            if (rows_.at(i) != rows.at(i)) {
                rows_[i] = rows.at(i);
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        int found = -1;
        // Places before i are settled, so the search starts below it: when [a, b, c] becomes [c,
        // a], b is already gone and c moves from 1 to 0.
        for (int j = i + 1; j < count(); ++j) {
            if (idOf(rows_.at(j)) == id) {
                found = j;
                break;
            }
        }
        if (found >= 0) {
            beginMoveRows({}, found, found, {}, i);
            rows_.move(found, i);
            endMoveRows();
            if (rows_.at(i) != rows.at(i)) {
                rows_[i] = rows.at(i);
                emit dataChanged(index(i), index(i));
            }
        } else {
            beginInsertRows({}, i, i);
            rows_.insert(i, rows.at(i));
            endInsertRows();
        }
    }
    // Left over only when an id stood twice in the old list.
    if (count() > rows.size()) {
        beginRemoveRows({}, static_cast<int>(rows.size()), count() - 1);
        rows_.resize(rows.size());
        endRemoveRows();
    }
    // Replacing one row by another leaves the count as it was, so nothing is told.
    if (count() != before) {
        emit countChanged();
    }
}

} // namespace steward
