/*
 * Writes a grid's visible columns and chosen rows to a file as an Excel workbook (through
 * libxlsxwriter), HTML, XML or comma-separated text. TGridOutput::fromView takes a snapshot of the
 * view: the caption, source field, kind and pixel width of each visible column in display order,
 * and the source rows to write. value and text then read each cell from the underlying table
 * through those lists. The three text writers go through saveText, which replaces the target only
 * on commit. The workbook is written to a temporary file beside the target and renamed over it by
 * moveIntoPlace. Failures are thrown as an EFriendlyException by fail.
 */
#include "lists/ui/gridexport.h"

#include "base/dateformats.h"
#include "base/exceptions.h"
#include "data/currency.h"
#include "lists/ui/gridview.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTreeView>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// The four column lists are appended together, so they share one index: output column c is
// captions[c], fields[c], kinds[c] and widths[c]. table is a raw pointer taken from the model's
// table, so the output must not be used after that table is gone.
TGridOutput TGridOutput::fromView(const TGridView &view, bool selectedOnly)
{
    const TGridModel *model = view.model();
    TGridOutput out;
    out.table = model->table().get();
    for (int c : view.visibleColumnsInOrder()) {
        const TGridColumn &col = model->gridColumn(c);
        out.captions.append(col.caption);
        out.fields.append(col.source);
        out.kinds.append(col.kind);
        out.widths.append(view.columnWidth(c));
    }
    // rows holds source-row numbers of the table, not view rows; the view's current order, or its
    // selection, is kept only by the order of this list.
    out.rows = selectedOnly ? view.selectedSourceRows() : model->sourceRowsInDisplayOrder();
    return out;
}

QVariant TGridOutput::value(int row, int column) const
{
    // A negative field number marks a column with no table field; its cells read as a null
    // QVariant.
    const int f = fields.at(column);
    return f < 0 ? QVariant() : table->value(rows.at(row), f);
}

// The HTML, XML and text writers use this formatted text. The workbook writer uses typed values
// for most kinds and falls back to this text only for the others.
QString TGridOutput::text(int row, int column) const { return gridDisplayText(value(row, column), kinds.at(column)); }

