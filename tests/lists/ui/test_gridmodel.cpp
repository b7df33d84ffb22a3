/*
 * Exercises TGridModel, the item model that shows a TMemTable either flat or as a tree of group
 * rows, data rows and group footers. The tests check its sort order, grouping, totals,
 * locale-aware number text and filters, and how it handles row updates, removals and replacement
 * tables. Most tests attach a QAbstractItemModelTester, which checks each signal the model emits
 * against Qt's model rules as it happens. sample() builds the shared table, and the helpers read
 * back display order, group rows and a text dump of the whole tree. expectConsistent rebuilds a
 * model from scratch with the same settings and compares it, and a proxy that only follows
 * signals, with the model that was changed step by step.
 */
#include <gtest/gtest.h>

#include "data/currency.h"
#include "lists/ui/gridmodel.h"

#include <QAbstractItemModelTester>
#include <QDate>
#include <QLocale>
#include <QPersistentModelIndex>
#include <QSortFilterProxyModel>

namespace {

using Tester = QAbstractItemModelTester;

// Builds a Currency from Latin-1 text through Currency::parse. Amounts are written as text so they
// keep all four decimals, as in "0.0001".
Currency money(const char *text) { return Currency::parse(QString::fromLatin1(text)); }

// ID, Name, Clinic, Amount (money), Hours (float), Visits. Two names differ only in
// case, two rows share every sort value, one clinic is NULL.
std::shared_ptr<TMemTable> sample()
{
    auto t = std::make_shared<TMemTable>();
    t->setColumns({{QStringLiteral("ID"), FieldKind::LargeInt},
                   {QStringLiteral("Name"), FieldKind::String},
                   {QStringLiteral("Clinic"), FieldKind::String},
                   {QStringLiteral("Amount"), FieldKind::Money},
                   {QStringLiteral("Hours"), FieldKind::Float},
                   {QStringLiteral("Visits"), FieldKind::Integer}});
    // Each row is given in table column order. The clinic is a QVariant so that a row can leave it
    // NULL, and the amount is stored as a Currency variant.
    auto add = [&](qint64 id, const char *name, QVariant clinic, const char *amount, double hours, qint64 visits) {
        t->appendRow({id, QString::fromUtf8(name), clinic, money(amount).toVariant(), hours, visits});
    };
    // The tests rely on these totals: Amount is 10.10 + 5.25 + 20.20 + 0.0001 + 1 = 36.5501, and
    // Hours is 1.25 + 2.5 + 0.5 + 0.25 + 0 = 4.5.
    add(1, "smith", QStringLiteral("North"), "10.10", 1.25, 3);
    add(2, "Adams", QStringLiteral("South"), "5.25", 2.5, 1);
    add(3, "Smith", QStringLiteral("North"), "20.20", 0.5, 3);
    add(4, "brown", QStringLiteral("south"), "0.0001", 0.25, 10);
    add(5, "Zed", QVariant(), "1", 0, 2);
    return t;
}

// Reads table column 0 (ID) for each row number that sourceRowsInDisplayOrder returns, giving IDs
// in the order they are shown. Group and footer rows never appear, and rows hidden by a filter are
// absent, as the filter test expects.
QVector<qint64> displayedIDs(const TGridModel &m)
{
    QVector<qint64> out;
    for (int r : m.sourceRowsInDisplayOrder())
        out.append(m.table()->value(r, 0).toLongLong());
    return out;
}

// Scans only the direct children of parent and returns the first group row whose column-0 text
// starts with prefix; an invalid index means there is no such group. Prefixes are used because
// group texts end in a row count, as in "Clinic : North (2)".
QModelIndex findGroup(const TGridModel &m, const QString &prefix, const QModelIndex &parent = {})
{
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        if (m.rowKind(i) == TGridModel::GroupRow && i.data().toString().startsWith(prefix))
            return i;
    }
    return {};
}

