/*
 * Checks the in-memory row filter. Each case filters a four-row table with one expression and
 * compares the surviving IDs, in order, with the expected list. Malformed expressions must throw
 * as soon as the filter is constructed, with a fixed message prefix. Each expectation streams its
 * filter text into the failure output, so a failing case names its expression.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "data/memfilter.h"

namespace {

// ID, Name, Deleted (NULL in the last row), IsPractitioner stored as 0/1, ClassRef.
TMemTable sample()
{
    TMemTable t;
    t.setColumns({{QStringLiteral("ID"), FieldKind::LargeInt},
                  {QStringLiteral("Name"), FieldKind::String},
                  {QStringLiteral("Deleted"), FieldKind::Boolean},
                  {QStringLiteral("IsPractitioner"), FieldKind::Integer},
                  {QStringLiteral("ClassRef"), FieldKind::String}});
    // Row 0 has ID 0, which lets "ID>0" and "ID > -1" set it apart. Row 3 holds a NULL Deleted,
    // which lets comparisons with TRUE and with NULL be told apart.
    t.appendRow({qint64(0), QStringLiteral("<None>"), false, qint64(0), QStringLiteral("TPatient")});
    t.appendRow({qint64(1), QStringLiteral("North"), false, qint64(1), QStringLiteral("TInvoice")});
    t.appendRow({qint64(2), QStringLiteral("O'Brien St"), true, qint64(1), QStringLiteral("TPatient")});
    t.appendRow({qint64(3), QStringLiteral("south"), QVariant(), qint64(0), QStringLiteral("TInvoice")});
    return t;
}

// Reads column 0 of every row, so the list gives the surviving IDs in table order, and the
// expectations depend on that order.
QList<qint64> ids(const TMemTable &t)
{
    QList<qint64> out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, 0).toLongLong();
    return out;
}

} // namespace

TEST(MemFilter, ExpressionsKeepTheRightRows)
{
    // The case "NOT (ID=1 OR ID=3) AND ID>0" expects {2}. NOT must therefore apply only to the
    // parenthesised group, with AND applied after it.
    const struct {
        const char *filter;
        QList<qint64> kept;
    } cases[] = {
        {"", {0, 1, 2, 3}},
        {"ID>0", {1, 2, 3}},
        {"id >= 2", {2, 3}},
        {"ID<>1", {0, 2, 3}},
        {"(ID>0) AND (Deleted<>TRUE)", {1, 3}},        // NULL Deleted counts as not deleted
        {"Deleted=TRUE", {2}},
        {"Deleted = NULL", {3}},
        {"(IsPractitioner=TRUE)", {1, 2}},              // 0/1 column against TRUE
        {"(IsPractitioner=TRUE) AND (ID<2)", {1}},
        {"ClassRef='TPatient'", {0, 2}},
        {"ClassRef='tinvoice'", {1, 3}},                // texts without regard to case
        {"Name='O''Brien St'", {2}},                     // doubled quote
        {"Name>'m'", {1, 2, 3}},
        {"ID=1 OR ID=3", {1, 3}},
        {"NOT (ID=1 OR ID=3) AND ID>0", {2}},
        {"ID<1.5", {0, 1}},
        {"ID > -1", {0, 1, 2, 3}},
    };
    const TMemTable t = sample();
    for (const auto &c : cases)
        EXPECT_EQ(ids(FilteredCopy(t, QString::fromLatin1(c.filter))), c.kept) << c.filter;
}

TEST(MemFilter, BadExpressionsAreRefusedWithTheReason)
{
    // Each text breaks in one place: a missing operand, a missing operator, an unbalanced
    // parenthesis on either side, an unclosed quote, a trailing or leading AND, or an unknown
    // operator sign.
    const char *bad[] = {"ID>", "ID 0", "(ID>0", "ID>0)", "Name='open", "ID>0 AND", "ID # 1", "AND ID=1"};
    for (const char *text : bad) {
        try {
            TMemFilter f{QString::fromLatin1(text)};
            ADD_FAILURE() << "accepted: " << text;
        } catch (const EAmbrovexError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("TMemFilter.Create failed : "))) << e.message().toStdString();
        }
    }
    // A field the table lacks is found out when the filter is applied.
    EXPECT_THROW(FilteredCopy(sample(), QStringLiteral("Colour='red'")), EAmbrovexError);
}
