/*
 * Stores each report's page setup as compact JSON in prefs, under the report's name, and draws the
 * page frame: a title header and three footers whose fields are filled in on each page.
 * PreviewOnPage loads the setup and applies it to a printer. On each preview repaint it rebuilds a
 * TPrintPage from the layout the user set, lays it out, then calls the caller's paint. When the
 * dialog closes, it saves that layout whether or not anything was printed.
 */
#include "lists/ui/printpage.h"

#include "base/dateformats.h"
#include "base/exceptions.h"
#include "base/prefs.h"
#include "shell/ui/globals.h"
#include "shell/ui/guarded.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

const QString kSection = QStringLiteral("PrintPage");

// The order is left, top, right, bottom; fromText reads them back in the same order.
QJsonArray marginsJson(const QMarginsF &m) { return {m.left(), m.top(), m.right(), m.bottom()}; }

} // namespace

// ---- setup -----------------------------------------------------------------------------

TPrintPageSetup TPrintPageSetup::defaults()
{
    // Member defaults supply A4, portrait and 12 mm margins; only the font and footers are set
    // here.
    TPrintPageSetup s;
    s.headerFont = QFont();
    s.headerFont.setPointSizeF(13);
    s.headerFont.setBold(true);
    s.footerLeft = PrintFields::UserName;
    s.footerCentre = PrintFields::PageOfPages;
    s.footerRight = PrintFields::DatePrinted;
    return s;
}

QString TPrintPageSetup::toText() const
{
    QJsonObject o;
    // Paper is stored by its QPageSize key text, which fromText matches against every known id.
    o.insert(QStringLiteral("paper"), QPageSize::key(paper));
    o.insert(QStringLiteral("landscape"), orientation == QPageLayout::Landscape);
    o.insert(QStringLiteral("margins"), marginsJson(margins));
    o.insert(QStringLiteral("headerFont"), headerFont.toString());
    o.insert(QStringLiteral("footers"), QJsonArray{footerLeft, footerCentre, footerRight});
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool TPrintPageSetup::fromText(const QString &text, TPrintPageSetup *setup)
{
    *setup = defaults();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    TPrintPageSetup s = defaults();
    const QString key = o.value(QStringLiteral("paper")).toString();
    // Custom marks "not found". A missing or unknown key leaves it set and rejects the text, so a
    // custom paper size never round-trips.
    s.paper = QPageSize::Custom;
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id)
        if (QPageSize::key(QPageSize::PageSizeId(id)) == key)
            s.paper = QPageSize::PageSizeId(id);
    if (s.paper == QPageSize::Custom)
        return false;
    s.orientation = o.value(QStringLiteral("landscape")).toBool() ? QPageLayout::Landscape : QPageLayout::Portrait;
    const QJsonArray m = o.value(QStringLiteral("margins")).toArray();
    if (m.size() != 4)
        return false;
    // Each margin must be a number from 0 to 100 millimetres.
    for (const QJsonValue &v : m)
        if (!v.isDouble() || v.toDouble() < 0 || v.toDouble() > 100)
            return false;
    s.margins = QMarginsF(m[0].toDouble(), m[1].toDouble(), m[2].toDouble(), m[3].toDouble());
    if (!s.headerFont.fromString(o.value(QStringLiteral("headerFont")).toString()))
        return false;
    const QJsonArray f = o.value(QStringLiteral("footers")).toArray();
    if (f.size() != 3)
        return false;
    // A footer entry that is not a string becomes empty text, and drawFrame skips empty footers.
    s.footerLeft = f[0].toString();
    s.footerCentre = f[1].toString();
    s.footerRight = f[2].toString();
    *setup = s;
    return true;
}

TPrintPageSetup TPrintPageSetup::Load(TPrefs *prefs, const QString &reportName)
{
    TPrintPageSetup s;
    const QString stored = prefs ? prefs->ReadString(kSection, reportName, true, QString()) : QString();
    // An empty stored value or an unreadable one both give the defaults.
    if (stored.isEmpty() || !fromText(stored, &s))
        return defaults();
    return s;
}

void TPrintPageSetup::Save(TPrefs *prefs, const QString &reportName) const
{
    if (prefs)
        prefs->WriteString(kSection, reportName, true, toText());
}

void TPrintPageSetup::takeLayoutOf(const QPrinter &printer)
{
    const QPageLayout layout = printer.pageLayout();
    // A custom page size on the printer is not taken, so the previous paper stays.
    if (layout.pageSize().id() != QPageSize::Custom)
        paper = layout.pageSize().id();
    orientation = layout.orientation();
    // Margins are taken in millimetres to match applyTo.
    margins = layout.margins(QPageLayout::Millimeter);
}

// ---- page --------------------------------------------------------------------------------

TPrintPage::TPrintPage(TPrintPageSetup setup, QString title, TPrintStamp stamp)
    : m_setup(std::move(setup))
    , m_title(std::move(title))
    , m_stamp(std::move(stamp))
{
    // The body and footer fonts are fixed sizes and are not part of the stored setup.
    m_bodyFont.setPointSizeF(9);
    m_footFont.setPointSizeF(8);
}