// Every row of a tree with its depth and all its texts.
QStringList treeText(const QAbstractItemModel &m, const QModelIndex &parent = {}, int depth = 0)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        QStringList cells;
        for (int c = 0; c < m.columnCount(parent); ++c)
            cells << m.index(r, c, parent).data().toString();
        const QModelIndex child = m.index(r, 0, parent);
        // Each line is depth '>' marks followed by the row's cells joined with '|', so a data row
        // under a top-level group begins with one '>'.
        out << QString(depth, QLatin1Char('>')) + cells.join(QLatin1Char('|'));
        // Recursing into every row, data rows included, adds nothing for leaves because their
        // rowCount is zero. The depth-first walk lists children right after their parent.
        out += treeText(m, child, depth + 1);
    }
    return out;
}

// A model changed step by step must show what one built from scratch shows, and must
// have told its views about every step: a proxy that only follows the signals still
// sees the same tree.
void expectConsistent(const TGridModel &m, const QAbstractItemModel &follower)
{
    // The fresh model gets a new table constructed from the current one, plus the same group
    // columns, sort keys, footer setting and filters. Any difference from m therefore comes from
    // how m applied its changes step by step.
    TGridModel fresh;
    // setTable comes first because a new table can reset settings that name its columns, as the
    // new-table test shows for sort keys.
    fresh.setTable(std::make_shared<TMemTable>(*m.table()));
    fresh.setGroupColumns(m.groupColumns());
    fresh.setSortKeys(m.sortKeys());
    fresh.setShowGroupFooters(m.showGroupFooters());
    for (int c = 0; c < m.columnCount(); ++c)
        fresh.setColumnFilter(c, m.columnFilter(c));
    const QStringList tree = treeText(m);
    EXPECT_EQ(tree, treeText(fresh));
    // The follower is a QSortFilterProxyModel fed only by the model's signals. If a change was not
    // announced correctly, the proxy's tree drifts away from m's.
    EXPECT_EQ(tree, treeText(follower));
    for (int c = 0; c < m.columnCount(); ++c)
        EXPECT_EQ(m.footerText(c), fresh.footerText(c));
}

QModelIndex footerOf(const TGridModel &m, const QModelIndex &group, int column)
{
    // The footer is the last child of a group, which holds only while group footers are shown.
    return m.index(m.rowCount(group) - 1, column, group);
}

} // namespace

TEST(GridModel, SortsStablyAndWithoutRegardToCase)
{
    TGridModel m;
    // Fatal mode makes the tester stop the test at the first broken model rule.
    Tester tester(&m, Tester::FailureReportingMode::Fatal);
    m.setTable(sample());
    // columnOfField matches names without regard to case, so "name" and "VISITS" find Name and
    // Visits.
    const int name = m.columnOfField(QStringLiteral("name"));
    const int visits = m.columnOfField(QStringLiteral("VISITS"));
    const int amount = m.columnOfField(QStringLiteral("Amount"));
    ASSERT_GE(name, 0);

    // Traces of each case. Name ascending: Adams(2), brown(4), smith(1), Smith(3), Zed(5). Name
    // descending still keeps smith before Smith, so ties stay in table order both ways. Visits 1,
    // 2, 3, 3, 10, with the two 3s ordered by amount descending: 20.20 (ID 3) before 10.10 (ID 1).
    // Amount ascending: 0.0001, 1, 5.25, 10.10, 20.20.
    const struct {
        QVector<TGridSortKey> keys;
        QVector<qint64> ids;
    } cases[] = {
        {{}, {1, 2, 3, 4, 5}},
        // smith/Smith compare equal: table order decides
        {{{name, Qt::AscendingOrder}}, {2, 4, 1, 3, 5}},
        {{{name, Qt::DescendingOrder}}, {5, 1, 3, 4, 2}},
        {{{visits, Qt::AscendingOrder}, {amount, Qt::DescendingOrder}}, {2, 5, 3, 1, 4}},
        // money compares exactly: 0.0001 is more than nothing and less than 1
        {{{amount, Qt::AscendingOrder}}, {4, 5, 2, 1, 3}},
    };
    for (const auto &c : cases) {
        m.setSortKeys(c.keys);
        EXPECT_EQ(displayedIDs(m), c.ids);
        // Without grouping every top-level row is a data row, so idOf over the top-level rows must
        // give the same order as displayedIDs.
        for (int r = 0; r < c.ids.size(); ++r)
            EXPECT_EQ(m.idOf(m.index(r, 0)), c.ids[r]);
    }
}

