/*
 * Checks that a list model handed whole new lists turns each into row inserts, removals, moves and
 * data changes instead of a reset. Lists are written as short strings that items() parses and
 * shown() writes back, so expected content reads like the input. Signal spies count the changes,
 * while a QAbstractItemModelTester in fatal mode ends the run when the model breaks the item-model
 * rules. The table test passes setRecords a key function; the other tests call it without one.
 */
#include "Support/RecordListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The gadget's meta-object is what the model is built with: its properties become the roles and
// the keys of get(). It needs the .moc include at the end of the file.
struct Item {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString text MEMBER text)

public:
    QString id;
    QString text;
    bool operator==(const Item&) const = default;
};

// Repeated spaces are skipped and "" gives an empty list. "b=" gives b an empty text, not the text
// "b", since the split still yields a second part.
QList<Item> items(const QString& spec) {
    // "a b c" gives ids a, b, c, each with text "a", ...; "b=x" gives b text "x".
    QList<Item> list;
    for (const QString& word : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = word.split(QLatin1Char('='));
        list.append({parts[0], parts.size() > 1 ? parts[1] : parts[0]});
    }
    return list;
}

// Reverses items(): a text equal to its id is folded back to the bare word, so "a=a" would come
// out as "a".
QString shown(const steward::RecordListModel& model) {
    QStringList words;
    for (int i = 0; i < model.rowCount(); ++i) {
        const auto item = model.record<Item>(i);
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
        // These count signals, not rows: emptying "a b" expects two removals, so each row must go
        // with a signal of its own.
        int inserted, removed, moved, changed;
    };
    // The counts can be traced by hand. "reversed" needs two moves: c to the front gives c a b,
    // then b before a gives c b a. For "everything", removing c leaves a b d, moving d up gives d
    // a b, inserting e gives d e a b, moving b gives d e b a, and the new text of d is the one
    // change.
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
        // Attached before the first fill, so that the initial inserts are checked too.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        const std::function<QString(const Item&)> id = [](const Item& i) { return i.id; };
        model.setRecords(items(QString::fromUtf8(row.before)), id);
        // The spies start only after the "before" list is in, otherwise its inserts would be
        // counted with those of the update.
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

QStringList ids(const steward::RecordListModel& model) {
    QStringList result;
    for (int i = 0; i < model.count(); ++i) {
        result << model.record<Item>(i).id;
    }
    return result;
}

// One model through a run of lists, as a presenter feeds it poll after poll.
TEST(RecordListModel, FollowsASequenceOfListsWithoutAReset) {
    steward::RecordListModel model(Item::staticMetaObject);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy counted(&model, &steward::RecordListModel::countChanged);

    model.setRecords(items("a=1 b=2 c=3"));
    EXPECT_EQ(inserted.count(), 3);
    // Three rows went in but the count is announced once, for the whole update and not per row.
    EXPECT_EQ(counted.count(), 1);

    // The same rows again: not one signal.
    inserted.clear();
    // Only these two spies need clearing; the sum below also demands that no removal, move or
    // change was sent during the first fill.
    counted.clear();
    model.setRecords(items("a=1 b=2 c=3"));
    EXPECT_EQ(inserted.count() + removed.count() + moved.count() + changed.count(), 0);
    EXPECT_EQ(counted.count(), 0);

    // A new row at the end, one changed in place, one gone.
    model.setRecords(items("a=1 c=3! d=4"));
    EXPECT_EQ(ids(model), QStringList({"a", "c", "d"}));
    // b goes, d comes and c differs only in its text, so c must be changed in place and not
    // replaced, which would raise the insert and removal counts to two.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.get(1).value("text").toString(), "3!");

    // A reordering moves rows; emptied, the list counts none.
    model.setRecords(items("d=4 a=1 c=3!"));
    EXPECT_EQ(ids(model), QStringList({"d", "a", "c"}));
    // At least one, because moving d up once or moving a and c down in turn both reach this order.
    EXPECT_GE(moved.count(), 1);
    model.setRecords(QList<Item>());
    EXPECT_EQ(model.count(), 0);
    // Asking for a row past the end gives an empty map.
    EXPECT_TRUE(model.get(0).isEmpty());
    EXPECT_EQ(resets.count(), 0);
}

TEST(RecordListModel, EveryPropertyIsARole) {
    steward::RecordListModel model(Item::staticMetaObject);
    model.setRecords(items(QStringLiteral("a=x")));
    // roleNames() maps numbers to names, so key() searches it backwards. Besides one role per
    // property there is "record", which carries the whole gadget; get() leaves that one out.
    const auto roles = model.roleNames();
    const QModelIndex first = model.index(0);
    EXPECT_EQ(model.data(first, roles.key("id")).toString(), "a");
    EXPECT_EQ(model.data(first, roles.key("text")).toString(), "x");
    EXPECT_EQ(model.data(first, roles.key("record")).value<Item>().text, "x");
    EXPECT_EQ(model.count(), 1);
    EXPECT_EQ(model.get(0), (QVariantMap{{"id", "a"}, {"text", "x"}}));
}

} // namespace

#include "RecordListModelTests.moc"
