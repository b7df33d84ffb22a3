/*
 * Provides the modal rich-text note editor and the EditNote entry point that drives it.
 * TRichEditFrame wraps a TNoteTextEdit with two toolbars whose font, size, style and alignment
 * controls follow the cursor's format through signal handlers. It also offers a spelling context
 * menu when a checker is set. TRichEditForm places the frame in a dialog and, on first show,
 * restores the selection and replays the key that opened it. EditNote copies the field's rich text
 * into the editor, runs the dialog, and on OK writes the result back. In add mode the entry is
 * first prefixed with a staff and time stamp and followed by a silver rule and the old note.
 */
#include "shell/ui/noteeditor.h"

#include "base/dateformats.h"
#include "base/prefs.h"
#include "data/dmdb.h"
#include "shell/ui/globals.h"
#include "shell/ui/guarded.h"
#include "shell/ui/prefsui.h"
#include "shell/ui/richtext.h"
#include "shell/ui/spellcheck.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Colour of both the stamp line and the rule that separates an added entry from the older note.
const QColor kSilver(0xC0, 0xC0, 0xC0);
// Caps how many spelling suggestions the context menu lists.
constexpr int kMaxSuggestions = 8;

// The format new notes are typed in: the clinical font of this computer.
QTextCharFormat clinicalFormat(TPrefs *prefs)
{
    // Arial 8 in black is used when there are no preferences or no stored clinical font.
    QFont font(QStringLiteral("Arial"), 8);
    QColor colour(Qt::black);
    if (prefs)
        font = ReadFont(*prefs, QStringLiteral("Settings"), QStringLiteral("ClinicalFont"), false, font, &colour);
    QTextCharFormat format;
    format.setFontFamilies({font.family()});
    // A font given in pixels reports a point size of -1, so the size falls back to 8 points.
    format.setFontPointSize(font.pointSizeF() > 0 ? font.pointSizeF() : 8);
    format.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
    format.setFontItalic(font.italic());
    format.setFontUnderline(font.underline());
    format.setFontStrikeOut(font.strikeOut());
    format.setForeground(colour);
    return format;
}

// The stamp line above the text, in the format given made bold and silver.
void insertStampLine(QTextDocument &doc, const QString &stamp, const QTextCharFormat &base)
{
    // Keeps the caller's family and size; only weight and colour change for the stamp.
    QTextCharFormat format = base;
    format.setFontWeight(QFont::Bold);
    format.setForeground(kSilver);
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    cursor.setPosition(0);
    // Splitting at position 0 moves the existing text into a second block and leaves the first
    // block empty for the stamp; the edit block makes the whole insertion one undo step.
    cursor.insertBlock();
    cursor.setPosition(0);
    cursor.insertText(stamp, format);
    cursor.endEditBlock();
}

struct PaletteColour {
    const char *name;
    QRgb rgb;
};
// Sixteen named colours, listed in this order in both colour menus.
constexpr PaletteColour kPalette[] = {
    {"Black", qRgb(0, 0, 0)},         {"Maroon", qRgb(128, 0, 0)},    {"Green", qRgb(0, 128, 0)},
    {"Olive", qRgb(128, 128, 0)},     {"Navy", qRgb(0, 0, 128)},      {"Purple", qRgb(128, 0, 128)},
    {"Teal", qRgb(0, 128, 128)},      {"Grey", qRgb(128, 128, 128)},  {"Silver", qRgb(192, 192, 192)},
    {"Red", qRgb(255, 0, 0)},         {"Lime", qRgb(0, 255, 0)},      {"Yellow", qRgb(255, 255, 0)},
    {"Blue", qRgb(0, 0, 255)},        {"Fuchsia", qRgb(255, 0, 255)}, {"Aqua", qRgb(0, 255, 255)},
    {"White", qRgb(255, 255, 255)},
};

QIcon swatch(const QColor &colour)
{
    QPixmap pixmap(16, 16);
    // An invalid colour gives a transparent square; every swatch has a grey one-pixel border.
    pixmap.fill(colour.isValid() ? colour : QColor(Qt::transparent));
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    painter.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

} // namespace