TEST(GridModel, SortingKeepsSelectionOnTheSameRows)
{
    TGridModel m;
    Tester tester(&m, Tester::FailureReportingMode::Fatal);
    m.setTable(sample());
    m.setGroupColumns({m.columnOfField(QStringLiteral("Clinic"))});
    // Grouped by clinic, the top level reads NULL, North, South. North holds smith (ID 1) and then
    // Smith (ID 3), in table order.
    const QModelIndex north = findGroup(m, QStringLiteral("Clinic : North"));
    ASSERT_TRUE(north.isValid());
    QPersistentModelIndex group(north);
    QPersistentModelIndex row(m.index(1, 2, north)); // Smith, ID 3, Clinic column
    ASSERT_EQ(m.idOf(row), 3);

    // Clinic descending puts South first (Adams 5.25, brown 0.0001), then North with Smith's 20.20
    // ahead of smith's 10.10, and the NULL clinic last. The persistent index must therefore follow
    // ID 3 from row 1 to row 0 of the same group, keeping its column.
    m.setSortKeys({{m.columnOfField(QStringLiteral("Clinic")), Qt::DescendingOrder},
                   {m.columnOfField(QStringLiteral("Amount")), Qt::DescendingOrder}});
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(m.idOf(row), 3);
    EXPECT_EQ(row.row(), 0);
    EXPECT_EQ(row.column(), 2);
    EXPECT_EQ(QModelIndex(row.parent()), QModelIndex(group));
    EXPECT_TRUE(group.data().toString().startsWith(QStringLiteral("Clinic : North")));
    EXPECT_EQ(displayedIDs(m), (QVector<qint64>{2, 4, 3, 1, 5})); // south, North, then NULL
}

TEST(GridModel, GroupsCountRowsAndSumMoneyAndFloats)
{
    TGridModel m;
    Tester tester(&m, Tester::FailureReportingMode::Fatal);
    m.setTable(sample());
    const int clinic = m.columnOfField(QStringLiteral("Clinic"));
    const int amount = m.columnOfField(QStringLiteral("Amount"));
    const int hours = m.columnOfField(QStringLiteral("Hours"));
    const int visits = m.columnOfField(QStringLiteral("Visits"));

    // The text shows two decimals, while footerValue keeps the exact Currency sum 36.5501.
    EXPECT_EQ(m.footerText(amount), QStringLiteral("36.55"));
    EXPECT_EQ(m.footerValue(amount).value<Currency>(), money("36.5501"));
    EXPECT_EQ(m.footerText(hours), QStringLiteral("4.50"));
    EXPECT_FALSE(m.footerValue(visits).isValid()); // whole numbers are not summed
    EXPECT_EQ(m.index(0, amount).data().toString(), QStringLiteral("10.10"));
    EXPECT_EQ(m.index(0, hours).data().toString(), QStringLiteral("1.25"));

    // "South" and "south" make one group; the row without a clinic its own.
    m.setGroupColumns({clinic});
    // Three top-level rows: the NULL clinic group, North, and a single South group that also takes
    // in brown's "south".
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.dataRowCount(), 5);
    // Expected per group. NULL holds Zed: 1.00 and 0.00. North holds smith and Smith: 10.10 +
    // 20.20 = 30.30 and 1.25 + 0.5 = 1.75. South holds Adams and brown: 5.25 + 0.0001 is shown as
    // 5.25, and 2.5 + 0.25 = 2.75. The empty clinic leaves two spaces in its group text.
    const struct {
        const char *group;
        int rows;
        const char *amount;
        const char *hours;
    } groups[] = {{"Clinic :  (1)", 1, "1.00", "0.00"},
                  {"Clinic : North (2)", 2, "30.30", "1.75"},
                  {"Clinic : South (2)", 2, "5.25", "2.75"}};
    for (int g = 0; g < 3; ++g) {
        const QModelIndex gi = m.index(g, 0);
        EXPECT_EQ(gi.data().toString(), QString::fromUtf8(groups[g].group));
        EXPECT_EQ(m.rowCount(gi), groups[g].rows + 1); // + the group footer
        EXPECT_EQ(m.rowKind(footerOf(m, gi, 0)), TGridModel::GroupFooterRow);
        EXPECT_EQ(footerOf(m, gi, amount).data().toString(), QString::fromUtf8(groups[g].amount));
        EXPECT_EQ(footerOf(m, gi, hours).data().toString(), QString::fromUtf8(groups[g].hours));
        // Group rows and footers carry no record, so idOf gives 0 for them.
        EXPECT_EQ(m.idOf(gi), 0);
        EXPECT_EQ(m.idOf(footerOf(m, gi, 0)), 0);
    }

    // Two levels: clinic, then visits.
    m.setGroupColumns({clinic, visits});
    // With two levels, North has a single child group, Visits 3, because smith and Smith both have
    // 3 visits.
    const QModelIndex north = findGroup(m, QStringLiteral("Clinic : North"));
    ASSERT_EQ(m.rowCount(north), 2); // one visits group + footer
    const QModelIndex three = m.index(0, 0, north);
    EXPECT_EQ(three.data().toString(), QStringLiteral("Visits : 3 (2)"));
    EXPECT_EQ(footerOf(m, three, amount).data().toString(), QStringLiteral("30.30"));

    // With footers off, the Visits 3 group holds only its two data rows.
    m.setShowGroupFooters(false);
    const QModelIndex bare = m.index(0, 0, findGroup(m, QStringLiteral("Clinic : North")));
    EXPECT_EQ(m.rowCount(bare), 2);
    EXPECT_EQ(m.rowKind(m.index(1, 0, bare)), TGridModel::DataRow);
}

