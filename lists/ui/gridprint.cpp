/*
 * Lays out grid output (captions, cell texts, column kinds and screen widths) as a table on print
 * pages and sends it to a printer, the preview window or a PDF file. layoutFor derives column
 * edges, row height, rows per page and page count from the laid-out page body and its font.
 * pageCount and paint each recompute that layout, so they agree only when given the same painter
 * device and page. render starts a painter on the printer and lays out the page on its printable
 * area before painting. toPdf renders into a temporary file beside the target and moves it into
 * place.
 */
#include "lists/ui/gridprint.h"
#include "shell/ui/guarded.h"

#include "base/exceptions.h"
#include "lists/ui/gridmodel.h"
#include "shell/ui/globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>

#include <algorithm>

namespace {

// Positions and widths are in the painter device's units, one entry per caption column.
struct PageLayout {
    QVector<double> x;      // left edge of each column
    QVector<double> widths; // width of each column
    double rowHeight = 0;
    int rowsPerPage = 1;
    int pages = 1;
};

QFont boldOf(const QFont &font)
{
    QFont bold = font;
    bold.setBold(true);
    return bold;
}

// Fits the on-screen column widths to the body of the page: narrower pages shrink
// every column by the same factor, so the list keeps its proportions.
PageLayout layoutFor(const TGridOutput &out, QPainter &p, const TPrintPage &page)
{
    PageLayout l;
    const QRectF body = page.body();
    const QFontMetricsF fm(page.bodyFont(), p.device());
    const QFontMetricsF bold(boldOf(page.bodyFont()), p.device());
    l.rowHeight = fm.height() * 1.3;

    // Screen widths are taken as 96-dpi pixels; a 1200-dpi device scales a 100-pixel column to
    // 1250 units.
    const double dpiScale = p.device()->logicalDpiX() / 96.0;
    double total = 0;
    for (int c = 0; c < out.captions.size(); ++c) {
        // A column without a positive screen width gets its bold caption's width plus 12 scaled
        // pixels.
        double w = c < out.widths.size() && out.widths[c] > 0 ? out.widths[c] * dpiScale
                                                                : bold.horizontalAdvance(out.captions[c]) + 12 * dpiScale;
        l.widths.append(w);
        total += w;
    }
    // Columns only shrink, never widen: a body 800 wide and columns totalling 1000 give a factor
    // of 0.8.
    const double factor = total > body.width() ? body.width() / total : 1.0;
    double x = body.left();
    for (double &w : l.widths) {
        w *= factor;
        l.x.append(x);
        x += w;
    }
    // The captions take one row of every page.
    l.rowsPerPage = std::max(1, int(body.height() / l.rowHeight) - 1);
    // Rounds up: 45 rows at 20 per page make 3 pages; no rows still make one page of captions.
    l.pages = std::max(1, int((out.rows.size() + l.rowsPerPage - 1) / l.rowsPerPage));
    return l;
}

void drawRow(QPainter &p, const PageLayout &l, double y, const TGridOutput &out, int row)
{
    for (int c = 0; c < out.captions.size(); ++c) {
        // Cells are inset 2 units on each side so neighbouring texts do not touch.
        const QRectF cell(l.x[c] + 2, y, l.widths[c] - 4, l.rowHeight);
        // Row -1 draws the caption row.
        const QString text = row < 0 ? out.captions[c] : out.text(row, c);
        const Qt::Alignment align =
            (row >= 0 && gridIsNumeric(out.kinds[c]) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        // Eliding measures with the painter's current font, so paint sets the bold or body font
        // before each call.
        p.drawText(cell, align, p.fontMetrics().elidedText(text, Qt::ElideRight, int(cell.width())));
    }
}

} // namespace

namespace GridPrint {

int pageCount(const TGridOutput &out, QPainter &p, const TPrintPage &page)
{
    return layoutFor(out, p, page).pages;
}

void paint(const TGridOutput &out, QPainter &p, const TPrintPage &page, const std::function<void()> &newPage)
{
    const PageLayout l = layoutFor(out, p, page);
    const QRectF body = page.body();
    const QFont bodyFont = page.bodyFont();
    for (int pageNo = 0; pageNo < l.pages; ++pageNo) {
        // The first page is already open on the device; only later pages ask for a new one.
        if (pageNo > 0 && newPage)
            newPage();
        page.drawFrame(p, pageNo + 1, l.pages);
        double y = body.top();
        p.setFont(boldOf(bodyFont));
        drawRow(p, l, y, out, -1);
        y += l.rowHeight;
        p.drawLine(QPointF(body.left(), y), QPointF(body.right(), y));

        p.setFont(bodyFont);
        const int first = pageNo * l.rowsPerPage;
        // The last page may hold fewer rows than rowsPerPage.
        const int last = std::min(int(out.rows.size()), first + l.rowsPerPage);
        for (int r = first; r < last; ++r) {
            drawRow(p, l, y, out, r);
            y += l.rowHeight;
        }
    }
}

void render(const TGridOutput &out, TPrintPage &page, QPrinter *printer)
{
    page.applyTo(*printer);
    QPainter p;
    if (!p.begin(printer))
        throw EFriendlyException(QStringLiteral("The printer could not be started.|Print Failed"));
    // Must come before paint, because layoutFor reads the page body this sets.
    page.layOut(p, TPrintPage::printableArea(*printer));
    paint(out, p, page, [printer] { printer->newPage(); });
    p.end();
}

void preview(const TGridOutput &out, const QString &title, const QString &caption, const QString &reportName,
             const TPrintStamp &stamp, QWidget *parent)
{
    PreviewOnPage(title, caption, reportName, stamp, parent, [&out](QPainter &p, const TPrintPage &page, QPrinter &printer) {
        paint(out, p, page, [&printer] { printer.newPage(); });
    });
}

void toPdf(const TGridOutput &out, const QString &title, const QString &fileName, const TPrintPageSetup &setup,
           const TPrintStamp &stamp)
{
    auto fail = [&](const QString &reason) {
        throw EFriendlyException(QStringLiteral("Unable to write \"") + QDir::toNativeSeparators(fileName) +
                                 QStringLiteral("\".\r") + reason + QStringLiteral("|Print Failed"));
    };
    // Printed beside the target under a temporary name, renamed over it when done.
    QTemporaryFile temp(QFileInfo(fileName).absolutePath() + QStringLiteral("/.grid_print_XXXXXX.pdf"));
    if (!temp.open())
        fail(temp.errorString());
    // The temporary file is only reserved here; closing it lets the printer write under its name.
    temp.close();
    {
        // The printer lives only in this block, so it is gone before the written file's size is
        // checked.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(temp.fileName());
        printer.setDocName(title);
        TPrintPage page(setup, title, stamp);
        render(out, page, &printer);
    }
    // An empty file means the printer produced no output.
    if (QFileInfo(temp.fileName()).size() == 0)
        fail(QStringLiteral("Nothing was printed."));
    const QString error = GridExport::moveIntoPlace(temp, fileName);
    if (!error.isEmpty())
        fail(error);
}

} // namespace GridPrint