// ---- TNoteTextEdit ----

TNoteTextEdit::TNoteTextEdit(QWidget *parent) : QTextEdit(parent)
{
    // The editor owns its TRichTextDocument as a child, so the document is freed with the editor.
    setDocument(new TRichTextDocument(this));
}

bool TNoteTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    // Data with neither HTML nor text, such as a bare image, is refused for drop and paste.
    return source->hasHtml() || source->hasText();
}

void TNoteTextEdit::insertFromMimeData(const QMimeData *source)
{
    QTextCursor cursor = textCursor();
    // HTML goes through SafeHtmlFragment before it enters the document; plain text is inserted as
    // is, replacing any selection.
    if (source->hasHtml())
        cursor.insertFragment(SafeHtmlFragment(source->html()));
    else if (source->hasText())
        cursor.insertText(source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}

QVariant TNoteTextEdit::loadResource(int, const QUrl &)
{
    // Each resource the editor is asked for comes back empty.
    return {};
}

// ---- TNoteContext ----

QString TNoteContext::stampText() const
{
    const QDateTime at = currentTime();
    // Produces "<staff> wrote on <short date> <short time>", using the program's date and time
    // formats; an empty staff name leaves the text starting with " wrote on".
    return staffName + QStringLiteral(" wrote on ") + DateFormats::formatShortDate(at.date()) + QLatin1Char(' ')
           + at.time().toString(DateFormats::shortTimeFormat());
}

// ---- TRichEditFrame ----

TRichEditFrame::TRichEditFrame(QWidget *parent) : QWidget(parent)
{
    m_editor = new TNoteTextEdit(this);
    m_editor->setObjectName(QStringLiteral("reNote"));
    m_editor->setAccessibleName(QStringLiteral("Note"));
    m_editor->setFont(QFont(QStringLiteral("Arial"), 8));
    m_editor->setAcceptRichText(true);
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built fresh for each request and deleted by unique_ptr once exec returns.
    connectGuarded(m_editor, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        std::unique_ptr<QMenu> menu(CreateContextMenu(at));
        menu->exec(m_editor->viewport()->mapToGlobal(at));
    });

    buildToolBar();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_toolBar2);
    layout->addWidget(m_editor, 1);

    connectGuarded(m_editor, &QTextEdit::currentCharFormatChanged, this,
                   [this](const QTextCharFormat &f) { followFormat(f); });
    connectGuarded(m_editor, &QTextEdit::cursorPositionChanged, this, [this] { followAlignment(); });
    // Synchronises the toolbars with the starting format before any cursor movement has fired a
    // signal.
    followFormat(m_editor->currentCharFormat());
    followAlignment();
}

TRichEditFrame::~TRichEditFrame() = default;