TEST(GridModel, NumbersFollowTheUsersLocale)
{
    // Restores the default locale however the test ends, because QLocale::setDefault changes the
    // default for the whole process.
    struct Restore {
        QLocale saved;
        ~Restore() { QLocale::setDefault(saved); }
    } restore;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto t = sample();
    // The added row makes the amount total 36.5501 - 12345.5 = -12308.9499, shown as -12308,95,
    // and the hours total 4.5 - 0.5 = 4,00. Neither the amounts nor the count 12345 get thousands
    // separators.
    t->appendRow({qint64(6), QStringLiteral("Big"), QStringLiteral("East"), money("-12345.5").toVariant(), -0.5, 12345});
    TGridModel m;
    m.setTable(t);
    const int amount = m.columnOfField(QStringLiteral("Amount"));
    const int hours = m.columnOfField(QStringLiteral("Hours"));
    const int visits = m.columnOfField(QStringLiteral("Visits"));
    EXPECT_EQ(m.index(0, amount).data().toString(), QStringLiteral("10,10"));
    EXPECT_EQ(m.index(5, amount).data().toString(), QStringLiteral("-12345,50"));
    EXPECT_EQ(m.index(0, hours).data().toString(), QStringLiteral("1,25"));
    EXPECT_EQ(m.index(5, hours).data().toString(), QStringLiteral("-0,50"));
    EXPECT_EQ(m.index(5, visits).data().toString(), QStringLiteral("12345"));
    EXPECT_EQ(m.footerText(amount), QStringLiteral("-12308,95"));
    EXPECT_EQ(m.footerText(hours), QStringLiteral("4,00"));
    // The values themselves are untouched.
    EXPECT_EQ(m.index(0, amount).data(Qt::EditRole).value<Currency>(), money("10.10"));
    m.setGroupColumns({m.columnOfField(QStringLiteral("Clinic"))});
    EXPECT_EQ(footerOf(m, findGroup(m, QStringLiteral("Clinic : North")), amount).data().toString(), QStringLiteral("30,30"));
    // gridLocalNumber turns dot-decimal number text into the default locale's form, so "-1.5"
    // becomes "-1,5" under German.
    EXPECT_EQ(gridLocalNumber(QStringLiteral("-1.5")), QStringLiteral("-1,5"));
    // The footer text follows the new default locale without any change to the model, so it is
    // formatted when it is read.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(m.footerText(amount), QStringLiteral("-12308.95"));
}

