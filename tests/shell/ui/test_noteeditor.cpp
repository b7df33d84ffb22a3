/*
 * Tests the rich-text note editor. Most tests run EditNote on a QTextEdit field held by the
 * NoteEditorTest fixture, whose context gives a fixed staff name, temporary preferences and a
 * clock the test can move. whenEditorShows queues the user's actions to run once the modal
 * TRichEditForm is up, then presses OK or Cancel, so it must be called just before EditNote. Other
 * tests drive a TRichEditFrame directly to check formatting, the stamp, accessible names, pasting
 * and printing.
 */
#include <gtest/gtest.h>

#include "base/dateformats.h"
#include "base/prefs.h"
#include "shell/ui/noteeditor.h"
#include "shell/ui/prefsui.h"
#include "shell/ui/richtext.h"
#include "shell/ui/spellcheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFragment>
#include <QTimer>
#include <QToolBar>

#include <functional>

namespace {

// Colour the stamp line and the rule between entries are expected to have.
const QColor kSilver(0xC0, 0xC0, 0xC0);

// Runs what the user does in the note editor once it is up, then presses OK or Cancel.
void whenEditorShows(std::function<void(TRichEditForm &)> work, bool ok)
{
    // A zero-delay single shot fires only once EditNote's modal loop is running, when the form is
    // the active modal widget.
    QTimer::singleShot(0, [work = std::move(work), ok] {
        auto *form = qobject_cast<TRichEditForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        work(*form);
        QTest::mouseClick(ok ? form->okButton() : form->cancelButton(), Qt::LeftButton);
    });
}

// Returns the format of the first character of the first match of `text`, or records a failure if
// there is none.
QTextCharFormat formatAt(const QTextDocument &doc, const QString &text)
{
    const QTextCursor found = doc.find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor inside(found);
    // A cursor's charFormat is that of the character before its position, so moving one past the
    // match start reads the match's first character.
    inside.setPosition(found.selectionStart() + 1);
    return inside.charFormat();
}

class NoteEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Built in SetUp rather than as a member initializer because it needs the temporary
        // directory's path.
        prefs = std::make_unique<TPrefs>(dir.path(), dir.filePath(QStringLiteral("Ambrovex.ini")));
        context.staffName = QStringLiteral("Dr Ann Lee");
        context.prefs = prefs.get();
        // The lambda reads `clock` each time it is called, so a test moves the editor's notion of
        // now just by changing `clock`.
        context.now = [this] { return clock; };
        owner.show();
    }

    // Builds the stamp line the editor is expected to write for `at`, using the program's short
    // date and time formats.
    QString stampAt(const QDateTime &at) const
    {
        return QStringLiteral("Dr Ann Lee wrote on ") + DateFormats::formatShortDate(at.date()) + QLatin1Char(' ')
               + at.time().toString(DateFormats::shortTimeFormat());
    }

    // Add mode: `firstKey` is the key handed to EditNote, which starts the new text, and `rest` is
    // typed into the editor before OK is pressed.
    bool addEntry(const QString &firstKey, const QString &rest)
    {
        whenEditorShows([rest](TRichEditForm &form) { QTest::keyClicks(form.frame()->editor(), rest); }, true);
        return EditNote(&field, true, firstKey, context);
    }

    QTemporaryDir dir;
    std::unique_ptr<TPrefs> prefs;
    TNoteContext context;
    QDateTime clock = QDateTime(QDate(2026, 3, 4), QTime(9, 15));
    QWidget owner;
    // Declared after `owner` so it is destroyed first; otherwise `owner` would delete its child
    // and the member's own destructor would run on a deleted object.
    QTextEdit field{&owner};
};

} // namespace

