#pragma once
// Rich texts (notes, listings) printed on the shared print page: the title in the
// header, the three footers, the page set-up kept per report name.

#include <functional>

class QPainter;
class QTextDocument;
class TPrintPage;

// Paints the document into the page's body, page after page, with the frame on each;
// newPage starts the next sheet. The painter must be active and the page laid out.
void PaintRichTextOnPage(const QTextDocument &doc, QPainter &p, const TPrintPage &page,
                         const std::function<void()> &newPage);
// Makes every rich-text printout of the program go through the shared page (a preview
// captioned "<title> Preview", the page set-up kept under the title).
void InstallRichTextPrinting();