TEST(GridModel, PercentagesAreNeverTotalled)
{
    // There are two rate columns, one Float and one Money, both with Percent in their names.
    // Neither is summed in the grand or group footers, while SaleCost totals 10 + 2.5 = 12.50.
    auto t = std::make_shared<TMemTable>();
    t->setColumns({{QStringLiteral("ID"), FieldKind::LargeInt},
                   {QStringLiteral("SaleCost"), FieldKind::Money},
                   {QStringLiteral("TaxPercent"), FieldKind::Float},
                   {QStringLiteral("DiscountPercent"), FieldKind::Money}});
    t->appendRow({qint64(1), money("10").toVariant(), 20.0, money("5").toVariant()});
    t->appendRow({qint64(2), money("2.5").toVariant(), 20.0, money("5").toVariant()});
    TGridModel m;
    m.setTable(t);
    EXPECT_EQ(m.footerText(m.columnOfField(QStringLiteral("SaleCost"))), QStringLiteral("12.50"));
    for (const char *rate : {"TaxPercent", "DiscountPercent"}) {
        const int c = m.columnOfField(QString::fromLatin1(rate));
        EXPECT_FALSE(m.footerValue(c).isValid()) << rate;
        // Both rows share TaxPercent 20, so grouping by it gives a single group at row 0, whose
        // footer is checked.
        m.setGroupColumns({m.columnOfField(QStringLiteral("TaxPercent"))});
        EXPECT_FALSE(footerOf(m, m.index(0, 0), c).data().isValid()) << rate;
        // Clearing the grouping restores the flat model before the next column's pass, so
        // footerValue is read ungrouped again.
        m.setGroupColumns({});
    }
}

TEST(GridModel, RemovedAndChangedRowsKeepTheTreeAndTotalsRight)
{
    TGridModel m;
    Tester tester(&m, Tester::FailureReportingMode::Fatal);
    const auto table = sample();
    m.setTable(table);
    const int clinic = m.columnOfField(QStringLiteral("Clinic"));
    const int amount = m.columnOfField(QStringLiteral("Amount"));
    m.setGroupColumns({clinic});
    // Start: NULL group (Zed 5), North (smith 1, Smith 3), South (Adams 2, brown 4), with names
    // ascending inside each group.
    m.setSortKeys({{m.columnOfField(QStringLiteral("Name")), Qt::AscendingOrder}});
    QSortFilterProxyModel follower;
    follower.setSourceModel(&m);
    // Walking the proxy once before any change makes it map every row, so it must then follow each
    // later change through the model's signals.
    treeText(follower);
    QPersistentModelIndex zed(m.indexOfID(5));
    QPersistentModelIndex brown(m.indexOfID(4));

    // The only row of a group goes, and the group with it; later table rows shift.
    EXPECT_TRUE(m.removeRowByID(1));
    // Removing the same ID a second time returns false because the ID is no longer in the table.
    EXPECT_FALSE(m.removeRowByID(1));
    EXPECT_TRUE(m.removeRowByID(3));
    EXPECT_FALSE(findGroup(m, QStringLiteral("Clinic : North")).isValid());
    // The table itself loses the rows: IDs 2, 4 and 5 remain, and ID 2 is now at table row 0.
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(m.idOf(zed), 5);
    EXPECT_EQ(m.idOf(brown), 4);
    // 5.25 + 0.0001 + 1 = 6.2501, shown as 6.25.
    EXPECT_EQ(m.footerText(amount), QStringLiteral("6.25"));
    EXPECT_EQ(m.rowOfID(2), 0);
    expectConsistent(m, follower);

    TMemTable change;
    // The change table's columns come in another order than the grid's and include NotShown, which
    // the grid lacks. The updated Amount still lands in the Amount column.
    change.setColumns({{QStringLiteral("Amount"), FieldKind::Money},
                       {QStringLiteral("ID"), FieldKind::LargeInt},
                       {QStringLiteral("Clinic"), FieldKind::String},
                       {QStringLiteral("NotShown"), FieldKind::String}});

    // Nothing that places the row changes: it stays where it was, totals follow.
    change.appendRow({money("7.75").toVariant(), qint64(4), QStringLiteral("South"), QStringLiteral("x")});
    // Row 0 updates ID 4. The clinic "South" matches brown's "south" without regard to case and
    // the name is unchanged, so brown keeps its place; only the amount changes, from 0.0001 to
    // 7.75.
    m.updateOrAppendRow(change, 0);
    EXPECT_EQ(m.idOf(brown), 4);
    EXPECT_EQ(m.sourceRow(brown), 1);
    const QModelIndex south = findGroup(m, QStringLiteral("Clinic : South"));
    // South is now 5.25 + 7.75 = 13.00, and the grand total is 13.00 + Zed's 1 = 14.00.
    EXPECT_EQ(footerOf(m, south, amount).data().toString(), QStringLiteral("13.00"));
    EXPECT_EQ(m.footerText(amount), QStringLiteral("14.00"));
    expectConsistent(m, follower);

    // A new clinic: a new group appears in its place, holding the row.
    change.appendRow({money("2").toVariant(), qint64(5), QStringLiteral("East"), QVariant()});
    // Moving Zed from the NULL clinic to East empties the NULL group, which goes. The new East
    // group sorts before South, at top-level row 0.
    m.updateOrAppendRow(change, 1);
    const QModelIndex east = findGroup(m, QStringLiteral("Clinic : East (1)"));
    ASSERT_TRUE(east.isValid());
    EXPECT_EQ(east.row(), 0); // the NULL group left with its only row
    EXPECT_EQ(m.idOf(m.index(0, 0, east)), 5);
    EXPECT_EQ(m.rowCount(), 2);
    expectConsistent(m, follower);

    // An unknown ID is appended, sorted into its group.
    change.appendRow({money("1").toVariant(), qint64(9), QStringLiteral("South"), QVariant()});
    // ID 9 is not in the table, so it is appended as table row 3 carrying only the fields the
    // change has. Its NULL name sorts ahead of Adams within South.
    m.updateOrAppendRow(change, 2);
    EXPECT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->value(3, QStringLiteral("Name")), QVariant()); // fields the change lacks stay empty
    EXPECT_EQ(displayedIDs(m), (QVector<qint64>{5, 9, 2, 4})); // NULL name sorts first
    // South 5.25 + 7.75 + 1 = 14.00, plus East's 2, gives 16.00.
    EXPECT_EQ(m.footerText(amount), QStringLiteral("16.00"));
    expectConsistent(m, follower);
}

