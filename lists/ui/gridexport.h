#pragma once
#include "data/memtable.h"

#include <QString>
#include <QStringList>
#include <QVector>

class QTemporaryFile;
class TGridView;

// What a grid shows, as exports and print-outs take it: the visible columns from
// left to right and the data rows in display order, read from the memory table
// without copying.
struct TGridOutput {
    const TMemTable *table = nullptr;
    QStringList captions;
    QVector<int> fields;     // memory-table column of each caption, -1 for an empty column
    QVector<FieldKind> kinds;
    QVector<int> widths;     // on-screen widths in pixels (0: unknown)
    QVector<int> rows;       // memory-table rows

    // All rows shown (selectedOnly false) or only the selected ones.
    static TGridOutput fromView(const TGridView &view, bool selectedOnly);
    QVariant value(int row, int column) const;
    QString text(int row, int column) const; // display text, as the grid shows it
};

// Each writes the whole file to a temporary file beside the target and renames it
// into place, so a failure never leaves half a file; failures raise EFriendlyException.
namespace GridExport {
void toXlsx(const TGridOutput &out, const QString &fileName);
void toHtml(const TGridOutput &out, const QString &fileName, const QString &title = {});
void toXml(const TGridOutput &out, const QString &fileName);
// Values in double quotes (quotes inside doubled), separated by commas, one row a line.
void toText(const TGridOutput &out, const QString &fileName);
// Renames a finished temporary file over the target (atomically where the file system
// allows); the reason when that fails, else an empty text.
QString moveIntoPlace(QTemporaryFile &temp, const QString &fileName);
}