void TPrintPage::applyTo(QPrinter &printer) const
{
    printer.setPageLayout(QPageLayout(QPageSize(m_setup.paper), m_setup.orientation, m_setup.margins,
                                      QPageLayout::Millimeter));
}

QRectF TPrintPage::printableArea(const QPrinter &printer)
{
    const QRectF paint = printer.pageLayout().paintRectPixels(printer.resolution());
    // The paint rectangle is moved to the origin because painter coordinates start at the top-left
    // of the paintable area.
    return paint.translated(-paint.topLeft());
}

void TPrintPage::layOut(QPainter &p, const QRectF &page)
{
    m_page = page;
    // The header is 1.6 and the footer 1.8 font line heights, in device pixels, and the body is
    // what lies between. For example, with 100-pixel lines on a page 3000 pixels tall, the header
    // is 160, the footer 180 and the body 2660.
    const double header = QFontMetricsF(m_setup.headerFont, p.device()).height() * 1.6;
    const double footer = QFontMetricsF(m_footFont, p.device()).height() * 1.8;
    m_header = QRectF(page.left(), page.top(), page.width(), header);
    m_footer = QRectF(page.left(), page.bottom() - footer, page.width(), footer);
    m_body = QRectF(page.left(), m_header.bottom(), page.width(), m_footer.top() - m_header.bottom());
}

QString TPrintPage::fill(const QString &footer, int pageNo, int pageCount) const
{
    QString text = footer;
    // Each field is replaced wherever it occurs in the text, so page 2 of 5 turns "[Page # of
    // Pages #]" into "Page 2 of 5".
    text.replace(PrintFields::UserName, m_stamp.userName);
    text.replace(PrintFields::PageOfPages,
                 QStringLiteral("Page ") + QString::number(pageNo) + QStringLiteral(" of ") + QString::number(pageCount));
    text.replace(PrintFields::DatePrinted, DateFormats::formatDateTime(m_stamp.printed));
    return text;
}

void TPrintPage::drawFrame(QPainter &p, int pageNo, int pageCount) const
{
    // The caller's font is restored at the end, so later painting is unaffected.
    const QFont saved = p.font();
    p.setFont(m_setup.headerFont);
    p.drawText(m_header, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_title, Qt::ElideRight, int(m_header.width())));

    p.setFont(m_footFont);
    p.drawLine(QPointF(m_footer.left(), m_footer.top()), QPointF(m_footer.right(), m_footer.top()));
    // Each footer has a third of the width, so that none runs over another.
    const double third = m_footer.width() / 3;
    // The entries refer to the setup's strings and are used only while this call runs.
    const struct {
        const QString &text;
        Qt::Alignment align;
    } parts[] = {{m_setup.footerLeft, Qt::AlignLeft},
                 {m_setup.footerCentre, Qt::AlignHCenter},
                 {m_setup.footerRight, Qt::AlignRight}};
    for (int i = 0; i < 3; ++i) {
        const QString text = fill(parts[i].text, pageNo, pageCount);
        if (text.isEmpty())
            continue;
        // Cell i starts at i thirds from the left; on a 900-pixel footer the cells start at 0, 300
        // and 600, each 300 wide.
        const QRectF cell(m_footer.left() + i * third, m_footer.top(), third, m_footer.height());
        p.drawText(cell, parts[i].align | Qt::AlignBottom,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, int(cell.width())));
    }
    p.setFont(saved);
}

bool PreviewOnPage(const QString &title, const QString &caption, const QString &reportName, const TPrintStamp &stamp,
                   QWidget *parent, const std::function<void(QPainter &p, const TPrintPage &page, QPrinter &printer)> &paint)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    TPrintPage page(TPrintPageSetup::Load(Globals::Prefs, reportName), title, stamp);
    page.applyTo(printer);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(caption);
    dialog.setAccessibleName(caption);
    // The preview's own page set-up changes the printer; the page follows it and the
    // report keeps it for next time.
    TPrintPageSetup chosen = page.setup();
    connectGuarded(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *target) {
        chosen.takeLayoutOf(*target);
        TPrintPage current(chosen, title, stamp);
        current.applyTo(*target);
        QPainter p;
        // The slot has no result, so failure is raised as an exception.
        if (!p.begin(target))
            throw EFriendlyException(QStringLiteral("The printer could not be started.|Print Failed"));
        // Layout comes before paint so that body() is ready for the caller.
        current.layOut(p, TPrintPage::printableArea(*target));
        paint(p, current, *target);
        p.end();
    });
    const bool printed = dialog.exec() == QDialog::Accepted;
    // The final printer layout is saved even when the preview was closed without printing.
    chosen.takeLayoutOf(printer);
    chosen.Save(Globals::Prefs, reportName);
    return printed;
}