TEST_F(NoteEditorTest, AddModeStampsTheNewEntryAboveTheOlderOnes)
{
    ASSERT_TRUE(addEntry(QStringLiteral("F"), QStringLiteral("irst visit")));
    const QDateTime first = clock;
    // Moves the clock a week so each entry gets a different stamp.
    clock = clock.addDays(7);
    ASSERT_TRUE(addEntry(QStringLiteral("S"), QStringLiteral("econd visit")));
    const QString twoEntries = field.document()->toPlainText();
    clock = clock.addDays(7);

    bool sawWindow = false;
    whenEditorShows(
        [&](TRichEditForm &form) {
            sawWindow = true;
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Add a Note"));
            EXPECT_FALSE(form.frame()->stampAction()->isVisible());
            // The first key was typed into the empty text.
            EXPECT_EQ(form.frame()->editor()->toPlainText(), QStringLiteral("T"));
            QTest::keyClicks(form.frame()->editor(), QStringLiteral("hird visit"));
        },
        true);
    ASSERT_TRUE(EditNote(&field, true, QStringLiteral("T"), context));
    EXPECT_TRUE(sawWindow);

    // Entries are separated by a rule of 65 underscores.
    const QString rule = QString(65, QLatin1Char('_'));
    const QString text = field.document()->toPlainText();
    // The new entry goes on top as stamp line, text, empty line and rule, followed by the older
    // entries unchanged.
    EXPECT_EQ(text, stampAt(clock) + QStringLiteral("\nThird visit\n\n") + rule + QLatin1Char('\n') + twoEntries);
    EXPECT_TRUE(twoEntries.startsWith(stampAt(first.addDays(7)) + QStringLiteral("\nSecond visit\n\n") + rule
                                      + QStringLiteral("\n") + stampAt(first) + QStringLiteral("\nFirst visit\n")))
        << twoEntries.toStdString();
    const QTextCharFormat stamp = formatAt(*field.document(), stampAt(clock));
    EXPECT_EQ(stamp.fontWeight(), QFont::Bold);
    EXPECT_EQ(stamp.foreground().color(), kSilver);
    EXPECT_NE(formatAt(*field.document(), QStringLiteral("Third visit")).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(*field.document(), rule).foreground().color(), kSilver);
    // The older entries keep their own formats.
    EXPECT_EQ(formatAt(*field.document(), stampAt(first)).foreground().color(), kSilver);

    // Cancel changes nothing, even after typing.
    whenEditorShows([](TRichEditForm &form) { QTest::keyClicks(form.frame()->editor(), QStringLiteral("lost")); },
                    false);
    // The saved rich text is compared byte for byte, so Cancel must leave formats as well as text
    // untouched.
    const QByteArray before = SaveRichText(*field.document());
    EXPECT_FALSE(EditNote(&field, true, QStringLiteral("x"), context));
    EXPECT_EQ(SaveRichText(*field.document()), before);
}

TEST_F(NoteEditorTest, TypingStartsInTheClinicalFontOfThisComputer)
{
    // Stores a clinical font and colour in the settings; text typed in a new note must start in
    // that font, size and colour.
    WriteFont(*prefs, QStringLiteral("Settings"), QStringLiteral("ClinicalFont"), false,
              QFont(QStringLiteral("Courier New"), 13), QColor(0x80, 0, 0));
    ASSERT_TRUE(addEntry(QStringLiteral("N"), QStringLiteral("ote text")));
    const QTextCharFormat typed = formatAt(*field.document(), QStringLiteral("Note text"));
    EXPECT_EQ(typed.fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
    EXPECT_EQ(typed.fontPointSize(), 13);
    EXPECT_EQ(typed.foreground().color(), QColor(0x80, 0, 0));
    // The window's placement is kept for next time.
    EXPECT_TRUE(prefs->ValueExists(QStringLiteral("TRichEditForm"), QStringLiteral("Left"), true));
}

TEST_F(NoteEditorTest, EditModeEditsTheWholeNoteFromTheFieldsSelection)
{
    // In edit mode the whole field is edited, and the key given to EditNote replaces the field's
    // current selection ("left").
    field.setHtml(QStringLiteral("<p>Pain in the <b>left</b> knee</p>"));
    QTextCursor selection = field.document()->find(QStringLiteral("left"));
    field.setTextCursor(selection);

    whenEditorShows(
        [&](TRichEditForm &form) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Note Editor"));
            EXPECT_TRUE(form.frame()->stampAction()->isVisible());
            // The key pressed in the field replaced the selection, as typing would.
            EXPECT_EQ(form.frame()->editor()->toPlainText(), QStringLiteral("Pain in the R knee"));
            QTest::keyClicks(form.frame()->editor(), QStringLiteral("ight"));
        },
        true);
    ASSERT_TRUE(EditNote(&field, false, QStringLiteral("R"), context));
    EXPECT_EQ(field.toPlainText(), QStringLiteral("Pain in the Right knee"));
    // The typed "R" took the bold format of the selection it replaced, so the whole word "Right"
    // stays bold.
    EXPECT_EQ(formatAt(*field.document(), QStringLiteral("Right")).fontWeight(), QFont::Bold);
    EXPECT_NE(formatAt(*field.document(), QStringLiteral("knee")).fontWeight(), QFont::Bold);
}

