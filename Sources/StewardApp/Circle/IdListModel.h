#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace steward {

// A list of rows for a QML view, each a map of role name to value with a
// unique "id". setRows() turns the old list into the new one by moving,
// inserting, removing and updating single rows, never by a reset, so a list
// on screen keeps its scroll position and a refresh that changes nothing
// emits nothing.
class IdListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A presenter makes its own lists.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit IdListModel(QList<QByteArray> roles, QObject* parent = nullptr);

    void setRows(const QList<QVariantMap>& rows);
    const QList<QVariantMap>& rows() const { return rows_; }
    int count() const { return static_cast<int>(rows_.size()); }
    Q_INVOKABLE QVariantMap get(int row) const { return rows_.value(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<QByteArray> roles_;
    QList<QVariantMap> rows_;
};

} // namespace steward
