/*
 * Checks that a long rich-text note painted by PaintRichTextOnPage breaks across pages, with the
 * title, user and page footer on each page. It also checks that every line of the note lands on
 * exactly one page, in order. The page count is read from what the recorder saw rather than asked
 * for beforehand.
 */
#include <gtest/gtest.h>

#include "lists/ui/printpage.h"
#include "lists/ui/richtextprint.h"
#include "support/textrecorder.h"

#include <QPainter>
#include <QTextDocument>

TEST(RichTextPrint, ALongNoteRunsOverPagesWithTheFrameOnEachAndEveryLineOnce)
{
    QTextDocument note;
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("<p>Line%1 of the note</p>").arg(i);
    note.setHtml(lines.join(QString()));

    const QDateTime printed(QDate(2026, 3, 4), QTime(17, 5, 9));
    TPrintPage page(TPrintPageSetup::defaults(), QStringLiteral("Note"), {QStringLiteral("Dr Nell Brown"), printed});
    RecordingSheet sheet;
    QPainter p(&sheet);
    page.layOut(p, QRectF(0, 0, sheet.width(), sheet.height()));
    PaintRichTextOnPage(note, p, page, [&] { sheet.newPage(); });
    p.end();

    const int pages = int(sheet.recorder.pages.size());
    ASSERT_GT(pages, 1);
    QStringList seen;
    for (int n = 1; n <= pages; ++n) {
        const QStringList &texts = sheet.recorder.pages[n - 1];
        EXPECT_TRUE(texts.contains(QStringLiteral("Note"))) << "page " << n;
        EXPECT_TRUE(texts.contains(QStringLiteral("Dr Nell Brown"))) << "page " << n;
        EXPECT_TRUE(texts.contains(QStringLiteral("Page %1 of %2").arg(n).arg(pages))) << "page " << n;
        // Only the first word of each recorded text is kept, so "Line12 of the note" becomes
        // "Line12". A line split or repeated at a break would show up as a missing or doubled
        // entry.
        for (const QString &t : texts)
            if (t.startsWith(QLatin1String("Line")))
                seen << t.section(QLatin1Char(' '), 0, 0);
    }
    QStringList expected;
    for (int i = 1; i <= 150; ++i)
        expected << QStringLiteral("Line%1").arg(i);
    EXPECT_EQ(seen, expected) << "every line once, in order, none lost at a page break";
}
