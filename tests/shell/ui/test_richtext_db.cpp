/*
 * Tests AppendRecordToRichEdit, which lists one row of a TMemTable in a document as caption/value
 * lines, against each database the fixture supplies. The database-free append, trim and font-style
 * helpers are tested too. The fixture creates a schema, inserts clinic 7 named Riverside and
 * resets SharedFontStyles to its defaults. It then builds a one-row table with a clinic id that
 * lists as the clinic name, a CRLF memo, a Blob of stored rich text, a Blob of PNG bytes, and
 * columns the expected listings never show. In the listings, short values follow captions padded
 * to a common width plus two spaces, while memo, rich-text and picture values go on lines below
 * their caption.
 */
#include "support/dbfixture.h"

#include "base/prefs.h"
#include "data/currency.h"
#include "data/memtable.h"
#include "maintenance/newdatabase.h"
#include "shell/ui/globals.h"
#include "shell/ui/richtext.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextImageFormat>

namespace {

// Encodes a solid image as PNG bytes, the form a picture Blob holds.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Goes through setHtml and SaveRichText, so the Blob holds the stored format rather than raw HTML.
QByteArray storedRichText(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return SaveRichText(doc);
}

// Steps one past the match start because charFormat reads the character before the cursor;
// otherwise the result would be the previous run's format.
QTextCharFormat formatAt(const QTextDocument &doc, const QString &text)
{
    const QTextCursor found = doc.find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor inside(found);
    inside.setPosition(found.selectionStart() + 1);
    return inside.charFormat();
}

// Returns the first family name, or an empty string when the format sets none, so an unset family
// compares unequal to any expected name.
QString family(const QTextCharFormat &format)
{
    const QStringList families = format.fontFamilies().toStringList();
    return families.isEmpty() ? QString() : families.first();
}

} // namespace

class RichTextListingTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Returns early when the fixture skipped this database or failed, so no schema is created
        // on a missing connection.
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("Listing"));
        db().ExecSQL(QStringLiteral("INSERT INTO Clinic (ID, Name, CR_Staff_ID, UP_Staff_ID) VALUES (7, 'Riverside', 0, 0)"));
        // Resets shared styles so changes made by other tests cannot alter the fonts and colours
        // checked below.
        SharedFontStyles() = TFontStyles();

        row.setColumns({{QStringLiteral("ID"), FieldKind::LargeInt},
                        {QStringLiteral("Name"), FieldKind::String},
                        {QStringLiteral("Age"), FieldKind::Integer},
                        {QStringLiteral("Nickname"), FieldKind::String},
                        {QStringLiteral("Clinic_ID"), FieldKind::LargeInt},
                        {QStringLiteral("Balance"), FieldKind::Money},
                        {QStringLiteral("Notes"), FieldKind::Memo},
                        {QStringLiteral("Address"), FieldKind::Blob},
                        {QStringLiteral("Portrait"), FieldKind::Blob},
                        {QStringLiteral("Secret"), FieldKind::String},
                        {QStringLiteral("CreatedDT"), FieldKind::DateTime},
                        {QStringLiteral("UP_Staff_ID"), FieldKind::LargeInt}});
        // Age 0, the empty Nickname and the zero Balance are the values the first case leaves out
        // and the second writes as "0", "" and "0.00".
        row.appendRow({qint64(99), QStringLiteral("Alice"), qint64(0), QString(), qint64(7),
                       Currency::fromRaw(0).toVariant(), QStringLiteral("memo one\r\nmemo two"),
                       storedRichText(QStringLiteral("<b>12 High St</b><br>Leeds")), pngBytes(30, 20),
                       QStringLiteral("hide me"), QDateTime(QDate(2026, 1, 2), QTime(3, 4)), qint64(5)});
    }

    TMemTable row;
};