TEST(GridModel, FlatChangesAndNewTables)
{
    TGridModel m;
    Tester tester(&m, Tester::FailureReportingMode::Fatal);
    int hooked = 0;
    // The hook runs for each column the model has not seen before and may edit that column in
    // place. Here it hides LargeInt columns and upper-cases captions.
    m.setNewColumnHook([&](TGridColumn &col) {
        ++hooked;
        if (col.kind == FieldKind::LargeInt)
            col.visible = false;
        col.caption = col.field.toUpper();
    });
    m.setTable(sample());
    // sample() has six columns, so the hook runs six times.
    EXPECT_EQ(hooked, 6);
    EXPECT_FALSE(m.gridColumn(0).visible);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("NAME"));
    m.setColumnCaption(1, QStringLiteral("Person"));
    const int hours = m.columnOfField(QStringLiteral("Hours"));
    // Hours ascending gives 5 (0), 4 (0.25), 3 (0.5), 1 (1.25), 2 (2.5).
    m.setSortKeys({{hours, Qt::AscendingOrder}});
    QSortFilterProxyModel follower;
    follower.setSourceModel(&m);
    treeText(follower);

    TMemTable change;
    change.setColumns({{QStringLiteral("ID"), FieldKind::LargeInt}, {QStringLiteral("Hours"), FieldKind::Float}});
    change.appendRow({qint64(2), 0.1});
    // ID 2's hours become 0.1, which sorts it right after Zed's 0.
    m.updateOrAppendRow(change, 0); // moves from 4th to 2nd place
    EXPECT_EQ(displayedIDs(m), (QVector<qint64>{5, 2, 4, 3, 1}));
    EXPECT_TRUE(m.removeRowByID(5));
    EXPECT_EQ(displayedIDs(m), (QVector<qint64>{2, 4, 3, 1}));
    // The change table now has two rows. Only row 1 is applied: the new ID 8 with 9.5 hours, which
    // is appended and sorts last.
    change.appendRow({qint64(8), 9.5});
    m.updateOrAppendRow(change, 1);
    EXPECT_EQ(displayedIDs(m), (QVector<qint64>{2, 4, 3, 1, 8}));
    expectConsistent(m, follower);

    // A new result without Hours and with Extra: the old column hides, Extra is new,
    // the caption the frame gave stays, and sorting by the lost column ends.
    auto next = std::make_shared<TMemTable>();
    next->setColumns({{QStringLiteral("Extra"), FieldKind::String},
                      {QStringLiteral("id"), FieldKind::LargeInt},
                      {QStringLiteral("Name"), FieldKind::String}});
    next->appendRow({QStringLiteral("e"), qint64(7), QStringLiteral("N")});
    // Only Extra is new: "id" matches the existing ID column without regard to case, and Name
    // already exists. The hook therefore runs once more, bringing the count to 7.
    m.setTable(next);
    EXPECT_EQ(hooked, 7);
    EXPECT_EQ(m.gridColumn(1).caption, QStringLiteral("Person"));
    EXPECT_FALSE(m.gridColumn(hours).visible);
    // A column whose field the new table lacks keeps its place but is hidden with source -1, and
    // setColumnVisible cannot show it while it has no source.
    EXPECT_EQ(m.gridColumn(hours).source, -1);
    m.setColumnVisible(hours, true);
    EXPECT_FALSE(m.gridColumn(hours).visible);
    EXPECT_TRUE(m.sortKeys().isEmpty());
    EXPECT_EQ(m.index(0, 1).data().toString(), QStringLiteral("N"));
    EXPECT_EQ(m.index(0, m.columnOfField(QStringLiteral("Extra"))).data().toString(), QStringLiteral("e"));
    // Column 0 now reads the new table's "id" field, so idOf sees 7.
    EXPECT_EQ(m.idOf(m.index(0, 0)), 7);
    EXPECT_FALSE(m.footerValue(hours).isValid());
}