namespace {

// Never returns, so the code after each call to it runs only when the step before it succeeded.
[[noreturn]] void fail(const QString &fileName, const QString &reason)
{
    throw EFriendlyException(QStringLiteral("Unable to export to \"") + QDir::toNativeSeparators(fileName) +
                             QStringLiteral("\".\r") + reason + QStringLiteral("|Export Failed"));
}

// Characters XML 1.0 cannot carry at all (control codes other than tab and line
// breaks) are dropped, so that a stray one in a note never makes the file unreadable.
QString xmlSafe(QString text)
{
    // For example, a note "a\x01b" becomes "ab", while tab, LF and CR stay. U+FFFE and U+FFFF are
    // removed as well.
    text.removeIf([](QChar ch) {
        const ushort u = ch.unicode();
        return (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF;
    });
    return text;
}

// Writes through QSaveFile, which only replaces the target once everything is written.
template <typename Writer>
void saveText(const QString &fileName, Writer write)
{
    // The writer may throw through fail. The QSaveFile is then destroyed without commit, and the
    // old file stays as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(fileName, file.errorString());
    // A new file can hold patient details: private to its owner. One that is replaced
    // keeps its permissions.
    if (!QFileInfo::exists(fileName))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    write(file);
    // The || short-circuits, so a write error already on the file skips commit, and the partly
    // written data is discarded.
    if (file.error() != QFileDevice::NoError || !file.commit())
        fail(fileName, file.errorString());
}

// Excel's number format for the program's short date format.
QByteArray excelDateFormat()
{
    // Qt uses M for months, while Excel reads m as a month except after hours. For example,
    // "dd/MM/yyyy" becomes "dd/mm/yyyy".
    QString f = DateFormats::shortDateFormat();
    f.replace(QLatin1Char('M'), QLatin1Char('m'));
    return f.toUtf8();
}

lxw_datetime toLxw(const QDate &d, const QTime &t)
{
    // An invalid date falls back to 1899-12-31 with the time still applied. Milliseconds become a
    // fraction of the seconds, so 12 s 500 ms gives 12.5.
    lxw_datetime x{};
    x.year = d.isValid() ? d.year() : 1899;
    x.month = d.isValid() ? d.month() : 12;
    x.day = d.isValid() ? d.day() : 31;
    x.hour = t.hour();
    x.min = t.minute();
    x.sec = t.second() + t.msec() / 1000.0;
    return x;
}

// A workbook cell holds at most 32,767 characters; a longer text is cut and ends in
// a mark, so that one long note does not cost the whole export.
constexpr qsizetype CellTextMax = 32767;

// The limit is counted in UTF-16 units. For example, a text of 40,000 units keeps its first 32,763
// and adds the 4-unit mark, which makes exactly 32,767. If unit 32,762 is a high surrogate, one
// fewer is kept, which makes 32,766.
QByteArray cellText(const QString &text)
{
    if (text.size() <= CellTextMax)
        return text.toUtf8();
    static const QString mark = QStringLiteral(" [\u2026]");
    qsizetype keep = CellTextMax - mark.size();
    if (text.at(keep - 1).isHighSurrogate())
        --keep; // never split a character in two
    return (text.left(keep) + mark).toUtf8();
}

// Workbook numbers are doubles, shown with 15 significant digits: a whole number with
// more digits would come out changed (an ID of 2000000000000000001 as 2E+18), so such
// a column is written as text.
constexpr qint64 ExactWholeMax = 999999999999999;

// One value outside ±999,999,999,999,999 turns the whole column into text, so a column never mixes
// numbers with text. Null cells do not count.
bool wholeNumbersFit(const TGridOutput &out, int column)
{
    for (int r = 0; r < out.rows.size(); ++r) {
        const QVariant v = out.value(r, column);
        if (v.isNull())
            continue;
        const qint64 n = v.toLongLong();
        if (n > ExactWholeMax || n < -ExactWholeMax)
            return false;
    }
    return true;
}

// A spreadsheet opening a text file takes a cell that begins with one of these as a
// formula; such a text gets a leading apostrophe so that it stays a text.
QString notAFormula(const QString &text)
{
    // For example, "=SUM(A1)" becomes "'=SUM(A1)", and "-5" in a text column becomes "'-5".
    if (text.isEmpty())
        return text;
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return QLatin1Char('\'') + text;
    default:
        return text;
    }
}

} // namespace

