/*
 * Stores, rebuilds, exports and prints rich-text documents, and builds record reports into them.
 * Stored notes are the UTF-8 of toHtml() and are recognised by its opening doctype. Loading parses
 * them in a TRichTextDocument, whose loadResource returns nothing, and then strips every picture
 * name, so that later layout in a view reads no file. The Append functions write a record field by
 * field, using the shared font styles. Those styles are reloaded from the preferences when the
 * user scope changes. Printing goes through a replaceable callback, or else through Qt's print
 * dialog.
 */
#include "shell/ui/richtext.h"

#include "base/exceptions.h"
#include "base/prefs.h"
#include "data/currency.h"
#include "data/dmdb.h"
#include "data/memtable.h"
#include "shell/ui/globals.h"
#include "shell/ui/prefsui.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPagedPaintDevice>
#include <QPalette>
#include <QPrintDialog>
#include <QPrinter>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

namespace {

// What toHtml() writes first; stored rich text always begins with it.
constexpr char kHtmlStart[] = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"";
// Scheme of the resource names AppendPicture gives to pictures it adds.
constexpr char kPictureScheme[] = "ambrovex-picture";

// Every picture in the document loses its name: Qt's layout would otherwise read a
// picture it does not hold as a resource straight from the path the name gives.
void clearImageNames(QTextDocument &doc)
{
    // One cursor is reused. Only image fragments that carry a name are rewritten, over exactly the
    // fragment's span.
    QTextCursor cursor(&doc);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            if (format.name().isEmpty())
                continue;
            format.setName(QString());
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

// The stored bytes parsed in a document that has never been laid out, so that no
// picture was looked for while the text was read, with the pictures' names removed.
void parseSafely(TRichTextDocument &doc, const QByteArray &bytes)
{
    // Bytes without the stored-HTML start are taken as plain text, including HTML written by
    // anything other than toHtml().
    if (IsStoredRichText(bytes))
        doc.setHtml(QString::fromUtf8(bytes));
    else
        doc.setPlainText(QString::fromUtf8(bytes));
    clearImageNames(doc);
}

QString normalisedLineEnds(const QString &text)
{
    QString s = text;
    // \r\n is replaced first so that it becomes one line end: "a\r\nb" gives "a\nb", while the
    // reverse order would give "a\n\nb". insertText then turns each \n into a new block.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

bool isBlank(const QTextBlock &block)
{
    return block.text().trimmed().isEmpty();
}

QColor windowColour()
{
    // The palette's text-area background; AppendText sets no background of this colour.
    return QGuiApplication::palette().color(QPalette::Base);
}

void appendWithFormat(QTextDocument &doc, const QString &text, const QTextCharFormat &format)
{
    QTextCursor cursor(&doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(normalisedLineEnds(text), format);
}

// The text a field's emptiness is judged by.
QString fieldText(const TMemTable &table, int row, int column)
{
    const QVariant v = table.value(row, column);
    // A null value counts as empty, so skipEmpty hides it.
    if (v.isNull())
        return {};
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toString();
    // Blob bytes are judged as UTF-8 text, so an empty blob counts as empty.
    if (v.metaType() == QMetaType::fromType<QByteArray>())
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

const QStringList &alwaysExcluded()
{
    // Bookkeeping columns that are never shown. They are compared upper-case against upper-cased
    // column names.
    static const QStringList names = {QStringLiteral("ID"), QStringLiteral("CREATEDDT"), QStringLiteral("UPDATEDDT"),
                                      QStringLiteral("CR_STAFF_ID"), QStringLiteral("UP_STAFF_ID")};
    return names;
}

// Caps the label column. leftJustified does not truncate, so a longer caption simply pushes its
// own value right.
constexpr int kMaxLabelWidth = 50;

// While this callback is empty, PrintRichText shows Qt's print dialog.
TRichTextPrinter g_printer;

} // namespace

// ---- Stored format ----

TRichTextDocument::TRichTextDocument(QObject *parent) : QTextDocument(parent) {}

// Every resource lookup yields nothing, so a parse here never loads a picture from anywhere.
QVariant TRichTextDocument::loadResource(int, const QUrl &)
{
    return {};
}

bool IsStoredRichText(const QByteArray &bytes)
{
    // Only an exact byte prefix counts.
    return bytes.startsWith(kHtmlStart);
}

QByteArray SaveRichText(const QTextDocument &document)
{
    // toHtml() output begins with kHtmlStart, so IsStoredRichText recognises what this returns.
    return document.toHtml().toUtf8();
}

void LoadRichText(QTextDocument &document, const QByteArray &bytes)
{
    TRichTextDocument parsed;
    // The parse uses the target's default font, so the HTML handed across is written against the
    // same base font.
    parsed.setDefaultFont(document.defaultFont());
    parseSafely(parsed, bytes);
    // Written again without picture names, the text is safe to read into a document
    // a view may already have laid out.
    document.setHtml(parsed.toHtml());
}

QTextDocumentFragment SafeHtmlFragment(const QString &html)
{
    TRichTextDocument parsed;
    // The HTML is parsed in a document with no resource loading, and the names are stripped before
    // the fragment copies the content out.
    parsed.setHtml(html);
    clearImageNames(parsed);
    return QTextDocumentFragment(&parsed);
}

void ExportRichText(const QTextDocument &document, const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Any other suffix, or none, gives ODF. The suffix is lowercased first, so "NOTE.HTM" gives
    // HTML.
    QByteArray format = "odf";
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        format = "html";
    else if (suffix == QLatin1String("txt"))
        format = "plaintext";
    auto fail = [&](const QString &reason) {
        // Every failure is thrown, so a caller never gets a silent partial export.
        throw EAmbrovexError(QStringLiteral("RichText"), QStringLiteral("ExportRichText"), reason);
    };
    QFile file(path);
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    // A new file is created readable and writable by its owner only; an existing one is truncated.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, owner))
        fail(file.errorString() + QStringLiteral(" : ") + path);
    // A file that existed keeps its permissions through open(); the note may hold
    // patient data, so it becomes the user's alone.
    file.setPermissions(owner);
    QTextDocumentWriter writer(&file, format);
    if (!writer.write(&document))
        fail(QStringLiteral("cannot write ") + path);
}

void PaintRichText(const QTextDocument &doc, QPagedPaintDevice &device)
{
    doc.print(&device);
}

void SetRichTextPrinter(TRichTextPrinter printer)
{
    g_printer = std::move(printer);
}

bool PrintRichText(QWidget *parent, const QTextDocument &doc, const QString &title)
{
    // A set callback replaces the dialog entirely and its result is returned as is.
    if (g_printer)
        return g_printer(parent, doc, title);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    // Cancelling the dialog returns false and prints nothing.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    PaintRichText(doc, printer);
    return true;
}

// ---- Font styles ----

TFontStyles::TFontStyles()
{
    // Every style starts at its built-in default until Load reads the preferences.
    for (int i = 0; i < kCount; ++i)
        m_styles.at(size_t(i)) = defaultStyle(i);
}

QString TFontStyles::styleName(int index)
{
    static const char *const names[kCount] = {"Heading",       "Heading2",   "SubHeading", "FieldName",
                                              "MemoFieldName", "FieldValue", "HyperLink"};
    // The index is not checked; it must be from 0 to kCount - 1.
    return QString::fromLatin1(names[index]);
}

TFontStyle TFontStyles::defaultStyle(int index)
{
    struct Default {
        const char *family;
        int size;
        bool bold;
        bool underline;
        QRgb colour;
    };
    // Entries follow the order of the names in styleName.
    static const Default defaults[kCount] = {
        {"Arial", 14, true, true, qRgb(0, 0, 128)},        // navy
        {"Arial", 12, true, false, qRgb(0, 0, 0)},         // black
        {"Arial", 9, true, false, qRgb(128, 0, 0)},        // maroon
        {"Courier New", 8, false, false, qRgb(0, 0, 0)},   // black
        {"Courier New", 8, true, true, qRgb(0, 0, 0)},     // black
        {"Arial", 8, false, false, qRgb(0, 0, 255)},       // blue
        {"Arial", 8, false, true, qRgb(0, 0, 255)},        // blue
    };
    const Default &d = defaults[index];
    TFontStyle style;
    style.font = QFont(QString::fromLatin1(d.family), d.size);
    style.font.setBold(d.bold);
    style.font.setUnderline(d.underline);
    style.colour = QColor(d.colour);
    return style;
}

QTextCharFormat TFontStyles::charFormat(int index) const
{
    const TFontStyle &s = style(index);
    QTextCharFormat format;
    format.setFontFamilies({s.font.family()});
    // A pixel-sized font reports no point size, and 8 points is used instead.
    format.setFontPointSize(s.font.pointSizeF() > 0 ? s.font.pointSizeF() : 8);
    format.setFontWeight(s.font.bold() ? QFont::Bold : QFont::Normal);
    format.setFontItalic(s.font.italic());
    format.setFontUnderline(s.font.underline());
    format.setFontStrikeOut(s.font.strikeOut());
    format.setForeground(s.colour);
    return format;
}

void TFontStyles::Load(TPrefs &prefs)
{
    for (int i = 0; i < kCount; ++i) {
        // Each style starts from its default, so a key missing from the per-user FontStyles
        // section keeps the default value.
        TFontStyle s = defaultStyle(i);
        s.font = ReadFont(prefs, QStringLiteral("FontStyles"), styleName(i), true, s.font, &s.colour);
        setStyle(i, s);
    }
}

void TFontStyles::Save(TPrefs &prefs) const
{
    for (int i = 0; i < kCount; ++i)
        WriteFont(prefs, QStringLiteral("FontStyles"), styleName(i), true, style(i).font, style(i).colour);
}

TFontStyles &SharedFontStyles()
{
    static TFontStyles styles;
    static QString loadedScope; // whose styles these are; empty: nobody's (the defaults)
    // Styles load only when preferences exist and their user scope differs from the scope last
    // loaded. Without preferences the defaults stay, and a change of user reloads them.
    if (Globals::Prefs && Globals::Prefs->userScope() != loadedScope) {
        loadedScope = Globals::Prefs->userScope();
        styles.Load(*Globals::Prefs);
    }
    return styles;
}

// ---- Appending ----

void AppendText(QTextDocument &doc, const QString &text, const QString &fontName, const QColor &background,
                QFont::Weight weight, bool italic, bool underline, const QColor &colour, int size)
{
    QTextCharFormat format;
    format.setFontFamilies({fontName});
    format.setFontPointSize(size);
    format.setFontWeight(weight);
    format.setFontItalic(italic);
    format.setFontUnderline(underline);
    format.setForeground(colour);
    // An invalid colour, or one equal to the text area's own background, sets no background, so
    // the text shows on whatever the view paints.
    if (background.isValid() && background != windowColour())
        format.setBackground(background);
    appendWithFormat(doc, text, format);
}

void AppendStyledText(QTextDocument &doc, const QString &text, int style)
{
    appendWithFormat(doc, text, SharedFontStyles().charFormat(style));
}

void AppendStyledTextInColour(QTextDocument &doc, const QString &text, int style, const QColor &colour)
{
    QTextCharFormat format = SharedFontStyles().charFormat(style);
    format.setForeground(colour);
    appendWithFormat(doc, text, format);
}

void AppendHyperlink(QTextDocument &doc, const QString &text, const QString &target)
{
    QTextCharFormat format = SharedFontStyles().charFormat(fsHyperLink);
    format.setAnchor(true);
    format.setAnchorHref(target);
    appendWithFormat(doc, text, format);
}

void AppendRule(QTextDocument &doc, const QColor &colour, const QColor &background)
{
    // 65 underscores in 6-point Arial, ended by a line end so that what follows starts on a new
    // line.
    AppendText(doc, QString(65, QLatin1Char('_')) + QLatin1Char('\r'), QStringLiteral("Arial"), background,
               QFont::Normal, false, false, colour, 6);
}

void AppendNewLine(QTextDocument &doc)
{
    // A bare line end in the field-name style; it only starts a new block.
    AppendStyledText(doc, QStringLiteral("\r"), fsFieldName);
}

void AppendPicture(QTextDocument &doc, const QImage &picture)
{
    // Each picture gets a name of its own in the document's resources; the counter
    // only has to differ between pictures of one document.
    static int counter = 0;
    // Names run scheme:1, scheme:2 and so on. The counter is shared by all documents, so it never
    // repeats within one. The image is registered as a resource first so that layout finds it
    // under this name.
    const QUrl name(QString::fromLatin1(kPictureScheme) + QLatin1Char(':') + QString::number(++counter));
    doc.addResource(QTextDocument::ImageResource, name, picture);
    QTextImageFormat format;
    format.setName(name.toString());
    // The picture is shown at its own pixel size.
    format.setWidth(picture.width());
    format.setHeight(picture.height());
    QTextCursor cursor(&doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertImage(format);
}

void TrimTrailingBlankLines(QTextDocument &doc)
{
    // Lines end with a line end, so a text that ends in one has an empty last block:
    // that block stays, any blank lines before it go.
    for (;;) {
        // Each pass removes one blank line until the line before the last one has text.
        QTextBlock last = doc.lastBlock();
        if (!isBlank(last))
            return;
        QTextCursor cursor(&doc);
        const QTextBlock previous = last.previous();
        if (!previous.isValid() || !isBlank(previous)) {
            // A last line holding only spaces is emptied but kept.
            if (!last.text().isEmpty()) {
                cursor.setPosition(last.position());
                cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            }
            return;
        }
        // The selection starts at the previous block's separator and runs to the end. Example:
        // blocks "A", "", "" lose the last one; the next pass sees "A" before the empty last block
        // and stops.
        cursor.setPosition(previous.position() + previous.length() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

void AppendRichTextField(QTextDocument &doc, const QByteArray &stored)
{
    TRichTextDocument parsed;
    parseSafely(parsed, stored);
    QTextCursor cursor(&doc);
    cursor.movePosition(QTextCursor::End);
    // The field starts on a line of its own when the report's last line already has text.
    if (!cursor.block().text().isEmpty())
        cursor.insertBlock();
    // The fragment keeps the stored note's formatting; the stored text is copied, never re-parsed
    // here.
    cursor.insertFragment(QTextDocumentFragment(&parsed));
    // Blank lines at the end of the stored note are dropped, and the report again ends on an empty
    // line for the next field.
    TrimTrailingBlankLines(doc);
    cursor.movePosition(QTextCursor::End);
    if (!cursor.block().text().isEmpty())
        cursor.insertBlock();
}

void AppendFieldToRichEdit(TdmDB &db, QTextDocument &doc, const TMemTable &table, int row, int column,
                           int labelWidth)
{
    const FieldDef &field = table.columns().at(column);
    const QString caption = db.FieldCaption(field.name);
    const QVariant value = table.value(row, column);
    // Memo and blob fields get the caption on its own line and the value below it, with no label
    // padding.
    if (field.kind == FieldKind::Memo) {
        AppendStyledText(doc, caption + QLatin1Char('\r'), fsFieldName);
        AppendStyledText(doc, value.toString() + QLatin1Char('\r'), fsFieldValue);
        return;
    }
    if (field.kind == FieldKind::Blob) {
        AppendStyledText(doc, caption + QLatin1Char('\r'), fsFieldName);
        const QByteArray bytes = value.toByteArray();
        // A blob holding a stored note is inserted as formatted text, not as bytes.
        if (IsStoredRichText(bytes)) {
            AppendRichTextField(doc, bytes);
            return;
        }
        // A picture column: whatever image format the bytes are in (portraits may be
        // bitmaps as well as JPEGs).
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The reader detects the image format from the bytes. When nothing is recognised, the
        // bytes fall through to be shown as text.
        if (!bytes.isEmpty() && !reader.format().isEmpty()) {
            const QImage picture = reader.read();
            if (picture.isNull())
                AppendStyledText(doc, QStringLiteral("<Error loading graphic : ") + reader.errorString()
                                          + QStringLiteral(">"),
                                 fsFieldValue);
            else
                AppendPicture(doc, picture);
            // The line end follows both a picture and an error message.
            AppendNewLine(doc);
            return;
        }
        // Bytes that are neither a stored note nor an image are shown as UTF-8 text.
        AppendStyledText(doc, QString::fromUtf8(bytes) + QLatin1Char('\r'), fsFieldValue);
        return;
    }
    QString text;
    // Money is shown with two decimals; a null value shows nothing.
    if (field.kind == FieldKind::Money)
        text = value.isNull() ? QString() : Currency::fromVariant(value).toString(2);
    else
        text = db.GetDisplayValue(table, row, column);
    // Captions are padded to one width plus two spaces, so the values line up in the field-name
    // font (Courier New by default). Example: width 10 turns "Name" into "Name" followed by eight
    // spaces.
    AppendStyledText(doc, caption.leftJustified(labelWidth) + QStringLiteral("  "), fsFieldName);
    AppendStyledText(doc, text + QLatin1Char('\r'), fsFieldValue);
}

void AppendRecordToRichEdit(TdmDB &db, QTextDocument &doc, const TMemTable &table, int row, bool skipEmpty,
                            const QStringList &fieldList, const QString &excluded)
{
    QSet<QString> hidden;
    for (const QString &name : alwaysExcluded())
        hidden.insert(name);
    // The excluded names are separated by semicolons, trimmed and upper-cased, so matching ignores
    // case.
    for (const QString &name : excluded.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        hidden.insert(name.trimmed().toUpper());

    auto written = [&](int column) {
        if (hidden.contains(table.columns().at(column).name.toUpper()))
            return false;
        if (!skipEmpty)
            return true;
        const QString text = fieldText(table, row, column);
        // With skipEmpty, fields whose text is empty or exactly "0" are left out.
        return !text.isEmpty() && text != QLatin1String("0");
    };

    QVector<int> columns;
    // An empty list means all columns in table order. Otherwise the list's order is kept, unknown
    // names are skipped and a repeated name is shown twice.
    if (fieldList.isEmpty()) {
        for (int c = 0; c < table.columnCount(); ++c)
            columns << c;
    } else {
        for (const QString &name : fieldList) {
            const int c = table.fieldIndex(name);
            if (c >= 0)
                columns << c;
        }
    }
    QVector<int> shown;
    int labelWidth = 0;
    for (int c : std::as_const(columns)) {
        if (!written(c))
            continue;
        shown << c;
        // The label width comes only from the captions of fields actually shown, capped at
        // kMaxLabelWidth.
        labelWidth = std::max(labelWidth, int(db.FieldCaption(table.columns().at(c).name).size()));
    }
    labelWidth = std::min(labelWidth, kMaxLabelWidth);

    QTextCursor block(&doc);
    // The whole record is one undo step in the document.
    block.beginEditBlock();
    for (int c : std::as_const(shown))
        AppendFieldToRichEdit(db, doc, table, row, c, labelWidth);
    block.endEditBlock();
}

void AppendRecordToRichEdit(TdmDB &db, QTextEdit *control, const TMemTable &table, int row, bool skipEmpty,
                            const QStringList &fieldList, const QString &excluded)
{
    const bool updates = control->updatesEnabled();
    // Repainting stops while the record is appended. The earlier setting comes back on success and
    // before an exception is rethrown.
    control->setUpdatesEnabled(false);
    try {
        AppendRecordToRichEdit(db, *control->document(), table, row, skipEmpty, fieldList, excluded);
    } catch (...) {
        control->setUpdatesEnabled(updates);
        throw;
    }
    control->setUpdatesEnabled(updates);
}