TEST_F(NoteEditorTest, StampPutsTheLineOnTopAndTypingGoesOnAsBefore)
{
    TRichEditFrame frame;
    frame.setContext(context);
    QTextEdit *editor = frame.editor();
    editor->setPlainText(QStringLiteral("Older text"));
    QTextCharFormat blue;
    blue.setForeground(Qt::blue);
    editor->setCurrentCharFormat(blue);
    // Stamping inserts the stamp line at the top and leaves the cursor after it; typed text keeps
    // the blue format set before the stamp.
    frame.stampAction()->trigger();
    QTest::keyClicks(editor, QStringLiteral("New line "));
    EXPECT_EQ(editor->toPlainText(), stampAt(clock) + QStringLiteral("\nNew line Older text"));
    const QTextCharFormat stamp = formatAt(*editor->document(), stampAt(clock));
    EXPECT_EQ(stamp.fontWeight(), QFont::Bold);
    EXPECT_EQ(stamp.foreground().color(), kSilver);
    const QTextCharFormat typed = formatAt(*editor->document(), QStringLiteral("New line"));
    EXPECT_NE(typed.fontWeight(), QFont::Bold);
    EXPECT_EQ(typed.foreground().color(), QColor(Qt::blue));
}

TEST_F(NoteEditorTest, FormattingActsOnTheSelectionOrOnWhatIsTypedNext)
{
    TRichEditFrame frame;
    frame.show();
    QTextEdit *editor = frame.editor();
    auto action = [&](const char *name) { return frame.findChild<QAction *>(QString::fromLatin1(name)); };
    auto *sizes = frame.findChild<QComboBox *>(QStringLiteral("cbSizes"));
    ASSERT_NE(sizes, nullptr);

    // Nothing selected: bold and size 14 for the next words only.
    QTest::keyClicks(editor, QStringLiteral("plain "));
    action("acBold")->trigger();
    // A size that is not a number, such as "big", is ignored, so 14 stays in force and shows in
    // the size box.
    frame.SetFontSize(QStringLiteral("14"));
    frame.SetFontSize(QStringLiteral("big")); // ignored
    QTest::keyClicks(editor, QStringLiteral("strong"));
    EXPECT_EQ(formatAt(*editor->document(), QStringLiteral("strong")).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(*editor->document(), QStringLiteral("strong")).fontPointSize(), 14);
    EXPECT_NE(formatAt(*editor->document(), QStringLiteral("plain")).fontWeight(), QFont::Bold);
    EXPECT_EQ(sizes->currentText(), QStringLiteral("14"));

    // A selection: only it becomes italic and red.
    editor->setTextCursor(editor->document()->find(QStringLiteral("plain")));
    // The toolbar buttons follow the format at the cursor, so Bold is unchecked while the plain
    // word is selected.
    EXPECT_FALSE(action("acBold")->isChecked()); // the buttons follow the selection
    action("acItalic")->trigger();
    frame.SetTextColour(Qt::red);
    EXPECT_TRUE(formatAt(*editor->document(), QStringLiteral("plain")).fontItalic());
    EXPECT_EQ(formatAt(*editor->document(), QStringLiteral("plain")).foreground().color(), QColor(Qt::red));
    EXPECT_FALSE(formatAt(*editor->document(), QStringLiteral("strong")).fontItalic());

    action("acAlignRight")->trigger();
    EXPECT_EQ(editor->document()->firstBlock().blockFormat().alignment() & Qt::AlignRight, Qt::AlignRight);
    // Alignment goes through the document's undo stack, so one undo puts the previous alignment
    // back.
    action("acUndo")->trigger();
    EXPECT_NE(editor->document()->firstBlock().blockFormat().alignment() & Qt::AlignRight, Qt::AlignRight);
}

