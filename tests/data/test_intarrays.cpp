/*
 * Checks the integer array containers: inserting at the front, in the middle or past the count,
 * searching, deleting and clearing a 32-bit array, the range error and its message when an index
 * falls outside 0..Count-1, and the comma- or custom-separated text form of a 64-bit array,
 * including how a bad element is reported.
 */
#include <gtest/gtest.h>

#include "data/intarrays.h"

TEST(IntegerArray, InsertDeleteAndLookup)
{
    TIntegerArray a(2);
    a.Add(10);
    a.Add(20);
    a.Insert(0, 5);   // front
    a.Insert(99, 30); // beyond the count: appended
    // After the earlier inserts the array is 5,10,20,30, so index 2 places 15 between 10 and 20.
    a.Insert(2, 15);
    EXPECT_EQ(a.values(), (QVector<qint32>{5, 10, 15, 20, 30}));
    EXPECT_EQ(a.IndexOf(20), 3);
    EXPECT_EQ(a.IndexOf(7), -1);
    a.Delete(0);
    EXPECT_EQ(a.Get(0), 10);
    EXPECT_EQ(a.Count(), 4);
    a.Clear();
    EXPECT_TRUE(a.IsEmpty());
}

TEST(IntegerArray, AccessBeyondTheCountRaisesTheRangeError)
{
    TIntegerArray a;
    a.Add(1);
    a.Add(2);
    try {
        a.Get(2);
        FAIL() << "no error";
    } catch (const ERangeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Element 2 was accessed, 0..1 is valid range"));
    }
    EXPECT_THROW(a.Delete(5), ERangeError);
    EXPECT_THROW(a.Get(-1), ERangeError);
    TIntegerArray empty;
    try {
        empty.Delete(0);
        FAIL() << "no error";
    } catch (const ERangeError &e) {
        // An empty array reports its valid range as 0..-1, since Count-1 is -1 when Count is zero.
        EXPECT_EQ(e.message(), QStringLiteral("Element 0 was accessed, 0..-1 is valid range"));
    }
}

TEST(Int64Array, TextFormRoundTrips)
{
    TInt64Array a;
    EXPECT_EQ(a.ToString(), QString());
    a.Add(1000000000000000001LL);
    a.Add(-1);
    a.Add(0);
    EXPECT_EQ(a.ToString(), QStringLiteral("1000000000000000001,-1,0"));
    EXPECT_EQ(a.ToString(QLatin1Char(';')), QStringLiteral("1000000000000000001;-1;0"));

    TInt64Array b;
    b.Add(42);
    // FromString replaces the earlier 42 rather than appending to it.
    b.FromString(QStringLiteral("7;8;9"), QLatin1Char(';'));
    EXPECT_EQ(b.values(), (QVector<qint64>{7, 8, 9}));
    b.FromString(QString());
    EXPECT_TRUE(b.IsEmpty());
}

TEST(Int64Array, FromStringWithALetterNamesTheWholeText)
{
    TInt64Array a;
    try {
        a.FromString(QStringLiteral("12,x,14"));
        FAIL() << "no error";
    } catch (const EAmbrovexError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TInt64Array.FromString failed : 12,x,14"));
    }
}