void TRichEditFrame::buildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("tbNote"));
    m_toolBar->setAccessibleName(QStringLiteral("Note Tools"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    cbFonts = new QFontComboBox(m_toolBar);
    cbFonts->setObjectName(QStringLiteral("cbFonts"));
    cbFonts->setAccessibleName(QStringLiteral("Fonts"));
    cbFonts->setToolTip(QStringLiteral("Fonts"));
    cbFonts->setMaximumWidth(160);
    // QFontComboBox is editable, but the line edit is still checked before naming it.
    if (cbFonts->lineEdit())
        cbFonts->lineEdit()->setAccessibleName(QStringLiteral("Fonts"));
    m_toolBar->addWidget(cbFonts);
    connectGuarded(cbFonts, &QFontComboBox::textActivated, this, [this](const QString &name) { SetFontName(name); });

    cbSizes = new QComboBox(m_toolBar);
    cbSizes->setObjectName(QStringLiteral("cbSizes"));
    cbSizes->setAccessibleName(QStringLiteral("Sizes"));
    cbSizes->setToolTip(QStringLiteral("Sizes"));
    cbSizes->setEditable(true);
    // Typed sizes are applied through textActivated, not added to the list.
    cbSizes->setInsertPolicy(QComboBox::NoInsert);
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        cbSizes->addItem(QString::number(size));
    cbSizes->lineEdit()->setAccessibleName(QStringLiteral("Sizes"));
    m_toolBar->addWidget(cbSizes);
    connectGuarded(cbSizes, &QComboBox::textActivated, this, [this](const QString &text) { SetFontSize(text); });

    // Two rows: the character and paragraph formats, then the rest.
    QToolBar *bar = m_toolBar;
    // bar is captured by reference, so actions go to whichever toolbar bar points at when add is
    // called. The button name swaps the "ac" prefix for "bt": acBold gives btBold, and "&Print"
    // gives the tooltip "Print".
    auto add = [this, &bar](const QString &text, const QString &name, const QKeySequence &keys = {}) {
        auto *action = new QAction(text, this);
        action->setObjectName(name);
        action->setShortcut(keys);
        action->setToolTip(QString(text).remove(QLatin1Char('&')));
        bar->addAction(action);
        if (QWidget *button = bar->widgetForAction(action)) {
            button->setObjectName(QStringLiteral("bt") + name.mid(2));
            button->setAccessibleName(QString(text).remove(QLatin1Char('&')));
        }
        return action;
    };
    m_toolBar->addSeparator();
    acBold = add(QStringLiteral("Bold"), QStringLiteral("acBold"), QKeySequence::Bold);
    acItalic = add(QStringLiteral("Italic"), QStringLiteral("acItalic"), QKeySequence::Italic);
    acUnderline = add(QStringLiteral("Underline"), QStringLiteral("acUnderline"), QKeySequence::Underline);
    for (QAction *a : {acBold, acItalic, acUnderline})
        a->setCheckable(true);
    // triggered passes the new checked state, so the same action both sets and clears bold.
    connectGuarded(acBold, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
        mergeFormat(f);
    });
    connectGuarded(acItalic, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontItalic(on);
        mergeFormat(f);
    });
    connectGuarded(acUnderline, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontUnderline(on);
        mergeFormat(f);
    });

    m_toolBar->addSeparator();
    auto *alignments = new QActionGroup(this);
    acAlignLeft = add(QStringLiteral("Align Left"), QStringLiteral("acAlignLeft"));
    acAlignCentre = add(QStringLiteral("Align Centre"), QStringLiteral("acAlignCentre"));
    acAlignRight = add(QStringLiteral("Align Right"), QStringLiteral("acAlignRight"));
    // AlignAbsolute keeps left and right from swapping in right-to-left layouts.
    const std::pair<QAction *, Qt::Alignment> aligns[] = {
        {acAlignLeft, Qt::AlignLeft | Qt::AlignAbsolute},
        {acAlignCentre, Qt::AlignHCenter},
        {acAlignRight, Qt::AlignRight | Qt::AlignAbsolute}};
    for (const auto &[action, alignment] : aligns) {
        action->setCheckable(true);
        alignments->addAction(action);
        // The structured binding is copied into an init-capture, since bindings cannot be captured
        // directly in C++17.
        connectGuarded(action, &QAction::triggered, this,
                       [this, alignment = alignment] { m_editor->setAlignment(alignment); });
    }

    m_toolBar2 = new QToolBar(this);
    m_toolBar2->setObjectName(QStringLiteral("tbNote2"));
    m_toolBar2->setAccessibleName(QStringLiteral("More Note Tools"));
    m_toolBar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar = m_toolBar2;
    acUndo = add(QStringLiteral("Undo"), QStringLiteral("acUndo"));
    acRedo = add(QStringLiteral("Redo"), QStringLiteral("acRedo"));
    // Both start disabled and are enabled only by the editor's undoAvailable and redoAvailable
    // signals.
    acUndo->setEnabled(false);
    acRedo->setEnabled(false);
    connectGuarded(acUndo, &QAction::triggered, m_editor, [this] { m_editor->undo(); });
    connectGuarded(acRedo, &QAction::triggered, m_editor, [this] { m_editor->redo(); });
    connect(m_editor, &QTextEdit::undoAvailable, acUndo, &QAction::setEnabled);
    connect(m_editor, &QTextEdit::redoAvailable, acRedo, &QAction::setEnabled);

    m_toolBar2->addSeparator();
    m_toolBar2->addWidget(colourButton(QStringLiteral("Text Colour"), QStringLiteral("btTextColour"),
                                       &TRichEditFrame::SetTextColour));
    m_toolBar2->addWidget(colourButton(QStringLiteral("Background Colour"), QStringLiteral("btBackgroundColour"),
                                       &TRichEditFrame::SetBackgroundColour));

    m_toolBar2->addSeparator();
    acPrint = add(QStringLiteral("&Print"), QStringLiteral("acPrint"));
    acStamp = add(QStringLiteral("Stamp"), QStringLiteral("acStamp"));
    connectGuarded(acPrint, &QAction::triggered, this, [this] { Print(); });
    connectGuarded(acStamp, &QAction::triggered, this, [this] { Stamp(); });
}

