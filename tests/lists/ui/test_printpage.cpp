/*
 * Checks the frame that grid printing puts around each page: a title and three footers on every
 * page, a page setup stored per report in preferences, and PDF output sized to that setup's paper.
 * Each test draws through a QPainter on a RecordingSheet, whose recorder keeps the texts drawn on
 * each page, so the checks compare drawn strings page by page. layOut is always called with the
 * full sheet rectangle before pages are counted or any frame is drawn.
 */
#include <gtest/gtest.h>

#include "base/dateformats.h"
#include "base/prefs.h"
#include "lists/ui/gridprint.h"
#include "lists/ui/printpage.h"
#include "support/textrecorder.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Builds an in-memory table of count rows, with IDs from 1 to count and Names of the form "Row N".
// The page test later matches these Names with a regex to count the data rows.
std::shared_ptr<TMemTable> rows(int count)
{
    auto t = std::make_shared<TMemTable>();
    t->setColumns({{QStringLiteral("ID"), FieldKind::LargeInt}, {QStringLiteral("Name"), FieldKind::String}});
    for (int i = 1; i <= count; ++i)
        t->appendRow({qint64(i), QStringLiteral("Row %1").arg(i)});
    return t;
}

// Shows both columns at fixed widths and lists every row index in order. out.table is the raw
// pointer from get(), so the shared_ptr passed in must outlive the returned output.
TGridOutput outputOf(const std::shared_ptr<TMemTable> &table)
{
    TGridOutput out;
    out.table = table.get();
    out.captions = {QStringLiteral("ID"), QStringLiteral("Name")};
    out.fields = {0, 1};
    out.kinds = {FieldKind::LargeInt, FieldKind::String};
    out.widths = {60, 200};
    for (int r = 0; r < table->rowCount(); ++r)
        out.rows << r;
    return out;
}

} // namespace

TEST(PrintPage, EveryPageHasTheTitleAndTheThreeFooters)
{
    // 250 rows need more than one page, which the ASSERT_GT below requires before the per-page
    // checks mean anything.
    const auto table = rows(250);
    const TGridOutput out = outputOf(table);
    const QDateTime printed(QDate(2026, 3, 4), QTime(17, 5, 9));
    TPrintPage page(TPrintPageSetup::defaults(), QStringLiteral("Patient Grid"), {QStringLiteral("Dr Nell Brown"), printed});
    RecordingSheet sheet;
    QPainter p(&sheet);
    page.layOut(p, QRectF(0, 0, sheet.width(), sheet.height()));
    // The count is taken before painting and must equal the pages the recorder sees. The newPage
    // callback is what turns paint's page breaks into recorder pages.
    const int pages = GridPrint::pageCount(out, p, page);
    GridPrint::paint(out, p, page, [&] { sheet.newPage(); });
    p.end();

    ASSERT_GT(pages, 1);
    ASSERT_EQ(sheet.recorder.pages.size(), pages);
    // The expected date text comes from the same DateFormats call, so the check does not depend on
    // the locale's format.
    const QString when = DateFormats::formatDateTime(printed);
    int rowsSeen = 0;
    for (int n = 1; n <= pages; ++n) {
        const QStringList &texts = sheet.recorder.pages[n - 1];
        SCOPED_TRACE(n);
        EXPECT_TRUE(texts.contains(QStringLiteral("Patient Grid")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Dr Nell Brown")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Page %1 of %2").arg(n).arg(pages)));
        EXPECT_TRUE(texts.contains(when)) << when.toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Name"))); // the captions on every page
        // Data rows are counted by their Name text, and the anchors keep captions and footers from
        // matching. The sum over all pages must be 250, so no row is lost or repeated at a break.
        rowsSeen += int(texts.filter(QRegularExpression(QStringLiteral("^Row \\d+$"))).size());
    }
    EXPECT_EQ(rowsSeen, 250);

    // Footers are free texts around their fields; an empty one draws nothing.
    TPrintPageSetup own = TPrintPageSetup::defaults();
    // A footer is free text joined with a field. fill with page 2 of 5 replaces the user field
    // with the user name, and the default centre footer yields the page text.
    own.footerLeft = QStringLiteral("Printed by ") + PrintFields::UserName;
    own.footerRight.clear();
    TPrintPage custom(own, QStringLiteral("T"), {QStringLiteral("Sam"), printed});
    EXPECT_EQ(custom.fill(own.footerLeft, 2, 5), QStringLiteral("Printed by Sam"));
    EXPECT_EQ(custom.fill(own.footerCentre, 2, 5), QStringLiteral("Page 2 of 5"));
    RecordingSheet other;
    QPainter q(&other);
    custom.layOut(q, QRectF(0, 0, other.width(), other.height()));
    // Drawing page 1 of 1 records only the title and the left and centre footers. The cleared
    // right footer adds no text at all, not even an empty string.
    custom.drawFrame(q, 1, 1);
    q.end();
    EXPECT_EQ(other.recorder.pages.value(0), (QStringList{QStringLiteral("T"), QStringLiteral("Printed by Sam"),
                                                          QStringLiteral("Page 1 of 1")}));
}

