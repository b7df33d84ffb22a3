#pragma once
#include "lists/ui/gridexport.h"

class QPrinter;
class QWidget;

// Renders grid rows on pages: a title line, the column captions on every page,
// the rows, and "Page n of m" at the foot.
namespace GridPrint {
void render(const TGridOutput &out, const QString &title, QPrinter *printer);
// Shows the preview window with the given caption (the user prints from there).
void preview(const TGridOutput &out, const QString &title, const QString &caption, QWidget *parent);
// Prints straight to a PDF file; raises EFriendlyException when it cannot be written.
void toPdf(const TGridOutput &out, const QString &title, const QString &fileName);
}