QToolButton *TRichEditFrame::colourButton(const QString &text, const QString &objectName,
                                          void (TRichEditFrame::*apply)(const QColor &))
{
    auto *button = new QToolButton(m_toolBar2);
    button->setObjectName(objectName);
    button->setText(text);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(button);
    menu->setAccessibleName(text);
    // Only the background menu gets "Automatic", recognised by comparing member pointers; it
    // applies an invalid QColor, which SetBackgroundColour treats as "no background".
    if (apply == &TRichEditFrame::SetBackgroundColour) {
        QAction *none = menu->addAction(QStringLiteral("Automatic"));
        connectGuarded(none, &QAction::triggered, this, [this, apply] { (this->*apply)(QColor()); });
    }
    for (const PaletteColour &c : kPalette) {
        const QColor colour(c.rgb);
        QAction *a = menu->addAction(swatch(colour), QString::fromLatin1(c.name));
        connectGuarded(a, &QAction::triggered, this, [this, apply, colour] { (this->*apply)(colour); });
    }
    button->setMenu(menu);
    return button;
}

void TRichEditFrame::setContext(const TNoteContext &context)
{
    m_context = context;
    // Replaces any earlier highlighter; a context with no speller turns spelling off.
    setSpellChecker(context.speller);
}

void TRichEditFrame::setSpellChecker(std::shared_ptr<TSpellChecker> checker)
{
    // Deleting the old highlighter first means at most one highlights the document.
    delete m_spelling;
    m_spelling = nullptr;
    if (checker)
        m_spelling = new TSpellHighlighter(m_editor->document(), std::move(checker));
}

void TRichEditFrame::mergeFormat(const QTextCharFormat &format)
{
    // Without a selection QTextEdit changes the format of what is typed next.
    m_editor->mergeCurrentCharFormat(format);
    // Hands focus back to the editor after a toolbar or combo click, so typing continues in the
    // note.
    m_editor->setFocus();
}

void TRichEditFrame::SetFontName(const QString &name)
{
    // An empty font name leaves the format unchanged.
    if (name.isEmpty())
        return;
    QTextCharFormat f;
    f.setFontFamilies({name});
    mergeFormat(f);
}

void TRichEditFrame::SetFontSize(const QString &text)
{
    bool ok = false;
    const int size = text.trimmed().toInt(&ok);
    // Text such as "abc" or "0" is rejected, and the combo is reset to the current size instead of
    // keeping the bad entry.
    if (!ok || size <= 0) {
        followFormat(m_editor->currentCharFormat());
        return;
    }
    QTextCharFormat f;
    f.setFontPointSize(size);
    mergeFormat(f);
}

void TRichEditFrame::SetTextColour(const QColor &colour)
{
    QTextCharFormat f;
    f.setForeground(colour);
    mergeFormat(f);
}

