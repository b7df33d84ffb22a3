#include "lists/ui/richtextprint.h"

#include "data/dmdb.h"
#include "data/memtable.h"
#include "data/sqlhelpers.h"
#include "lists/ui/printpage.h"
#include "shell/ui/globals.h"
#include "shell/ui/guarded.h"
#include "shell/ui/richtext.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace {

QString loggedOnName()
{
    TdmDB *db = Globals::dmDB;
    if (!db || !db->Connected() || db->staffID() <= 0)
        return {};
    const auto t = db->QueryToMemTable(QStringLiteral("SELECT KnownAs FROM Staff WHERE ID=") + SQLInt(db->staffID()));
    return t->rowCount() > 0 ? t->value(0, 0).toString() : QString();
}

void render(const QTextDocument &doc, TPrintPage &page, QPrinter *printer)
{
    page.applyTo(*printer);
    QPainter p;
    if (!p.begin(printer))
        return;
    page.layOut(p, TPrintPage::printableArea(*printer));
    PaintRichTextOnPage(doc, p, page, [printer] { printer->newPage(); });
    p.end();
}

} // namespace

void PaintRichTextOnPage(const QTextDocument &doc, QPainter &p, const TPrintPage &page,
                         const std::function<void()> &newPage)
{
    // A copy laid out for the device: the body's width, one body's height a page.
    std::unique_ptr<QTextDocument> copy(doc.clone());
    copy->documentLayout()->setPaintDevice(p.device());
    const QRectF body = page.body();
    copy->setPageSize(body.size());
    const int pages = qMax(1, int(std::ceil(copy->size().height() / body.height())));
    for (int n = 0; n < pages; ++n) {
        if (n > 0)
            newPage();
        page.drawFrame(p, n + 1, pages);
        p.save();
        p.translate(body.left(), body.top() - n * body.height());
        const QRectF visible(0, n * body.height(), body.width(), body.height());
        p.setClipRect(visible);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = visible;
        context.palette.setColor(QPalette::Text, Qt::black);
        copy->documentLayout()->draw(&p, context);
        p.restore();
    }
}

void InstallRichTextPrinting()
{
    SetRichTextPrinter([](QWidget *parent, const QTextDocument &doc, const QString &title) {
        const TPrintStamp stamp{loggedOnName(), QDateTime::currentDateTime()};
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(title);
        TPrintPage page(TPrintPageSetup::Load(Globals::Prefs, title), title, stamp);
        page.applyTo(printer);
        QPrintPreviewDialog dialog(&printer, parent);
        const QString caption = title + QStringLiteral(" Preview");
        dialog.setWindowTitle(caption);
        dialog.setAccessibleName(caption);
        TPrintPageSetup chosen = page.setup();
        connectGuarded(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *target) {
            chosen.takeLayoutOf(*target);
            TPrintPage current(chosen, title, stamp);
            render(doc, current, target);
        });
        const bool printed = dialog.exec() == QDialog::Accepted;
        chosen.takeLayoutOf(printer);
        chosen.Save(Globals::Prefs, title);
        return printed;
    });
}
