#include "Support/RecordListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct Item {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString text MEMBER text)

public:
    QString id;
    QString text;
    bool operator==(const Item&) const = default;
};

QList<Item> items(const QString& spec) {
    // "a b c" gives ids a, b, c, each with text "a", ...; "b=x" gives b text "x".
    QList<Item> list;
    for (const QString& word : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = word.split(QLatin1Char('='));
        list.append({parts[0], parts.size() > 1 ? parts[1] : parts[0]});
    }
    return list;
}

QString shown(const steward::RecordListModel& model) {
    QStringList words;
    for (int i = 0; i < model.rowCount(); ++i) {
        const auto item = model.at(i).value<Item>();
        words << (item.text == item.id ? item.id : item.id + QLatin1Char('=') + item.text);
    }
    return words.join(QLatin1Char(' '));
}

// A new list arrives row by row: never a reset, and only the rows that
// changed say so, whatever the change.
TEST(RecordListModel, AppliesANewListByIdWithoutAReset) {
    struct Row {
        const char* name;
        const char* before;
        const char* after;
        const char* shown;
        int inserted, removed, moved, changed;
    };
    const std::vector<Row> rows = {
        {"same", "a b c", "a b c", "a b c", 0, 0, 0, 0},
        {"appended", "a b", "a b c", "a b c", 1, 0, 0, 0},
        {"prepended", "b c", "a b c", "a b c", 1, 0, 0, 0},
        {"removed", "a b c", "a c", "a c", 0, 1, 0, 0},
        {"changed", "a b c", "a b=x c", "a b=x c", 0, 0, 0, 1},
        {"moved", "a b c", "c a b", "c a b", 0, 0, 1, 0},
        {"reversed", "a b c", "c b a", "c b a", 0, 0, 2, 0},
        {"emptied", "a b", "", "", 0, 2, 0, 0},
        {"everything", "a b c d", "d=y e b a", "d=y e b a", 1, 1, 2, 1},
        {"a repeated id keeps its first row", "", "a b a=x", "a b", 2, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        steward::RecordListModel model(Item::staticMetaObject);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        const std::function<QString(const Item&)> id = [](const Item& i) { return i.id; };
        model.setRecords(items(QString::fromUtf8(row.before)), id);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setRecords(items(QString::fromUtf8(row.after)), id);
        EXPECT_EQ(shown(model).toStdString(), row.shown);
        EXPECT_EQ(reset.count(), 0);
        EXPECT_EQ(inserted.count(), row.inserted);
        EXPECT_EQ(removed.count(), row.removed);
        EXPECT_EQ(moved.count(), row.moved);
        EXPECT_EQ(changed.count(), row.changed);
    }
}

TEST(RecordListModel, EveryPropertyIsARole) {
    steward::RecordListModel model(Item::staticMetaObject);
    model.setRecords(items(QStringLiteral("a=x")),
                     std::function<QString(const Item&)>([](const Item& i) { return i.id; }));
    const auto roles = model.roleNames();
    const QModelIndex first = model.index(0);
    EXPECT_EQ(model.data(first, roles.key("id")).toString(), "a");
    EXPECT_EQ(model.data(first, roles.key("text")).toString(), "x");
    EXPECT_EQ(model.data(first, roles.key("record")).value<Item>().text, "x");
    EXPECT_EQ(model.count(), 1);
}

} // namespace

#include "RecordListModelTests.moc"
