#include "data/currency.h"
#include "data/memtable.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

const QVector<FieldDef> kColumns = {
    {QStringLiteral("ID"), FieldKind::LargeInt},   {QStringLiteral("Name"), FieldKind::String},
    {QStringLiteral("Active"), FieldKind::Boolean}, {QStringLiteral("Balance"), FieldKind::Money},
    {QStringLiteral("Rate"), FieldKind::Float},     {QStringLiteral("DOB"), FieldKind::Date},
    {QStringLiteral("Starts"), FieldKind::Time},    {QStringLiteral("Stamp"), FieldKind::DateTime},
    {QStringLiteral("Notes"), FieldKind::Memo},     {QStringLiteral("Extra"), FieldKind::Unknown},
};

// A row's values, different for every row, with NULLs and edge values sprinkled in.
TMemTable::Row rowFor(int i)
{
    return {
        qint64(i) * 1000003,
        i % 7 == 0 ? QVariant() : QVariant(QStringLiteral("Name %1 Ærø").arg(i)),
        i % 2 == 0,
        Currency::fromRaw(qint64(i) * 12345 - 50000).toVariant(),
        i % 5 == 0 ? QVariant() : QVariant(i / 3.0),
        QDate(1950, 1, 1).addDays(i),
        QTime::fromMSecsSinceStartOfDay((i * 60001) % 86400000),
        QDateTime(QDate(2024, 3, 1), QTime(9, 0)).addSecs(i),
        i % 3 == 0 ? QVariant(QString()) : QVariant(QStringLiteral("")),
        i % 4 == 0 ? QVariant(qint64(i)) : QVariant(QStringLiteral("x%1").arg(i)),
    };
}

void expectRow(const TMemTable &t, int r, const TMemTable::Row &want)
{
    for (int c = 0; c < t.columnCount(); ++c) {
        const QVariant got = t.value(r, c);
        ASSERT_EQ(got.metaType(), want[c].metaType()) << "row " << r << " column " << c;
        ASSERT_EQ(got, want[c]) << "row " << r << " column " << c;
        ASSERT_EQ(t.isNull(r, c), want[c].isNull()) << "row " << r << " column " << c;
        if (want[c].metaType().id() == QMetaType::QString) {
            ASSERT_EQ(got.toString().isNull(), want[c].toString().isNull()) << "row " << r << " column " << c;
        }
    }
}

// Values come back exactly as they went in (type, NULL, null text against empty text),
// across several chunks of rows, and after removing rows at both ends and in between.
TEST(MemTable, ValuesComeBackExactlyAcrossChunksAndRemovals)
{
    TMemTable t;
    t.setColumns(kColumns);
    QVector<int> ids;
    for (int i = 0; i < 8192; ++i) { // two whole chunks: no blank row left at the end
        t.appendRow(rowFor(i));
        ids << i;
    }
    for (int r : {8191, 0, 4096, 4095, 5000})
        t.removeRow(r), ids.removeAt(r);
    ASSERT_EQ(t.rowCount(), ids.size());
    for (int r = 0; r < t.rowCount(); ++r)
        expectRow(t, r, rowFor(ids[r]));

    // The rows freed at the end are blank again when reused.
    t.appendNullRow();
    for (int c = 0; c < t.columnCount(); ++c)
        EXPECT_TRUE(t.isNull(t.rowCount() - 1, c)) << c;

    // Copies are deep.
    TMemTable copy = t;
    copy.setValue(0, 1, QStringLiteral("Changed"));
    EXPECT_EQ(t.value(0, 1), rowFor(ids[0])[1]);
    EXPECT_EQ(copy.value(0, 1), QVariant(QStringLiteral("Changed")));
}

// A value that does not fit the column's kind is kept as given, and so is every value
// the column held before.
TEST(MemTable, AValueOfAnotherTypeKeepsTheColumnsEarlierValues)
{
    struct Case {
        int column;
        QVariant odd;
    };
    const Case cases[] = {
        {0, QVariant(int(5))},                   // an int, not a 64-bit number
        {0, QVariant(QStringLiteral("12"))},     // a text in a number column
        {1, QVariant(qint64(42))},               // a number in a text column (SQLite gives these)
        {2, QVariant(qint64(1))},                // a number in a yes/no column
        {3, QVariant(2.5)},                      // a double in a money column
        {4, QVariant(qint64(3))},                // a whole number in a float column
        {5, QVariant(QDate())},                  // an invalid date
        {6, QVariant(QTime())},                  // an invalid time
    };
    for (const Case &k : cases) {
        TMemTable t;
        t.setColumns(kColumns);
        for (int i = 0; i < 300; ++i)
            t.appendRow(rowFor(i));
        t.setValue(150, k.column, k.odd);
        EXPECT_EQ(t.value(150, k.column).metaType(), k.odd.metaType()) << k.column;
        EXPECT_EQ(t.value(150, k.column), k.odd) << k.column;
        for (int r : {0, 149, 151, 299})
            EXPECT_EQ(t.value(r, k.column), rowFor(r)[k.column]) << "column " << k.column << " row " << r;
        // Later rows still take typed values.
        t.appendRow(rowFor(300));
        EXPECT_EQ(t.value(300, k.column), rowFor(300)[k.column]) << k.column;
    }
}

TEST(MemTable, LongTextsAndManyBlocksReadBack)
{
    TMemTable t;
    t.setColumns({{QStringLiteral("Notes"), FieldKind::Memo}});
    const QString huge(200000, QLatin1Char('q'));
    QStringList want;
    for (int i = 0; i < 3000; ++i) {
        // Texts of 100 bytes fill blocks unevenly; a very long one now and then gets its own.
        const QString text = i % 1000 == 500 ? huge + QString::number(i) : QString(100, QChar(u'a' + i % 26));
        const QByteArray u = text.toUtf8();
        t.putUtf8(t.appendNullRow(), 0, u.constData(), u.size());
        want << text;
    }
    for (int r = 0; r < t.rowCount(); ++r)
        ASSERT_EQ(t.value(r, 0).toString(), want[r]) << r;
    EXPECT_EQ(t.locate(QStringLiteral("notes"), huge + QStringLiteral("1500")), 1500);
}

TEST(MemTable, LocateComparesTextsWithoutRegardToCase)
{
    TMemTable t;
    t.setColumns(kColumns);
    for (int i = 0; i < 20; ++i)
        t.appendRow(rowFor(i));
    EXPECT_EQ(t.locate(QStringLiteral("NAME"), QStringLiteral("name 8 ærø")), 8);
    EXPECT_EQ(t.locate(QStringLiteral("Name"), QStringLiteral("")), 0); // a NULL reads as empty text
    EXPECT_EQ(t.locate(QStringLiteral("Name"), QStringLiteral("nobody")), -1);
    EXPECT_EQ(t.locate(QStringLiteral("ID"), QVariant(qint64(5) * 1000003)), 5);
    EXPECT_THROW(t.locate(QStringLiteral("Missing"), 1), EAmbrovexError);
}

TEST(MemTable, AppendRowOfCopiesBetweenTablesOfTheSameColumns)
{
    TMemTable a, b;
    a.setColumns(kColumns);
    b.setColumns(kColumns);
    for (int i = 0; i < 50; ++i)
        a.appendRow(rowFor(i));
    a.setValue(10, 0, QVariant(QStringLiteral("odd"))); // one side's column holds QVariants
    for (int r = 49; r >= 0; --r)
        b.appendRowOf(a, r);
    for (int r = 0; r < 50; ++r)
        expectRow(b, r, a.row(49 - r));
}

} // namespace