namespace GridExport {

// Returns an empty string on success, or the C library's message when the rename fails.
// Auto-remove is turned off only after a successful rename, because the temporary name no longer
// exists then. On failure, the temporary file is still deleted when temp is destroyed.
QString moveIntoPlace(QTemporaryFile &temp, const QString &fileName)
{
    // The finished file gets the permissions of the file it replaces; a new one stays
    // private to its owner like the temporary file, as it can hold patient details.
    const QFileInfo target(fileName);
    if (target.exists())
        QFile::setPermissions(temp.fileName(), target.permissions());
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(fileName).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    temp.setAutoRemove(false);
    return {};
}

void toXlsx(const TGridOutput &out, const QString &fileName)
{
    // The +1 makes room for the caption row above the data.
    if (out.rows.size() + 1 > LXW_ROW_MAX || out.captions.size() > LXW_COL_MAX)
        fail(fileName, QStringLiteral("There are more rows or columns than a workbook can hold."));

    // The workbook is written beside the target under a temporary name and renamed
    // over it only when complete.
    QTemporaryFile temp(QFileInfo(fileName).absolutePath() + QStringLiteral("/.grid_export_XXXXXX.xlsx"));
    // The temporary file is created in the target's directory, so the final rename stays within
    // one file system.
    if (!temp.open())
        fail(fileName, temp.errorString());
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    // The handle is closed because libxlsxwriter opens the file by name. temp stays alive so that
    // it deletes the file if anything after this throws.
    temp.close();

    QByteArray tmpdir = QFile::encodeName(paths().tempDir);
    lxw_workbook_options options{};
    // libxlsxwriter's own scratch files go to the program's temp directory when it is set and
    // exists; nullptr leaves the library's default. tmpdir must stay alive while the workbook
    // exists, since the options keep its pointer.
    options.tmpdir = tmpdir.isEmpty() || !QDir(paths().tempDir).exists() ? nullptr : tmpdir.data();
    lxw_workbook *wb = workbook_new_opt(tempName.constData(), &options);
    if (!wb)
        fail(fileName, QStringLiteral("The workbook could not be created."));
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);

    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *whole = workbook_add_format(wb);
    format_set_num_format(whole, "0");
    lxw_format *twoDecimals = workbook_add_format(wb);
    format_set_num_format(twoDecimals, "0.00");
    const QByteArray dateCode = excelDateFormat();
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, dateCode.constData());
    lxw_format *dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, (dateCode + " hh:mm:ss").constData());
    lxw_format *time = workbook_add_format(wb);
    format_set_num_format(time, "hh:mm:ss");

    lxw_error err = LXW_NO_ERROR;
    // check records only the first failure. Writing carries on, so workbook_close below still runs
    // and frees the workbook.
    auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && err == LXW_NO_ERROR)
            err = e;
    };
    QVector<bool> wholeAsText(out.captions.size(), false);
    for (int c = 0; c < out.captions.size(); ++c) {
        check(worksheet_write_string(ws, 0, lxw_col_t(c), cellText(out.captions[c]).constData(), bold));
        if (c < out.widths.size() && out.widths[c] > 0)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), out.widths[c] / 7.0, nullptr);
        if (out.kinds[c] == FieldKind::Integer || out.kinds[c] == FieldKind::LargeInt)
            wholeAsText[c] = !wholeNumbersFit(out, c);
    }
    for (int r = 0; r < out.rows.size(); ++r) {
        const lxw_row_t xr = lxw_row_t(r + 1);
        for (int c = 0; c < out.captions.size(); ++c) {
            const QVariant v = out.value(r, c);
            if (v.isNull())
                continue;
            const lxw_col_t xc = lxw_col_t(c);
            switch (out.kinds[c]) {
            case FieldKind::Integer:
            case FieldKind::LargeInt:
                if (wholeAsText[c])
                    check(worksheet_write_string(ws, xr, xc, QByteArray::number(v.toLongLong()).constData(), nullptr));
                else
                    check(worksheet_write_number(ws, xr, xc, double(v.toLongLong()), whole));
                break;
            case FieldKind::Float:
                check(worksheet_write_number(ws, xr, xc, v.toDouble(), twoDecimals));
                break;
            case FieldKind::Money:
                // Money is turned into a double through Currency before it is written, and it is
                // shown with two decimals like floats.
                check(worksheet_write_number(ws, xr, xc, Currency::fromVariant(v).toDouble(), twoDecimals));
                break;
            case FieldKind::Boolean:
                check(worksheet_write_boolean(ws, xr, xc, v.toBool() ? 1 : 0, nullptr));
                break;
            case FieldKind::Date: {
                lxw_datetime d = toLxw(v.toDate(), QTime(0, 0));
                check(worksheet_write_datetime(ws, xr, xc, &d, date));
                break;
            }
            case FieldKind::DateTime: {
                const QDateTime dt = v.toDateTime();
                lxw_datetime d = toLxw(dt.date(), dt.time());
                check(worksheet_write_datetime(ws, xr, xc, &d, dateTime));
                break;
            }
            case FieldKind::Time: {
                // toLxw gets an invalid date here, and its fallback date is then cleared below.
                lxw_datetime d = toLxw({}, v.toTime());
                d.year = 0; // a time of day alone
                d.month = 0;
                d.day = 0;
                check(worksheet_write_datetime(ws, xr, xc, &d, time));
                break;
            }
            case FieldKind::Blob:
                // Blob cells are left empty in the workbook.
                break;
            default:
                // Any other kind is written as its display text, cut by cellText to fit one cell.
                check(worksheet_write_string(ws, xr, xc, cellText(out.text(r, c)).constData(), nullptr));
                break;
            }
        }
    }
    const lxw_error closed = workbook_close(wb);
    // An error from a cell write takes priority over the close result, because it is the first
    // failure.
    if (err == LXW_NO_ERROR)
        err = closed;
    if (err != LXW_NO_ERROR) {
        // The unfinished workbook is removed before fail throws, so the target file is never
        // touched.
        QFile::remove(temp.fileName());
        fail(fileName, QString::fromUtf8(lxw_strerror(err)));
    }
    const QString error = moveIntoPlace(temp, fileName);
    if (!error.isEmpty())
        fail(fileName, error);
}

