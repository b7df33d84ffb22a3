/*
 * Checks that CellReuse decodes timestamp text exactly as IsoText does. It also checks that a
 * query read whole into a memory table yields the same values, NULL and empty text included, as
 * reading it value by value. The database test writes 700 rows with repeated and varied town, note
 * and stamp values, compares both readings cell by cell, then checks sample rows against what was
 * written.
 */
#include "support/dbfixture.h"

#include "data/cellreuse.h"
#include "data/memtable.h"

#include "data/currency.h"

#include <QStringList>

namespace {

TEST(CellReuse, TimeStampsMatchDirectDecoding)
{
    // Equal texts follow each other and are then followed by different ones, so nothing kept from
    // a previous call may leak into the next result; the list also holds a date without a time,
    // fractional seconds, empty text and a leap day.
    const char *stamps[] = {"2023-03-29 09:35:00", "2023-03-29 09:35:00", "2023-03-29 09:36:00",
                            "2023-03-29",          "2023-03-29 09:36:00", "2023-03-29 09:36:00.250",
                            "",                    "2023-03-29 09:36:00", "2024-02-29 23:59:59"};
    CellReuse reuse;
    for (const char *s : stamps) {
        const int len = int(qstrlen(s));
        EXPECT_EQ(reuse.dateTime(s, len), IsoText::dateTime(s, len)) << s;
    }
}

class CellReuseDb : public DbFixture {};

// Whole rows read into a memory table equal the same rows read value by value.
TEST_P(CellReuseDb, MemoryTableEqualsValueByValueReading)
{
    db().ExecSQL(QStringLiteral("CREATE TABLE Thing (ID INTEGER NOT NULL PRIMARY KEY, Town VARCHAR(40), "
                                "Notes VARCHAR(100), Stamp TIMESTAMP)"));
    // Town cycles by i % 4: remainders 1 and 0 get names, 2 gets NULL and 3 gets empty text, so
    // IDs 2 and 698 hold NULL and IDs 3 and 699 hold empty text.
    const QStringList towns = {QStringLiteral("Ashford"), QStringLiteral("Bexley"), QString(), QStringLiteral("")};
    db().BeginTrans();
    for (int i = 1; i <= 700; ++i) {
        const QString town = towns[i % towns.size()];
        db().ExecSQL(QStringLiteral("INSERT INTO Thing (ID, Town, Notes, Stamp) VALUES (%1, %2, '%3', '%4')")
                         .arg(i)
                         .arg(town.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + town + QLatin1Char('\''))
                         .arg(i % 7 == 0 ? QStringLiteral("note %1").arg(i) : QStringLiteral("same"))
                         .arg(i % 3 == 0 ? QStringLiteral("2024-05-06 07:08:09") : QStringLiteral("2024-05-06 %1:00:00")
                                                                                     .arg(i % 24, 2, 10, QLatin1Char('0'))));
    }
    db().CommitTrans();

    const QString sql = QStringLiteral("SELECT ID, Town, Notes, Stamp FROM Thing ORDER BY ID");
    auto table = db().QueryToMemTable(sql);
    auto r = db().OpenQuery(sql);
    int row = 0;
    while (r->next()) {
        ASSERT_LT(row, table->rowCount());
        for (int c = 0; c < 4; ++c) {
            const QVariant direct = r->value(c);
            EXPECT_EQ(table->value(row, c), direct) << "row " << row << " column " << c;
            // QVariant equality treats a null and an empty string as equal, so nullness is
            // compared separately.
            EXPECT_EQ(table->value(row, c).isNull(), direct.isNull()) << "row " << row << " column " << c;
        }
        ++row;
    }
    EXPECT_EQ(row, 700);
    EXPECT_EQ(table->rowCount(), 700);

    // Both readings above share the decoding, so NULL and the empty text are also checked
    // against what was stored, in the first rows and in the later ones.
    for (int id : {2, 3, 698, 699}) {
        const QVariant town = table->value(id - 1, 1);
        if (towns[id % towns.size()].isNull()) {
            EXPECT_TRUE(town.isNull()) << "ID " << id;
        } else {
            EXPECT_FALSE(town.isNull()) << "ID " << id;
            EXPECT_TRUE(town.toString().isEmpty()) << "ID " << id;
        }
    }
}

INSTANTIATE_DB_TEST(CellReuseDb);

} // namespace