TEST_F(NoteEditorTest, EveryControlIsNamedAndTheMenuHasItsCommands)
{
    TRichEditForm form;
    form.show();
    for (QWidget *w : form.findChildren<QWidget *>()) {
        // Hidden widgets, widgets that cannot take focus and menus are left out; every other
        // widget needs an accessible name.
        if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus || qobject_cast<QMenu *>(w))
            continue;
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className() << " "
                                                    << w->objectName().toStdString();
    }
    for (const char *name : {"Fonts", "Sizes", "Bold", "Italic", "Underline", "Align Left", "Align Centre",
                             "Align Right", "Undo", "Redo", "Text Colour", "Background Colour", "Print", "Stamp"}) {
        bool found = false;
        for (QWidget *w : form.frame()->findChildren<QWidget *>())
            found = found || w->accessibleName() == QString::fromLatin1(name);
        EXPECT_TRUE(found) << name;
    }
    // Separators are dropped so only the command names are compared, in menu order.
    std::unique_ptr<QMenu> menu(form.frame()->CreateContextMenu(QPoint(5, 5)));
    QStringList items;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            items << a->text();
    EXPECT_EQ(items, (QStringList{"Undo", "Cut", "Copy", "Paste", "Delete", "Select All"}));
}

// Text pasted from a web page or another program may name pictures on this computer or
// elsewhere: none of them is read.
TEST_F(NoteEditorTest, PastedPicturesAreNeverRead)
{
    // Writes a real red image to disk and pastes HTML naming it both by path and as a file URL.
    const QString png = dir.filePath(QStringLiteral("red.png"));
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(png));
    TRichEditFrame frame;
    frame.resize(400, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    auto *mime = new QMimeData;
    mime->setHtml(QStringLiteral("<p>Scan <img src=\"%1\"> <img src=\"file://%1\"> done</p>").arg(png));
    QApplication::clipboard()->setMimeData(mime);
    frame.editor()->paste();
    EXPECT_TRUE(frame.editor()->toPlainText().startsWith(QStringLiteral("Scan ")));
    const QImage shown = frame.editor()->viewport()->grab().toImage();
    // Counts pure red pixels in the editor's rendering; none means neither picture was loaded,
    // while the text around them still arrived.
    int redPixels = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            redPixels += shown.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_EQ(redPixels, 0);
}

TEST_F(NoteEditorTest, PrintHandsTheNoteToTheProgramsPrinter)
{
    QStringList printed;
    // Replaces the printer with a recorder of the title and plain text; it is reset to nullptr
    // afterwards so later tests get the usual printer.
    SetRichTextPrinter([&](QWidget *, const QTextDocument &doc, const QString &title) {
        printed << title << doc.toPlainText();
        return true;
    });
    TRichEditFrame frame;
    frame.editor()->setPlainText(QStringLiteral("Knee exercises twice daily"));
    frame.printAction()->trigger();
    SetRichTextPrinter(nullptr);
    EXPECT_EQ(printed, (QStringList{"Note", "Knee exercises twice daily"}));
}