TEST_P(RichTextListingTest, WritesCaptionedFieldsPaddedToTheLongestCaption)
{
    struct Case {
        const char *what;
        bool skipEmpty;
        QStringList fields;
        QString text;
    };
    const QString picture = QString(QChar::ObjectReplacementCharacter);
    // Width worked out: with all fields, the longest captions (Nickname, Portrait) are 8
    // characters, so "Name" gets 6 spaces. Even when the empty Nickname is skipped, the width
    // stays the same. With the field list, only Clinic, Name and Age are listed. Of these,
    // "Clinic" (6) is the longest, so "Clinic" gets 2 spaces. Missing is ignored, and Age is
    // dropped as empty.
    const Case cases[] = {
        {"empty left out", true, {},
         QStringLiteral("Name      Alice\nClinic    Riverside\nNotes\nmemo one\nmemo two\nAddress\n12 High St\nLeeds\n"
                        "Portrait\n")
             + picture + QStringLiteral("\n")},
        {"empty written", false, {},
         QStringLiteral("Name      Alice\nAge       0\nNickname  \nClinic    Riverside\nBalance   0.00\nNotes\n"
                        "memo one\nmemo two\nAddress\n12 High St\nLeeds\nPortrait\n")
             + picture + QStringLiteral("\n")},
        {"field list fixes the order", true,
         {QStringLiteral("clinic_id"), QStringLiteral("Missing"), QStringLiteral("NAME"), QStringLiteral("Age")},
         QStringLiteral("Clinic  Riverside\nName    Alice\n")},
    };
    for (const Case &c : cases) {
        QTextEdit control;
        // Secret is absent from every expected text, though " secret " differs in case and
        // spacing, so hidden names are matched ignoring case and surrounding blanks; the field
        // list also matches "clinic_id" and "NAME" case-insensitively.
        AppendRecordToRichEdit(db(), &control, row, 0, c.skipEmpty, c.fields, QStringLiteral(" secret ;Other"));
        EXPECT_EQ(control.document()->toPlainText(), c.text) << c.what;
        // The control overload must leave the control's updates switched on afterwards.
        EXPECT_TRUE(control.updatesEnabled()) << c.what;
    }

    QTextDocument doc;
    AppendRecordToRichEdit(db(), doc, row, 0, true);
    const QTextCharFormat caption = formatAt(doc, QStringLiteral("Clinic"));
    // Captions and values use different styles: captions are checked for a fixed-pitch family in
    // black, values for a proportional family at 8 points in blue.
    EXPECT_EQ(family(caption), QStringLiteral("Courier New"));
    EXPECT_EQ(caption.foreground().color(), QColor(Qt::black));
    const QTextCharFormat value = formatAt(doc, QStringLiteral("Riverside"));
    EXPECT_EQ(family(value), QStringLiteral("Arial"));
    EXPECT_EQ(value.fontPointSize(), 8);
    EXPECT_EQ(value.foreground().color(), QColor(0, 0, 255));
    // The rich-text field keeps its own formats.
    EXPECT_EQ(formatAt(doc, QStringLiteral("12 High St")).fontWeight(), QFont::Bold);
    EXPECT_NE(formatAt(doc, QStringLiteral("Leeds")).fontWeight(), QFont::Bold);
    // The picture is shown at its size from the document's own resources.
    const QTextCursor at = doc.find(QString(QChar::ObjectReplacementCharacter));
    ASSERT_FALSE(at.isNull());
    const QTextImageFormat image = at.charFormat().toImageFormat();
    // The image name resolves through the document's own resources to the 30 × 20 picture, so it
    // needs no file or outside load.
    EXPECT_EQ(doc.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>().size(), QSize(30, 20));
}

TEST_P(RichTextListingTest, LabelsStopGrowingAtFiftyAndBadPicturesAreReported)
{
    const QString longName = QString(55, QLatin1Char('q'));
    TMemTable t;
    t.setColumns({{QStringLiteral("Name"), FieldKind::String},
                  {longName, FieldKind::String},
                  {QStringLiteral("Portrait"), FieldKind::Blob}});
    // Only the first 40 bytes of the PNG are kept, so decoding fails.
    t.appendRow({QStringLiteral("Alice"), QStringLiteral("x"), pngBytes(4, 4).left(40)});
    QTextDocument doc;
    AppendRecordToRichEdit(db(), doc, t, 0, true);
    const QString longCaption = db().FieldCaption(longName);
    ASSERT_EQ(longCaption.size(), 55);
    const QStringList lines = doc.toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4);
    // Caption width stops at 50: "Name" gets 46 spaces plus the usual two, although the longest
    // caption is 55.
    EXPECT_EQ(lines[0], QStringLiteral("Name") + QString(46, QLatin1Char(' ')) + QStringLiteral("  Alice"));
    // A caption longer than the cap is not cut, only followed by two spaces.
    EXPECT_EQ(lines[1], longCaption + QStringLiteral("  x"));
    EXPECT_EQ(lines[2], QStringLiteral("Portrait"));
    // The failed picture becomes an error line under its caption instead of an image.
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("<Error loading graphic : "))) << lines[3].toStdString();
}

INSTANTIATE_DB_TEST(RichTextListingTest);

// ---- Writing operations without a database ----

TEST(RichTextAppend, LineEndsRulesAndStyles)
{
    // Resets shared styles so the heading, value and name formats below are the defaults.
    SharedFontStyles() = TFontStyles();
    QTextDocument doc;
    AppendStyledText(doc, QStringLiteral("Heading\r"), fsHeading);
    // \r\n, \r and \n each become exactly one line break, giving the lines a, b, c and d.
    AppendStyledText(doc, QStringLiteral("a\r\nb\rc\nd"), fsFieldValue);
    AppendNewLine(doc);
    // The rule is 65 underscores at 6 points in the given colour with no background, as the checks
    // below show.
    AppendRule(doc, QColor(192, 192, 192));
    AppendStyledTextInColour(doc, QStringLiteral("red"), fsFieldName, Qt::red);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("Heading\na\nb\nc\nd\n") + QString(65, QLatin1Char('_'))
                                     + QStringLiteral("\nred"));

    const QTextCharFormat heading = formatAt(doc, QStringLiteral("Heading"));
    EXPECT_EQ(family(heading), QStringLiteral("Arial"));
    EXPECT_EQ(heading.fontPointSize(), 14);
    EXPECT_EQ(heading.fontWeight(), QFont::Bold);
    EXPECT_TRUE(heading.fontUnderline());
    EXPECT_EQ(heading.foreground().color(), QColor(0, 0, 128));
    const QTextCharFormat rule = formatAt(doc, QStringLiteral("____"));
    EXPECT_EQ(rule.fontPointSize(), 6);
    EXPECT_EQ(rule.foreground().color(), QColor(192, 192, 192));
    EXPECT_FALSE(rule.hasProperty(QTextFormat::BackgroundBrush));
    const QTextCharFormat red = formatAt(doc, QStringLiteral("red"));
    EXPECT_EQ(family(red), QStringLiteral("Courier New"));
    EXPECT_EQ(red.foreground().color(), QColor(Qt::red));
}

