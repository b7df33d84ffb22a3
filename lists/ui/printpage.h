#pragma once
// The page every printout is drawn on: the paper, the title in the header font at the
// top of each page and three footers at its foot. Each report keeps its own page
// setup, stored under the report's name.

#include <QDateTime>
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;
class QPrinter;
class QWidget;
class TPrefs;

// Footer fields: a footer text is one of these (or any text holding them), filled in
// on each page.
namespace PrintFields {
inline const QString UserName = QStringLiteral("[User Name]");
inline const QString PageOfPages = QStringLiteral("[Page # of Pages #]");
inline const QString DatePrinted = QStringLiteral("[Date & Time Printed]");
} // namespace PrintFields

struct TPrintPageSetup {
    QPageSize::PageSizeId paper = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{12, 12, 12, 12}; // millimetres
    QFont headerFont;
    QString footerLeft;
    QString footerCentre;
    QString footerRight;

    // A4 upright, a bold 13-point header, the user at the left, the page number in the
    // middle and the time printed at the right.
    static TPrintPageSetup defaults();
    // The report's stored setup; the defaults when none is stored or it cannot be read.
    static TPrintPageSetup Load(TPrefs *prefs, const QString &reportName);
    void Save(TPrefs *prefs, const QString &reportName) const;

    QString toText() const;
    // False (and the defaults) when the text is not a stored setup.
    static bool fromText(const QString &text, TPrintPageSetup *setup);
    // Paper, orientation and margins from a printer the user has set up.
    void takeLayoutOf(const QPrinter &printer);
    bool operator==(const TPrintPageSetup &) const = default;
};

// What the fields stand for in one printout.
struct TPrintStamp {
    QString userName;
    QDateTime printed = QDateTime::currentDateTime();
};

class TPrintPage {
public:
    TPrintPage(TPrintPageSetup setup, QString title, TPrintStamp stamp);

    const TPrintPageSetup &setup() const { return m_setup; }
    const QString &title() const { return m_title; }
    // Puts the paper, orientation and margins on a printer before it starts.
    void applyTo(QPrinter &printer) const;
    // The printable area of a started printer, in its painter's coordinates.
    static QRectF printableArea(const QPrinter &printer);

    // Lays the frame out on a page (device pixels, painter coordinates); the painter
    // must be active on the device that will be drawn on.
    void layOut(QPainter &p, const QRectF &page);
    // What is left for the printout between the header and the footers.
    QRectF body() const { return m_body; }
    QFont bodyFont() const { return m_bodyFont; }
    // The title and the footers of one page (numbers from 1).
    void drawFrame(QPainter &p, int pageNo, int pageCount) const;
    // A footer text with its fields filled in.
    QString fill(const QString &footer, int pageNo, int pageCount) const;

private:
    TPrintPageSetup m_setup;
    QString m_title;
    TPrintStamp m_stamp;
    QFont m_bodyFont;
    QFont m_footFont;
    QRectF m_page;
    QRectF m_header;
    QRectF m_footer;
    QRectF m_body;
};

// The print preview of a printout on the shared page, captioned `caption`; the page
// set-up chosen in it is kept under the report's name. `paint` draws the printout on a
// started printer whose page has been laid out. True when the user printed.
bool PreviewOnPage(const QString &title, const QString &caption, const QString &reportName, const TPrintStamp &stamp,
                   QWidget *parent, const std::function<void(QPainter &p, const TPrintPage &page, QPrinter &printer)> &paint);
