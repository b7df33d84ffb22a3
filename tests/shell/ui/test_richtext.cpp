/*
 * Tests the rich-text layer end to end. SaveRichText and LoadRichText must round-trip an
 * editor-made document byte for byte, and bytes that fail IsStoredRichText must load as plain
 * text. TRichTextBox must show stored text without fetching any file or address it names, and must
 * report link clicks through linkActivated instead of navigating. ExportRichText must write an
 * OpenDocument text zip with no group or other permission bits, and PaintRichText must spread a
 * long document over several PDF pages. The helpers build the sample document, read a character's
 * format, count pure red pixels and pull one entry out of a zip.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "shell/ui/richtext.h"
#include "shell/ui/richtextbox.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>

#include <zip.h>

namespace {

// What the editors make: bold, italic, coloured and underlined runs, a list and text in
// several scripts.
void writeLikeAnEditor(QTextDocument &doc)
{
    // The cursor stays at the end of what it inserts, so each insertText appends a new run after
    // the previous one, each with its own format.
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("Bold "), bold);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    italic.setForeground(QColor(0x12, 0x80, 0x40));
    c.insertText(QStringLiteral("green italic "), italic);
    QTextCharFormat marked;
    marked.setBackground(QColor(Qt::yellow));
    marked.setFontUnderline(true);
    c.insertText(QStringLiteral("marked"), marked);
    c.insertBlock();
    // insertList makes the new block the first item of a disc list, and the next plain insertBlock
    // copies that block format, adding a second item; the round-trip test expects a count of 2 for
    // this reason.
    c.insertList(QTextListFormat::ListDisc);
    c.insertText(QStringLiteral("Ελληνικά και русский"), QTextCharFormat());
    c.insertBlock();
    c.insertText(QStringLiteral("日本語のメモ — עברית ✓"));
    // Passing an empty block format drops the list membership that a plain insertBlock would carry
    // over, so "centred" starts an ordinary paragraph whose alignment is set next.
    c.insertBlock(QTextBlockFormat());
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(centred);
    c.insertText(QStringLiteral("centred"));
}

// Returns the character format of the first character of the first match of text; a missing text
// records a non-fatal failure and the test carries on.
QTextCharFormat formatOf(const QTextDocument &doc, const QString &text)
{
    const QTextCursor found = doc.find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor inside(found);
    // charFormat reports the character before the cursor position, so stepping one past the match
    // start reads the match itself. At the start it would read the run before it, e.g. the bold
    // "Bold " instead of "green italic".
    inside.setPosition(found.selectionStart() + 1);
    return inside.charFormat();
}

// Counts only pixels exactly equal to opaque pure red, so blended or anti-aliased edges are not
// counted, and 0 means the red picture and style colours were never painted.
int redPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(255, 0, 0))
                ++n;
    return n;
}

// Returns the whole uncompressed entry, or an empty array when the archive cannot be opened or has
// no such entry, so callers see a mismatch rather than a crash.
QByteArray readZipEntry(const QString &path, const char *entry)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray data;
    if (zip_file_t *file = zip_fopen(archive, entry, 0)) {
        char buffer[4096];
        zip_int64_t n;
        // Reads 4096-byte chunks until zip_fread returns 0 at the end or -1 on error; on error,
        // whatever was read so far is returned.
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            data.append(buffer, qsizetype(n));
        zip_fclose(file);
    }
    zip_close(archive);
    return data;
}

} // namespace

TEST(RichTextFormat, WhatTheEditorsMakeComesBackByteForByte)
{
    QTextDocument doc;
    writeLikeAnEditor(doc);
    const QByteArray stored = SaveRichText(doc);
    // Asserted because every later comparison is made against these bytes.
    ASSERT_TRUE(IsStoredRichText(stored));

    // Into a bare document and into an editor's, which is laid out as the text arrives.
    QTextDocument bare;
    LoadRichText(bare, stored);
    EXPECT_EQ(SaveRichText(bare), stored);
    QTextEdit editor;
    editor.show();
    LoadRichText(*editor.document(), stored);
    EXPECT_EQ(SaveRichText(*editor.document()), stored);

    const QTextDocument &back = *editor.document();
    EXPECT_EQ(formatOf(back, QStringLiteral("Bold")).fontWeight(), QFont::Bold);
    const QTextCharFormat italic = formatOf(back, QStringLiteral("green italic"));
    EXPECT_TRUE(italic.fontItalic());
    EXPECT_EQ(italic.foreground().color(), QColor(0x12, 0x80, 0x40));
    const QTextCharFormat marked = formatOf(back, QStringLiteral("marked"));
    EXPECT_TRUE(marked.fontUnderline());
    EXPECT_EQ(marked.background().color(), QColor(Qt::yellow));
    const QTextCursor greek = back.find(QStringLiteral("Ελληνικά και русский"));
    ASSERT_FALSE(greek.isNull());
    // Asserted because the next line dereferences the list.
    ASSERT_NE(greek.block().textList(), nullptr);
    EXPECT_EQ(greek.block().textList()->count(), 2);
    EXPECT_FALSE(back.find(QStringLiteral("日本語のメモ — עברית ✓")).isNull());
    EXPECT_EQ(back.find(QStringLiteral("centred")).blockFormat().alignment(), Qt::AlignHCenter);
}

TEST(RichTextFormat, BytesNotInTheFormatAreShownAsPlainText)
{
    QTextDocument doc;
    // Tags and the line break survive verbatim, so markup outside the stored format is never
    // interpreted.
    LoadRichText(doc, QByteArrayLiteral("<b>not bold</b>\nsecond line ü"));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("<b>not bold</b>\nsecond line ü"));
    // An RTF header is likewise not taken for stored rich text.
    EXPECT_FALSE(IsStoredRichText(QByteArrayLiteral("{\\rtf1 Hello}")));
}

// Stored text is typed by other users or imported; showing it must never read a file or
// address it names. The red picture and the style sheet that paints text red lie in
// reach of the reader, named in every way a text can name them.
TEST(RichTextFormat, ShowingStoredTextLoadsNothingFromOutside)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("red.png"));
    QImage red(60, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(png));
    const QString css = dir.filePath(QStringLiteral("red.css"));
    QFile sheet(css);
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    // Colours both text and background red, so a sheet applied through either link would produce
    // red pixels in the grab.
    sheet.write("body, p, span { color: #ff0000; background-color: #ff0000 }");
    sheet.close();

    // Stored text as another copy of the program or an import could have written it.
    const QByteArray stored =
        QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
                       "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%2\">"
                       "<link rel=\"stylesheet\" type=\"text/css\" href=\"file://%2\"></head><body>"
                       "<p>Pictures: <img src=\"/etc/passwd\"> <img src=\"%1\"> <img src=\"file://%1\"> "
                       "<img src=\"http://127.0.0.1:9/x.png\"></p>"
                       "<p style=\"background-image:url(%1)\">background</p>"
                       "<table background=\"%1\" width=\"200\" height=\"100\"><tr><td>cell</td></tr></table>"
                       "<p><a href=\"file:///etc/passwd\">file link</a> <a href=\"http://127.0.0.1:9/\">web</a>"
                       "</p></body></html>")
            .arg(png, css)
            .toUtf8();
    // Asserted first so that a zero red count cannot come from the box falling back to plain text,
    // which would show the markup without ever resolving it.
    ASSERT_TRUE(IsStoredRichText(stored));

    TRichTextBox box;
    box.resize(600, 400);
    box.show();
    box.setStoredText(stored);
    // Waits until the window is exposed so grab renders the laid-out contents rather than an
    // unpainted widget.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(redPixels(box.grab().toImage()), 0);

    // The same picture given to the document by the program itself does show, so the
    // check above would see it.
    AppendPicture(*box.document(), red);
    box.repaint();
    // Needs more than half of the picture's 60 × 40 = 2400 pixels, i.e. over 1200, to show that
    // the red count can detect a picture that really is drawn.
    EXPECT_GT(redPixels(box.grab().toImage()), 60 * 40 / 2);
}

TEST(RichTextBox, LinksAreReportedNotFollowed)
{
    TRichTextBox box;
    box.resize(400, 200);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    AppendStyledText(*box.document(), QStringLiteral("Attached Doc/File : "), fsSubHeading);
    AppendHyperlink(*box.document(), QStringLiteral("letter.odt"), QStringLiteral("FILE:42"));
    QStringList targets;
    QObject::connect(&box, &TRichTextBox::linkActivated, [&](const QString &t) { targets << t; });

    QTextCursor link = box.document()->find(QStringLiteral("letter.odt"));
    ASSERT_FALSE(link.isNull());
    // Moves three characters into "letter.odt" so the click point is well inside the anchor rather
    // than on its edge.
    link.setPosition(link.selectionStart() + 3);
    const QPoint at = box.cursorRect(link).center();
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, at);
    // The signal carries the raw target "FILE:42" exactly once; the next two checks show the box
    // neither set a source nor replaced its contents.
    EXPECT_EQ(targets, QStringList{QStringLiteral("FILE:42")});
    EXPECT_TRUE(box.source().isEmpty());
    EXPECT_FALSE(box.document()->find(QStringLiteral("letter.odt")).isNull());
}

TEST(RichTextFormat, ExportIsAPrivateOpenDocumentFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.odt"));
    {
        // An older file of the name that anybody could read.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // The existing file is group- and world-readable, so the later check shows that
        // ExportRichText clears those bits on a file it overwrites, not only on new ones.
        old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    }
    QTextDocument doc;
    writeLikeAnEditor(doc);
    ExportRichText(doc, path);

    // Owner bits are masked out; none of the group or other read or write bits may remain.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(readZipEntry(path, "mimetype"), QByteArrayLiteral("application/vnd.oasis.opendocument.text"));
    const QString content = QString::fromUtf8(readZipEntry(path, "content.xml"));
    EXPECT_TRUE(content.contains(QStringLiteral("Ελληνικά και русский")));
    EXPECT_TRUE(content.contains(QStringLiteral("font-weight=\"bold\"")));

    // Export into folders that do not exist must throw rather than fail silently.
    EXPECT_THROW(ExportRichText(doc, dir.filePath(QStringLiteral("missing/folder/note.odt"))), EAmbrovexError);
}

TEST(RichTextPrint, EveryPageIsPainted)
{
    QTextDocument doc;
    for (int i = 0; i < 120; ++i)
        AppendStyledText(doc, QStringLiteral("Line %1 of a long note\r").arg(i), fsFieldValue);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("note.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        PaintRichText(doc, writer);
    }
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // 120 lines of 8-point text need more than one A4 page.
    EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r"), 2) << bytes.count("/Type /Page");
}