void TRichEditFrame::SetBackgroundColour(const QColor &colour)
{
    // A real colour can be merged; clearing needs its own path because merging a format only adds
    // properties and cannot remove one.
    if (colour.isValid()) {
        QTextCharFormat f;
        f.setBackground(colour);
        mergeFormat(f);
        return;
    }
    // Automatic: no background of its own.
    QTextCursor cursor = m_editor->textCursor();
    // With no selection only the format for the next typed text loses its background.
    if (!cursor.hasSelection()) {
        QTextCharFormat f = m_editor->currentCharFormat();
        f.clearBackground();
        m_editor->setCurrentCharFormat(f);
        return;
    }
    const int end = cursor.selectionEnd();
    QTextCursor walk(m_editor->document());
    walk.beginEditBlock();
    // Goes one character at a time so each keeps its own font and colour while losing only the
    // background. A selection from 5 to 8 rewrites three characters, all in one undo step.
    for (int pos = cursor.selectionStart(); pos < end; ++pos) {
        walk.setPosition(pos);
        walk.setPosition(pos + 1, QTextCursor::KeepAnchor);
        QTextCharFormat f = walk.charFormat();
        f.clearBackground();
        walk.setCharFormat(f);
    }
    walk.endEditBlock();
}

void TRichEditFrame::followFormat(const QTextCharFormat &format)
{
    // Blocking the combos' signals keeps these updates from feeding back into the format.
    const QSignalBlocker fonts(cbFonts);
    const QSignalBlocker sizes(cbSizes);
    const QStringList families = format.fontFamilies().toStringList();
    // A format with no family or point size shows the editor's own font instead.
    cbFonts->setCurrentFont(QFont(families.isEmpty() ? m_editor->font().family() : families.first()));
    const double points = format.fontPointSize() > 0 ? format.fontPointSize() : m_editor->font().pointSizeF();
    cbSizes->setEditText(QString::number(qRound(points)));
    // Weights above Bold, such as ExtraBold, also show as bold.
    acBold->setChecked(format.fontWeight() >= QFont::Bold);
    acItalic->setChecked(format.fontItalic());
    acUnderline->setChecked(format.fontUnderline());
}

void TRichEditFrame::followAlignment()
{
    const Qt::Alignment a = m_editor->alignment();
    // Centre is tested first; anything that is neither centre nor right, justified text included,
    // shows as left.
    if (a & Qt::AlignHCenter)
        acAlignCentre->setChecked(true);
    else if (a & Qt::AlignRight)
        acAlignRight->setChecked(true);
    else
        acAlignLeft->setChecked(true);
}

void TRichEditFrame::Stamp()
{
    const QTextCharFormat before = m_editor->currentCharFormat();
    // Builds the stamp from the current typing format so it matches the surrounding text's font
    // and size.
    insertStampLine(*m_editor->document(), m_context.stampText(), before);
    // Typing goes on at the start of the line below the stamp, as it was formatted.
    QTextCursor cursor(m_editor->document());
    // The second block is the former first line, pushed down by insertStampLine.
    cursor.setPosition(m_editor->document()->firstBlock().next().position());
    m_editor->setTextCursor(cursor);
    // Restores the earlier format so new typing is not bold and silver.
    m_editor->setCurrentCharFormat(before);
    m_editor->setFocus();
}

void TRichEditFrame::Print()
{
    PrintRichText(this, *m_editor->document(), QStringLiteral("Note"));
}

