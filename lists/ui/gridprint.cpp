#include "lists/ui/gridprint.h"
#include "shell/ui/guarded.h"

#include "base/exceptions.h"
#include "lists/ui/gridmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryFile>

#include <algorithm>

namespace {

struct PageLayout {
    QRectF page;
    QVector<double> x;      // left edge of each column
    QVector<double> widths; // width of each column
    double titleHeight = 0;
    double rowHeight = 0;
    double footHeight = 0;
    int rowsPerPage = 1;
    int pages = 1;
};

// Fits the on-screen column widths to the page: narrower pages shrink every column
// by the same factor, so the list keeps its proportions.
PageLayout layoutFor(const TGridOutput &out, QPainter &p, const QRectF &page, const QFont &body,
                     const QFont &title)
{
    PageLayout l;
    l.page = page;
    const QFontMetricsF fm(body, p.device());
    l.rowHeight = fm.height() * 1.3;
    l.titleHeight = QFontMetricsF(title, p.device()).height() * 1.6;
    l.footHeight = fm.height() * 1.6;

    const double dpiScale = p.device()->logicalDpiX() / 96.0;
    double total = 0;
    for (int c = 0; c < out.captions.size(); ++c) {
        double w = c < out.widths.size() && out.widths[c] > 0 ? out.widths[c] * dpiScale
                                                                : fm.horizontalAdvance(out.captions[c]) + 12 * dpiScale;
        l.widths.append(w);
        total += w;
    }
    const double factor = total > page.width() ? page.width() / total : 1.0;
    double x = page.left();
    for (double &w : l.widths) {
        w *= factor;
        l.x.append(x);
        x += w;
    }
    const double bodyHeight = page.height() - l.titleHeight - l.rowHeight - l.footHeight;
    l.rowsPerPage = std::max(1, int(bodyHeight / l.rowHeight));
    l.pages = std::max(1, int((out.rows.size() + l.rowsPerPage - 1) / l.rowsPerPage));
    return l;
}

void drawRow(QPainter &p, const PageLayout &l, double y, const TGridOutput &out, int row)
{
    for (int c = 0; c < out.captions.size(); ++c) {
        const QRectF cell(l.x[c] + 2, y, l.widths[c] - 4, l.rowHeight);
        const QString text = row < 0 ? out.captions[c] : out.text(row, c);
        const Qt::Alignment align =
            (row >= 0 && gridIsNumeric(out.kinds[c]) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        p.drawText(cell, align, p.fontMetrics().elidedText(text, Qt::ElideRight, int(cell.width())));
    }
}

} // namespace

namespace GridPrint {

void render(const TGridOutput &out, const QString &title, QPrinter *printer)
{
    QPainter p;
    if (!p.begin(printer))
        throw EFriendlyException(QStringLiteral("The printer could not be started.|Print Failed"));
    QFont body = p.font();
    body.setPointSizeF(9);
    QFont bold = body;
    bold.setBold(true);
    QFont heading = body;
    heading.setPointSizeF(13);
    heading.setBold(true);

    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution()).translated(
        -printer->pageLayout().paintRectPixels(printer->resolution()).topLeft());
    p.setFont(body);
    const PageLayout l = layoutFor(out, p, page, body, heading);

    for (int pageNo = 0; pageNo < l.pages; ++pageNo) {
        if (pageNo > 0)
            printer->newPage();
        double y = page.top();
        p.setFont(heading);
        p.drawText(QRectF(page.left(), y, page.width(), l.titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
        y += l.titleHeight;

        p.setFont(bold);
        drawRow(p, l, y, out, -1);
        y += l.rowHeight;
        p.drawLine(QPointF(page.left(), y), QPointF(page.right(), y));

        p.setFont(body);
        const int first = pageNo * l.rowsPerPage;
        const int last = std::min(int(out.rows.size()), first + l.rowsPerPage);
        for (int r = first; r < last; ++r) {
            drawRow(p, l, y, out, r);
            y += l.rowHeight;
        }
        p.drawText(QRectF(page.left(), page.bottom() - l.footHeight, page.width(), l.footHeight),
                   Qt::AlignHCenter | Qt::AlignBottom,
                   QStringLiteral("Page %1 of %2").arg(pageNo + 1).arg(l.pages));
    }
    p.end();
}

void preview(const TGridOutput &out, const QString &title, const QString &caption, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(caption);
    dialog.setAccessibleName(caption);
    connectGuarded(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter *target) { render(out, title, target); });
    dialog.exec();
}

void toPdf(const TGridOutput &out, const QString &title, const QString &fileName)
{
    auto fail = [&](const QString &reason) {
        throw EFriendlyException(QStringLiteral("Unable to write \"") + QDir::toNativeSeparators(fileName) +
                                 QStringLiteral("\".\r") + reason + QStringLiteral("|Print Failed"));
    };
    // Printed beside the target under a temporary name, renamed over it when done.
    QTemporaryFile temp(QFileInfo(fileName).absolutePath() + QStringLiteral("/.grid_print_XXXXXX.pdf"));
    if (!temp.open())
        fail(temp.errorString());
    temp.close();
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(temp.fileName());
        printer.setDocName(title);
        render(out, title, &printer);
    }
    if (QFileInfo(temp.fileName()).size() == 0)
        fail(QStringLiteral("Nothing was printed."));
    const QString error = GridExport::moveIntoPlace(temp, fileName);
    if (!error.isEmpty())
        fail(error);
}

} // namespace GridPrint