void toHtml(const TGridOutput &out, const QString &fileName, const QString &title)
{
    // The header is written as one block and then each row on its own, so the whole table is never
    // built as a single string. Cell text passes xmlSafe first and is then HTML-escaped. Numeric
    // kinds are right-aligned.
    saveText(fileName, [&](QSaveFile &file) {
        auto cell = [](const QString &tag, const QString &text, bool right) {
            QString s = QLatin1Char('<') + tag;
            if (right)
                s += QStringLiteral(" style=\"text-align:right\"");
            s += QLatin1Char('>') + xmlSafe(text).toHtmlEscaped() + QStringLiteral("</") + tag + QLatin1Char('>');
            return s;
        };
        QString head = QStringLiteral("<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
                                      "<meta charset=\"utf-8\" />\n<title>") +
                       xmlSafe(title).toHtmlEscaped() +
                       QStringLiteral("</title>\n</head>\n<body>\n<table border=\"1\" cellspacing=\"0\" "
                                      "cellpadding=\"2\">\n<thead>\n<tr>");
        for (int c = 0; c < out.captions.size(); ++c)
            head += cell(QStringLiteral("th"), out.captions[c], false);
        head += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
        file.write(head.toUtf8());
        QString line;
        for (int r = 0; r < out.rows.size(); ++r) {
            line = QStringLiteral("<tr>");
            for (int c = 0; c < out.captions.size(); ++c)
                line += cell(QStringLiteral("td"), out.text(r, c), gridIsNumeric(out.kinds[c]));
            line += QStringLiteral("</tr>\n");
            file.write(line.toUtf8());
        }
        file.write("</tbody>\n</table>\n</body>\n</html>\n");
    });
}

void toXml(const TGridOutput &out, const QString &fileName)
{
    saveText(fileName, [&](QSaveFile &file) {
        // Each cell carries its column index, which refers to a column element listed under
        // columns. A null value becomes an empty cell element, so every row has one cell for each
        // column.
        QXmlStreamWriter xml(&file);
        xml.setAutoFormatting(true);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("grid"));
        xml.writeStartElement(QStringLiteral("columns"));
        for (int c = 0; c < out.captions.size(); ++c) {
            xml.writeStartElement(QStringLiteral("column"));
            xml.writeAttribute(QStringLiteral("index"), QString::number(c));
            xml.writeCharacters(xmlSafe(out.captions[c]));
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("rows"));
        for (int r = 0; r < out.rows.size(); ++r) {
            xml.writeStartElement(QStringLiteral("row"));
            for (int c = 0; c < out.captions.size(); ++c) {
                xml.writeStartElement(QStringLiteral("cell"));
                xml.writeAttribute(QStringLiteral("column"), QString::number(c));
                xml.writeCharacters(xmlSafe(out.text(r, c)));
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndDocument();
        // Throwing inside the writer keeps saveText from committing, so a failed XML write leaves
        // the earlier file in place.
        if (xml.hasError())
            fail(fileName, file.errorString());
    });
}

void toText(const TGridOutput &out, const QString &fileName)
{
    saveText(fileName, [&](QSaveFile &file) {
        auto quoted = [](QString text) {
            // Every field is quoted, and quotes inside it are doubled: He said "hi" becomes "He
            // said ""hi""". Lines end with CR LF.
            text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            return QLatin1Char('"') + text + QLatin1Char('"');
        };
        QString line;
        for (int c = 0; c < out.captions.size(); ++c)
            line += (c ? QStringLiteral(",") : QString()) + quoted(notAFormula(out.captions[c]));
        file.write((line + QStringLiteral("\r\n")).toUtf8());
        for (int r = 0; r < out.rows.size(); ++r) {
            line.clear();
            for (int c = 0; c < out.captions.size(); ++c) {
                if (c)
                    line += QLatin1Char(',');
                // A number of a number column (-5) is left as it is.
                line += quoted(gridIsNumeric(out.kinds[c]) ? out.text(r, c) : notAFormula(out.text(r, c)));
            }
            line += QStringLiteral("\r\n");
            file.write(line.toUtf8());
        }
    });
}

} // namespace GridExport
