#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <array>
#include <functional>

class QImage;
class QPagedPaintDevice;
class QTextCursor;
class QTextEdit;
class QWidget;
class TMemTable;
class TPrefs;
class TdmDB;

// ---- Stored format ----
//
// Rich text is kept as the HTML that QTextDocument::toHtml() writes, in UTF-8
// (HACKING.md, "Rich text: stored format"). Loading goes through TRichTextDocument,
// which never reads anything from outside the stored bytes.

// A document that loads no resource of its own accord: no picture or style sheet is
// fetched from a file, a URL or Qt's resources. Pictures the program adds itself
// (addResource) are still shown.
class TRichTextDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit TRichTextDocument(QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

// Whether stored bytes are rich text in the stored format.
bool IsStoredRichText(const QByteArray &bytes);
// The document in the stored format.
QByteArray SaveRichText(const QTextDocument &document);
// Replaces the document's content with stored bytes. Bytes that are not in the stored
// format are taken as plain UTF-8 text. Pictures named in the text are never loaded:
// they lose their names before any layout could look for them (Qt's layout reads a
// picture it cannot get as a resource straight from its path).
void LoadRichText(QTextDocument &document, const QByteArray &bytes);
// The same for text pasted or dropped in HTML: a fragment without picture names.
QTextDocumentFragment SafeHtmlFragment(const QString &html);

// Writes the document to a file that word processors open: ".odt" (OpenDocument
// Text, also any other or no suffix), ".html"/".htm" or ".txt". The file is private to
// the user (0600). Raises "RichText.ExportRichText failed : " + reason on failure.
void ExportRichText(const QTextDocument &document, const QString &path);

// Prints through the print dialog with the title as the job's name; false when the
// dialog was cancelled. Every rich text the program prints goes through here.
bool PrintRichText(QWidget *parent, const QTextDocument &doc, const QString &title);
// Hands every PrintRichText to another printer (the shared print page, which lives in a
// later layer); none goes back to the plain print dialog.
using TRichTextPrinter = std::function<bool(QWidget *parent, const QTextDocument &doc, const QString &title)>;
void SetRichTextPrinter(TRichTextPrinter printer);
// Lays the document out on pages of the device and paints them (the printing itself).
void PaintRichText(const QTextDocument &doc, QPagedPaintDevice &device);

// ---- The shared font styles ----

enum TFontStyleIndex {
    fsHeading = 0,
    fsHeading2 = 1,
    fsSubHeading = 2,
    fsFieldName = 3,
    fsMemoFieldName = 4,
    fsFieldValue = 5,
    fsHyperLink = 6,
};

struct TFontStyle {
    QFont font;
    QColor colour;
};

// The seven styles every listing is written with. Each user may change them; they are
// kept per user in the preferences section "FontStyles" under the style's name.
class TFontStyles {
public:
    static constexpr int kCount = 7;

    TFontStyles(); // the defaults
    static QString styleName(int index);
    static TFontStyle defaultStyle(int index);

    const TFontStyle &style(int index) const { return m_styles.at(size_t(index)); }
    void setStyle(int index, const TFontStyle &style) { m_styles.at(size_t(index)) = style; }
    // The character format text of the style is written in.
    QTextCharFormat charFormat(int index) const;

    void Load(TPrefs &prefs);
    void Save(TPrefs &prefs) const;

private:
    std::array<TFontStyle, kCount> m_styles;
};

// The program's styles: the defaults, or the logged-on user's. They are loaded from the
// program's preferences whenever the user there has changed since they were last read.
TFontStyles &SharedFontStyles();

// ---- Writing styled text at the end of a document ----
//
// Text may hold "\r", "\n" or "\r\n" line ends; each ends one line. A background of
// the window colour (or an invalid colour) means none.

void AppendText(QTextDocument &doc, const QString &text, const QString &fontName, const QColor &background,
                QFont::Weight weight, bool italic, bool underline, const QColor &colour, int size);
void AppendStyledText(QTextDocument &doc, const QString &text, int style);
void AppendStyledTextInColour(QTextDocument &doc, const QString &text, int style, const QColor &colour);
// The text in the "HyperLink" style, linked to the target (clicks report the target).
void AppendHyperlink(QTextDocument &doc, const QString &text, const QString &target);
// 65 underscores and a line end in Arial 6, in the colour (black, silver, grey).
void AppendRule(QTextDocument &doc, const QColor &colour = QColor(Qt::black), const QColor &background = {});
// A line end in the "FieldName" style.
void AppendNewLine(QTextDocument &doc);
void AppendPicture(QTextDocument &doc, const QImage &picture);
// Removes the last lines while they are empty after trimming blanks (the first line stays).
void TrimTrailingBlankLines(QTextDocument &doc);
// A blank line, the stored rich text over it, then TrimTrailingBlankLines.
void AppendRichTextField(QTextDocument &doc, const QByteArray &stored);

// Writes one row as a list of captioned fields: the excluded names (";"-separated,
// plus ID and the audit columns) and, with skipEmpty, fields whose text is "" or "0"
// are left out; a field list (names compared without regard to case) fixes which
// fields are written and their order. Other fields' captions are padded to the
// longest caption written, at most 50. Memo and BLOB fields put their caption on a
// line of its own; a BLOB holding rich text is appended as such, a picture as a picture.
void AppendRecordToRichEdit(TdmDB &db, QTextDocument &doc, const TMemTable &table, int row, bool skipEmpty,
                            const QStringList &fieldList = {}, const QString &excluded = {});
// The same into a control; its updates are suspended while writing.
void AppendRecordToRichEdit(TdmDB &db, QTextEdit *control, const TMemTable &table, int row, bool skipEmpty,
                            const QStringList &fieldList = {}, const QString &excluded = {});
void AppendFieldToRichEdit(TdmDB &db, QTextDocument &doc, const TMemTable &table, int row, int column,
                           int labelWidth);