QMenu *TRichEditFrame::CreateContextMenu(const QPoint &at)
{
    auto *menu = new QMenu(this);
    menu->setAccessibleName(QStringLiteral("Note Menu"));
    if (m_spelling) {
        // Spelling looks at the word under the mouse, not at the text cursor.
        const int position = m_editor->cursorForPosition(at).position();
        int start = 0;
        const QString word = TSpellHighlighter::wordAt(*m_editor->document(), position, &start);
        if (!word.isEmpty() && !m_spelling->checker()->IsCorrect(word)) {
            const QStringList suggestions = m_spelling->checker()->Suggestions(word).mid(0, kMaxSuggestions);
            for (const QString &s : suggestions) {
                QAction *a = menu->addAction(s);
                // The word's start and length are captured when the menu is built, so the
                // replacement targets that span even if the cursor has moved.
                connectGuarded(a, &QAction::triggered, this, [this, start, length = int(word.size()), s] {
                    QTextCursor cursor(m_editor->document());
                    cursor.setPosition(start);
                    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
                    cursor.insertText(s);
                });
            }
            // A misspelt word with no suggestions gets a disabled placeholder entry, so the menu
            // still shows it was recognised.
            if (suggestions.isEmpty())
                menu->addAction(QStringLiteral("(no suggestions)"))->setEnabled(false);
            menu->addSeparator();
        }
    }
    const bool selection = m_editor->textCursor().hasSelection();
    QAction *undo = menu->addAction(QStringLiteral("Undo"));
    // Follows the document's undo stack, unlike the toolbar Undo, which follows the editor's
    // signal.
    undo->setEnabled(m_editor->document()->isUndoAvailable());
    connectGuarded(undo, &QAction::triggered, m_editor, [this] { m_editor->undo(); });
    menu->addSeparator();
    QAction *cut = menu->addAction(QStringLiteral("Cut"));
    cut->setEnabled(selection);
    connectGuarded(cut, &QAction::triggered, m_editor, [this] { m_editor->cut(); });
    QAction *copy = menu->addAction(QStringLiteral("Copy"));
    copy->setEnabled(selection);
    connectGuarded(copy, &QAction::triggered, m_editor, [this] { m_editor->copy(); });
    QAction *paste = menu->addAction(QStringLiteral("Paste"));
    paste->setEnabled(m_editor->canPaste());
    connectGuarded(paste, &QAction::triggered, m_editor, [this] { m_editor->paste(); });
    QAction *del = menu->addAction(QStringLiteral("Delete"));
    del->setEnabled(selection);
    // Works on a copy of the text cursor, which still edits the shared document.
    connectGuarded(del, &QAction::triggered, m_editor, [this] { m_editor->textCursor().removeSelectedText(); });
    menu->addSeparator();
    QAction *all = menu->addAction(QStringLiteral("Select All"));
    connectGuarded(all, &QAction::triggered, m_editor, [this] { m_editor->selectAll(); });
    return menu;
}

// ---- TRichEditForm ----

TRichEditForm::TRichEditForm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("RichEditForm"));
    setWindowTitle(QStringLiteral("Note Editor"));
    resize(680, 400);
    m_frame = new TRichEditFrame(this);
    auto *buttons = new QDialogButtonBox(this);
    btOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setAccessibleName(QStringLiteral("OK"));
    btCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAccessibleName(QStringLiteral("Cancel"));
    // Neither button becomes the default when focused.
    btOK->setAutoDefault(false);
    btCancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connectGuarded(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_frame, 1);
    layout->addWidget(buttons);
}

void TRichEditForm::setAddMode(bool on)
{
    m_addMode = on;
    setWindowTitle(on ? QStringLiteral("Add a Note") : QStringLiteral("Note Editor"));
    // The stamp action is hidden in add mode, where EditNote adds the stamp itself on OK.
    m_frame->stampAction()->setVisible(!on);
}

void TRichEditForm::setStart(int selectionStart, int selectionLength, const QString &firstKey)
{
    // Only stored here; showEvent applies them once the editor is visible.
    m_selStart = selectionStart;
    m_selLength = selectionLength;
    m_firstKey = firstKey;
}

