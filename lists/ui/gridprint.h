#pragma once
#include "lists/ui/gridexport.h"
#include "lists/ui/printpage.h"

#include <functional>

class QPainter;
class QPrinter;
class QWidget;

// Prints grid rows on the shared print page: the title and footers of the page, the
// column captions on every page, then the rows.
namespace GridPrint {
// How many pages the rows take on a laid-out page.
int pageCount(const TGridOutput &out, QPainter &p, const TPrintPage &page);
// Draws every page on an active painter; newPage() is called between pages.
void paint(const TGridOutput &out, QPainter &p, const TPrintPage &page, const std::function<void()> &newPage);
// Applies the page's paper to the printer and prints on it.
void render(const TGridOutput &out, TPrintPage &page, QPrinter *printer);
// Shows the preview window with the given caption (the user prints from there). The
// report's page setup is read before and saved after, under reportName.
void preview(const TGridOutput &out, const QString &title, const QString &caption, const QString &reportName,
             const TPrintStamp &stamp, QWidget *parent);
// Prints straight to a PDF file; raises EFriendlyException when it cannot be written.
void toPdf(const TGridOutput &out, const QString &title, const QString &fileName,
           const TPrintPageSetup &setup = TPrintPageSetup::defaults(), const TPrintStamp &stamp = {});
}