TEST(RichTextAppend, TrimTrailingBlankLines)
{
    // Trailing lines that are empty or only whitespace are removed, but one newline after the last
    // text is kept. A text of only blank lines becomes empty, and blank lines between text
    // survive, as in "a\n\nb\n\n".
    const std::pair<const char *, const char *> cases[] = {
        {"abc", "abc"},         {"abc\n", "abc\n"}, {"abc\n\n\n", "abc\n"}, {"abc\n  \n\t\n", "abc\n"},
        {"abc\n  ", "abc\n"},   {"\n\n", ""},       {"", ""},               {"a\n\nb\n\n", "a\n\nb\n"},
    };
    for (const auto &[given, left] : cases) {
        QTextDocument doc;
        doc.setPlainText(QString::fromUtf8(given));
        TrimTrailingBlankLines(doc);
        EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(left)) << given;
    }
}

TEST(RichTextStyles, EachUserKeepsTheirOwnStyles)
{
    QTemporaryDir dir;
    TPrefs prefs(dir.path(), dir.filePath(QStringLiteral("Ambrovex.ini")));
    // Styles are saved under this user scope, so scope "13" later reads none and falls back to
    // defaults.
    prefs.setUserScope(QStringLiteral("12"));
    TFontStyles mine;
    TFontStyle value = mine.style(fsFieldValue);
    value.font.setFamily(QStringLiteral("Times New Roman"));
    value.font.setPointSize(11);
    value.font.setItalic(true);
    value.colour = QColor(0x11, 0x22, 0x33);
    mine.setStyle(fsFieldValue, value);
    mine.Save(prefs);
    // The saved key is the style name plus "_Name" in the "FontStyles" section.
    EXPECT_TRUE(prefs.ValueExists(QStringLiteral("FontStyles"), QStringLiteral("FieldValue_Name"), true));

    TFontStyles again;
    again.Load(prefs);
    // Compares every style, including untouched ones, so Save and Load must round-trip defaults
    // too.
    for (int i = 0; i < TFontStyles::kCount; ++i) {
        EXPECT_EQ(again.style(i).font.family(), mine.style(i).font.family()) << i;
        EXPECT_EQ(again.style(i).font.pointSize(), mine.style(i).font.pointSize()) << i;
        EXPECT_EQ(again.style(i).font.bold(), mine.style(i).font.bold()) << i;
        EXPECT_EQ(again.style(i).font.italic(), mine.style(i).font.italic()) << i;
        EXPECT_EQ(again.style(i).font.underline(), mine.style(i).font.underline()) << i;
        EXPECT_EQ(again.style(i).colour, mine.style(i).colour) << i;
    }
    const QTextCharFormat format = again.charFormat(fsFieldValue);
    EXPECT_EQ(family(format), QStringLiteral("Times New Roman"));
    EXPECT_TRUE(format.fontItalic());
    EXPECT_EQ(format.foreground().color(), QColor(0x11, 0x22, 0x33));

    // Another user still has the defaults.
    prefs.setUserScope(QStringLiteral("13"));
    TFontStyles theirs;
    theirs.Load(prefs);
    EXPECT_EQ(theirs.style(fsFieldValue).font.family(), QStringLiteral("Arial"));
    EXPECT_EQ(theirs.style(fsFieldValue).colour, QColor(0, 0, 255));
    // The style name is the identifier without its "fs" prefix.
    EXPECT_EQ(TFontStyles::styleName(fsMemoFieldName), QStringLiteral("MemoFieldName"));

    // The program's styles follow whoever is logged on.
    Globals::Prefs = &prefs;
    prefs.setUserScope(QStringLiteral("12"));
    QTextDocument doc;
    AppendStyledText(doc, QStringLiteral("twelve\r"), fsFieldValue);
    prefs.setUserScope(QStringLiteral("13"));
    AppendStyledText(doc, QStringLiteral("thirteen"), fsFieldValue);
    Globals::Prefs = nullptr;
    EXPECT_EQ(family(formatAt(doc, QStringLiteral("twelve"))), QStringLiteral("Times New Roman"));
    EXPECT_EQ(family(formatAt(doc, QStringLiteral("thirteen"))), QStringLiteral("Arial"));
}
