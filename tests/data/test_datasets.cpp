/*
 * Tests the data-set helpers on small memory tables built by table(), whose rows are value lists
 * in column order. The tests cover copying one column into a string list with or without
 * duplicates, comparing two rows, and copying a row into a table whose columns come in another
 * order.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "data/datasets.h"

namespace {
TMemTable table(const QVector<FieldDef> &cols, const QList<TMemTable::Row> &rows)
{
    TMemTable t;
    t.setColumns(cols);
    for (const auto &r : rows)
        t.appendRow(r);
    return t;
}
const FieldDef kID{QStringLiteral("ID"), FieldKind::LargeInt};
const FieldDef kName{QStringLiteral("Name"), FieldKind::String};
const FieldDef kData{QStringLiteral("Data"), FieldKind::Blob};
} // namespace

TEST(DataSets, LoadToStringsSkipsDuplicatesUnlessAllowed)
{
    const TMemTable t = table({kID, kName}, {{1, QStringLiteral("Ann")}, {2, QStringLiteral("Bob")},
                                             {3, QStringLiteral("Ann")}});
    QStringList names{QStringLiteral("Bob")};
    // With duplicates refused, values already in the list count too: Bob was there beforehand, so
    // only the first Ann is added.
    LoadDataSetToStrings(t, names, 1, false);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Bob"), QStringLiteral("Ann")}));
    QStringList all;
    LoadDataSetToStrings(t, all, 1, true);
    EXPECT_EQ(all.size(), 3);
    try {
        // Index 2 is past the last column of a two-column table, so the call throws before
        // ADD_FAILURE is reached.
        LoadDataSetToStrings(t, all, 2, true);
        ADD_FAILURE();
    } catch (const EAmbrovexError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("uDBFuncs.LoadDataSetToStrings failed : Invalid FieldIndex specified"));
    }
}

TEST(DataSets, RowsCompareByKindAndTextButNotBlobsAndCopyByName)
{
    const TMemTable a = table({kID, kName, kData}, {{1, QStringLiteral("Ann"), QByteArray("x")}});
    const TMemTable sameButBlob = table({kID, kName, kData}, {{1, QStringLiteral("Ann"), QByteArray("y")}});
    const TMemTable otherText = table({kID, kName, kData}, {{1, QStringLiteral("Anne"), QByteArray("x")}});
    const TMemTable otherKinds = table({kID, {QStringLiteral("Name"), FieldKind::Memo}, kData},
                                       {{1, QStringLiteral("Ann"), QByteArray("x")}});
    const TMemTable fewer = table({kID, kName}, {{1, QStringLiteral("Ann")}});
    // Blob cells are not compared, so rows differing only in Data are equal; a String column
    // against a Memo one, or a missing column, makes rows differ.
    EXPECT_TRUE(RowsEqual(a, 0, sameButBlob, 0));
    EXPECT_FALSE(RowsEqual(a, 0, otherText, 0));
    EXPECT_FALSE(RowsEqual(a, 0, otherKinds, 0));
    EXPECT_FALSE(RowsEqual(a, 0, fewer, 0));

    TMemTable target = table({kName, {QStringLiteral("Extra"), FieldKind::String}, kID},
                             {{QStringLiteral("old"), QStringLiteral("kept"), 9}});
    // Columns match by name, whatever their position: Name and ID land in target columns 0 and 2,
    // Extra has no source and keeps its value, and the source's Data has no target.
    CopyRowByName(a, 0, target, 0);
    EXPECT_EQ(target.value(0, 0).toString(), QStringLiteral("Ann"));
    EXPECT_EQ(target.value(0, 1).toString(), QStringLiteral("kept"));
    EXPECT_EQ(target.value(0, 2).toLongLong(), 1);
}
