/*
 * Prints rich-text documents on the shared page. InstallRichTextPrinting sets a printer callback
 * that opens PreviewOnPage with the document title and a stamp naming the logged-on staff member.
 * The document is painted in body-high slices, one slice per page.
 */
#include "lists/ui/richtextprint.h"

#include "data/dmdb.h"
#include "data/memtable.h"
#include "data/sqlhelpers.h"
#include "lists/ui/printpage.h"
#include "shell/ui/globals.h"
#include "shell/ui/richtext.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace {

QString loggedOnName()
{
    TdmDB *db = Globals::dmDB;
    // With no connection or no staff ID the name is empty, so the user-name footer field prints
    // nothing.
    if (!db || !db->Connected() || db->staffID() <= 0)
        return {};
    const auto t = db->QueryToMemTable(QStringLiteral("SELECT KnownAs FROM Staff WHERE ID=") + SQLInt(db->staffID()));
    return t->rowCount() > 0 ? t->value(0, 0).toString() : QString();
}

} // namespace

void PaintRichTextOnPage(const QTextDocument &doc, QPainter &p, const TPrintPage &page,
                         const std::function<void()> &newPage)
{
    // A copy laid out for the device: the body's width, one body's height a page.
    std::unique_ptr<QTextDocument> copy(doc.clone());
    // Setting the paint device makes the copy measure its fonts at the printer's resolution.
    copy->documentLayout()->setPaintDevice(p.device());
    const QRectF body = page.body();
    copy->setPageSize(body.size());
    // The page count is the document height divided by the body height, rounded up, with a minimum
    // of 1; 2500 over 1000 gives 3.
    const int pages = qMax(1, int(std::ceil(copy->size().height() / body.height())));
    for (int n = 0; n < pages; ++n) {
        // The printer is already on its first page, so a new page is started only before later
        // slices.
        if (n > 0)
            newPage();
        page.drawFrame(p, n + 1, pages);
        p.save();
        // The shift moves slice n up into the body; the clip keeps the other slices off this page.
        p.translate(body.left(), body.top() - n * body.height());
        const QRectF visible(0, n * body.height(), body.width(), body.height());
        p.setClipRect(visible);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = visible;
        // Text is forced to black, whatever the current palette is.
        context.palette.setColor(QPalette::Text, Qt::black);
        copy->documentLayout()->draw(&p, context);
        p.restore();
    }
}

void InstallRichTextPrinting()
{
    SetRichTextPrinter([](QWidget *parent, const QTextDocument &doc, const QString &title) {
        return PreviewOnPage(title, title + QStringLiteral(" Preview"), title, {loggedOnName(), QDateTime::currentDateTime()},
                             parent, [&doc](QPainter &p, const TPrintPage &page, QPrinter &printer) {
                                 PaintRichTextOnPage(doc, p, page, [&printer] { printer.newPage(); });
                             });
    });
}