TEST(GridModel, FiltersLimitRowsCountsAndSums)
{
    TGridModel m;
    Tester tester(&m, Tester::FailureReportingMode::Fatal);
    m.setTable(sample());
    const int name = m.columnOfField(QStringLiteral("Name"));
    const int amount = m.columnOfField(QStringLiteral("Amount"));
    m.setGroupColumns({m.columnOfField(QStringLiteral("Clinic"))});
    // "MI" matches names that contain it, without regard to case: smith and Smith, both North.
    // Only the North group is left, and the total counts only 10.10 + 20.20.
    m.setColumnFilter(name, QStringLiteral("MI"));
    QSortFilterProxyModel follower;
    follower.setSourceModel(&m);
    treeText(follower);
    EXPECT_EQ(displayedIDs(m), (QVector<qint64>{1, 3}));
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.footerText(amount), QStringLiteral("30.30"));

    // Changed rows come into and go out of the filtered list.
    TMemTable change;
    // Adams (ID 2) becomes Mill and enters the filtered list. smith (ID 1) becomes Jones and
    // leaves it. ID 6 is appended to the table but hidden by the filter.
    change.setColumns({{QStringLiteral("ID"), FieldKind::LargeInt}, {QStringLiteral("Name"), FieldKind::String}});
    change.appendRow({qint64(2), QStringLiteral("Mill")});
    change.appendRow({qint64(1), QStringLiteral("Jones")});
    change.appendRow({qint64(6), QStringLiteral("Nobody")});
    for (int r = 0; r < change.rowCount(); ++r)
        m.updateOrAppendRow(change, r);
    // Groups keep their order: North (Smith, ID 3) then South (Mill, ID 2). The total is 20.20 +
    // 5.25 = 25.45.
    EXPECT_EQ(displayedIDs(m), (QVector<qint64>{3, 2}));
    EXPECT_EQ(m.table()->rowCount(), 6);
    EXPECT_EQ(m.footerText(amount), QStringLiteral("25.45"));
    expectConsistent(m, follower);

    // A removed row that the filter hid leaves the others' places alone.
    EXPECT_TRUE(m.removeRowByID(1));
    EXPECT_EQ(displayedIDs(m), (QVector<qint64>{3, 2}));
    expectConsistent(m, follower);

    // With filters cleared, all five remaining table rows show: IDs 2, 3, 4, 5 and 6.
    m.clearFilters();
    EXPECT_EQ(m.dataRowCount(), 5);
}