TEST(PrintPage, EachReportKeepsItsOwnSetup)
{
    QTemporaryDir dir;
    // Preferences live in a temporary directory, so no setup has been saved yet and everything is
    // removed after the test.
    TPrefs prefs(dir.path(), dir.path() + QStringLiteral("/test.ini"));
    const TPrintPageSetup defaults = TPrintPageSetup::defaults();
    EXPECT_EQ(defaults.paper, QPageSize::A4);
    EXPECT_EQ(defaults.orientation, QPageLayout::Portrait);
    // A report with nothing saved loads the defaults.
    EXPECT_EQ(TPrintPageSetup::Load(&prefs, QStringLiteral("Patient Grid")), defaults);

    TPrintPageSetup wide = defaults;
    wide.orientation = QPageLayout::Landscape;
    wide.paper = QPageSize::Letter;
    wide.margins = QMarginsF(5, 6, 7, 8);
    wide.headerFont.setPointSizeF(20);
    wide.footerCentre = QStringLiteral("Confidential");
    // Saving under one report name leaves another name at the defaults, so setups are kept per
    // report.
    wide.Save(&prefs, QStringLiteral("Invoice Grid"));
    EXPECT_EQ(TPrintPageSetup::Load(&prefs, QStringLiteral("Invoice Grid")), wide);
    EXPECT_EQ(TPrintPageSetup::Load(&prefs, QStringLiteral("Patient Grid")), defaults);

    // Whatever else the entry holds gives the defaults.
    for (const char *bad : {"not json", "{}", "{\"paper\":\"A4\",\"margins\":[1,2,3]}",
                            "{\"paper\":\"Nonsense\",\"margins\":[1,2,3,4],\"headerFont\":\"x\",\"footers\":[\"\",\"\",\"\"]}"}) {
        // Each malformed entry must give the whole default setup, not a partial one. The entries
        // are not JSON, an empty object, three margins, and an unknown paper with a bad font.
        prefs.WriteString(QStringLiteral("PrintPage"), QStringLiteral("Invoice Grid"), true, QString::fromLatin1(bad));
        EXPECT_EQ(TPrintPageSetup::Load(&prefs, QStringLiteral("Invoice Grid")), defaults) << bad;
    }
}

TEST(PrintPage, PdfIsOnTheReportsPaper)
{
    QTemporaryDir dir;
    const auto table = rows(3);
    const QString file = dir.filePath(QStringLiteral("grid.pdf"));
    // Reads the written PDF as Latin-1 text and takes the width and height from the first
    // MediaBox. An unreadable file or a missing box gives an empty size, which fails the
    // EXPECT_NEAR checks.
    auto mediaBox = [&] {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return QSizeF();
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([\\d.]+) ([\\d.]+)\\]"))
                                              .match(QString::fromLatin1(f.readAll()));
        return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
    };
    // Without a setup argument the PDF comes out A4 portrait, about 595.3 by 841.9 PDF points.
    GridPrint::toPdf(outputOf(table), QStringLiteral("Grid"), file);
    const QSizeF a4 = mediaBox();
    EXPECT_NEAR(a4.width(), 595.3, 1.0);
    EXPECT_NEAR(a4.height(), 841.9, 1.0);

    TPrintPageSetup landscape = TPrintPageSetup::defaults();
    landscape.orientation = QPageLayout::Landscape;
    // Landscape swaps the MediaBox sides, which shows the setup's orientation reaches the PDF page
    // size.
    GridPrint::toPdf(outputOf(table), QStringLiteral("Grid"), file, landscape);
    const QSizeF turned = mediaBox();
    EXPECT_NEAR(turned.width(), 841.9, 1.0);
    EXPECT_NEAR(turned.height(), 595.3, 1.0);
}