void TRichEditForm::showEvent(QShowEvent *event)
{
    TBaseForm::showEvent(event);
    // std::exchange makes this run on the first show only; later shows keep the user's cursor.
    if (std::exchange(m_started, true))
        return;
    QTextEdit *editor = m_frame->editor();
    editor->setFocus();
    const QTextCharFormat typing = editor->currentCharFormat();
    QTextCursor cursor(editor->document());
    // characterCount includes the final paragraph separator, so last is the end of the text: for
    // "abc" it is 3, and a stored start of 10 clamps to 3.
    const int last = editor->document()->characterCount() - 1;
    cursor.setPosition(std::clamp(m_selStart, 0, last));
    cursor.setPosition(std::clamp(m_selStart + m_selLength, 0, last), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    // Setting the cursor in an empty document drops the typing format, so it is put back;
    // otherwise the format of the text at the cursor applies.
    if (editor->document()->isEmpty())
        editor->setCurrentCharFormat(typing);
    // The key that opened the editor is typed into the note, replacing any selection.
    if (!m_firstKey.isEmpty())
        editor->insertPlainText(m_firstKey);
}

// ---- EditNote ----

void ComposeAddedNote(QTextDocument &doc, const QByteArray &oldNote, const QString &stamp,
                      const QTextCharFormat &baseFormat)
{
    // The entry's layout, top to bottom: stamp, the text written, an empty line, a silver rule,
    // then the previous note.
    insertStampLine(doc, stamp, baseFormat);
    TrimTrailingBlankLines(doc);
    QTextCursor cursor(&doc);
    cursor.movePosition(QTextCursor::End);
    // Ensures the text ends in an empty block before the new line and rule are appended.
    if (!cursor.block().text().isEmpty())
        cursor.insertBlock();
    AppendNewLine(doc);
    AppendRule(doc, kSilver);
    if (!oldNote.isEmpty())
        AppendRichTextField(doc, oldNote);
}

bool EditNote(QTextEdit *noteField, bool addMode, const QString &firstKey, const TNoteContext &context)
{
    // The form lives on the stack and is parented to the field's window, so it is centred and
    // modal over it.
    TRichEditForm form(noteField->window());
    form.frame()->setContext(context);
    form.setAddMode(addMode);
    TNoteTextEdit *editor = form.frame()->editor();
    const QTextCharFormat base = clinicalFormat(context.prefs);
    int start = 0;
    int length = 0;
    // In add mode the editor starts empty with the selection at 0; in edit mode it gets a copy of
    // the field and its selection.
    if (!addMode) {
        LoadRichText(*editor->document(), SaveRichText(*noteField->document()));
        const QTextCursor selection = noteField->textCursor();
        start = selection.selectionStart();
        length = selection.selectionEnd() - selection.selectionStart();
    }
    // Clearing the stacks keeps the load from being undone back to an empty editor.
    editor->document()->clearUndoRedoStacks();
    editor->setCurrentCharFormat(base);
    form.setStart(start, length, firstKey);
    // Window placement is restored and saved only when there are preferences.
    if (context.prefs)
        RestorePlacement(*context.prefs, &form, true);
    const bool accepted = form.exec() == QDialog::Accepted;
    if (context.prefs)
        SavePlacement(*context.prefs, &form, true);
    if (!accepted)
        return false;

    QTextDocument &text = *editor->document();
    if (addMode) {
        // An entry with nothing written in it is not added.
        if (text.toPlainText().trimmed().isEmpty() && text.toPlainText().indexOf(QChar::ObjectReplacementCharacter) < 0)
            return false;
        // An empty field passes an empty array, so ComposeAddedNote appends no old note.
        const QByteArray old = noteField->document()->isEmpty() ? QByteArray() : SaveRichText(*noteField->document());
        ComposeAddedNote(text, old, context.stampText(), base);
    }
    // The field is replaced through a save and load, so it gets a separate copy of the editor's
    // document.
    LoadRichText(*noteField->document(), SaveRichText(text));
    return true;
}

bool EditNote(QTextEdit *noteField, bool addMode, const QString &firstKey)
{
    TNoteContext context;
    // The staff name is looked up only when there is a database and a staff ID above zero;
    // otherwise the stamp has no name.
    if (Globals::dmDB && Globals::StaffID > 0)
        context.staffName = Globals::dmDB->StaffName(Globals::StaffID);
    context.prefs = Globals::Prefs;
    context.speller = TSpellChecker::Default();
    return EditNote(noteField, addMode, firstKey, context);
}
