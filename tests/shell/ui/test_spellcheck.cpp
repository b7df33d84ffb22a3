/*
 * Tests spell checking in the rich note editor. A checker opened from the installed en_US
 * dictionary is given to a TRichEditFrame, which underlines misspelt words as the text changes and
 * puts suggestions first in its context menu. underlined() reads the formats laid over a block's
 * layout, so the tests can see the underline even though it is never stored in the document. With
 * a null checker the frame makes no highlighter and shows only the ordinary menu.
 */
#include <gtest/gtest.h>

#include "shell/ui/noteeditor.h"
#include "shell/ui/spellcheck.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

std::shared_ptr<TSpellChecker> english()
{
    // OpenInstalled gives null when no dictionary exists for the locale, as the zz_ZZ case below
    // shows, so each test asserts on the pointer before using it.
    return TSpellChecker::OpenInstalled(QStringLiteral("en_US"));
}

// The words of a block that carry the misspelling underline.
QStringList underlined(const QTextBlock &block)
{
    QStringList words;
    // The layout's formats are ranges of start, length and format laid over the block; only ranges
    // the highlighter marks as misspelt are kept, and each is cut out of the block text by
    // position.
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        if (TSpellHighlighter::isMisspeltFormat(range.format))
            words << block.text().mid(range.start, range.length);
    return words;
}

} // namespace

TEST(SpellCheck, MisspeltWordsAreUnderlinedAsTheyAreTyped)
{
    const auto checker = english();
    ASSERT_TRUE(checker) << "the en_US Hunspell dictionary is not installed (hunspell-en-us)";
    TRichEditFrame frame;
    frame.setSpellChecker(checker);
    frame.show();
    QTextEdit *editor = frame.editor();
    // keyClicks sends one key event per character, so the highlighter sees the text change
    // keystroke by keystroke, as it would during real typing.
    QTest::keyClicks(editor, QStringLiteral("The patient doesn't report nausia or headache"));
    EXPECT_EQ(underlined(editor->document()->firstBlock()), QStringList{QStringLiteral("nausia")});

    // Correcting the word takes the underline away; the underline is never part of the text.
    QTextCursor word = editor->document()->find(QStringLiteral("nausia"));
    word.insertText(QStringLiteral("nausea"));
    EXPECT_TRUE(underlined(editor->document()->firstBlock()).isEmpty());
    // A search of the HTML for "spell" shows that no trace of the underline format is written into
    // the document itself.
    EXPECT_FALSE(editor->document()->toHtml().contains(QStringLiteral("spell"), Qt::CaseInsensitive));
    // The checker accepts a dictionary word with a leading capital, so a capitalised word at the
    // start of a sentence is not flagged.
    EXPECT_TRUE(checker->IsCorrect(QStringLiteral("Headache")));
}

TEST(SpellCheck, TheMenuOffersSuggestionsThatReplaceTheWord)
{
    const auto checker = english();
    ASSERT_TRUE(checker);
    EXPECT_TRUE(checker->Suggestions(QStringLiteral("recieve")).contains(QStringLiteral("receive")));

    TRichEditFrame frame;
    frame.setSpellChecker(checker);
    frame.resize(500, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QTextEdit *editor = frame.editor();
    editor->setPlainText(QStringLiteral("Mild nausia today"));
    QTextCursor inside(editor->document());
    // In "Mild nausia today" the word "nausia" covers positions 5 to 10, so position 8 falls
    // inside it.
    inside.setPosition(8);
    // The centre of the cursor rectangle at that position is the point a right click on the word
    // would give.
    const QPoint at = editor->cursorRect(inside).center();

    std::unique_ptr<QMenu> menu(frame.CreateContextMenu(at));
    QAction *nausea = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == QLatin1String("nausea"))
            nausea = a;
    ASSERT_NE(nausea, nullptr);
    // Suggestions come first, in the dictionary's order.
    EXPECT_EQ(menu->actions().constFirst()->text(), checker->Suggestions(QStringLiteral("nausia")).constFirst());
    // Triggering the suggestion replaces the whole word, not just the text from the click position
    // onward.
    nausea->trigger();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Mild nausea today"));

    // A correct word under the pointer gets the ordinary menu only.
    inside.setPosition(2);
    std::unique_ptr<QMenu> plain(frame.CreateContextMenu(editor->cursorRect(inside).center()));
    // With "Undo" first, no suggestion entries come before the standard actions.
    EXPECT_EQ(plain->actions().constFirst()->text(), QStringLiteral("Undo"));
}

TEST(SpellCheck, WithoutADictionarySpellingIsOff)
{
    QTemporaryDir dir;
    // Open with paths to files that do not exist in an empty folder gives null rather than a
    // checker with no words.
    EXPECT_EQ(TSpellChecker::Open(dir.filePath(QStringLiteral("xx.aff")), dir.filePath(QStringLiteral("xx.dic"))),
              nullptr);
    EXPECT_EQ(TSpellChecker::OpenInstalled(QStringLiteral("zz_ZZ")), nullptr);

    TRichEditFrame frame;
    frame.setSpellChecker(nullptr);
    frame.show();
    QTest::keyClicks(frame.editor(), QStringLiteral("nausia"));
    EXPECT_EQ(frame.spellHighlighter(), nullptr);
    EXPECT_TRUE(underlined(frame.editor()->document()->firstBlock()).isEmpty());
    std::unique_ptr<QMenu> menu(frame.CreateContextMenu(QPoint(3, 3)));
    EXPECT_EQ(menu->actions().constFirst()->text(), QStringLiteral("Undo"));
}
