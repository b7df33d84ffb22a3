#pragma once
#include "shell/ui/baseform.h"

#include <QDateTime>
#include <QTextEdit>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFontComboBox;
class QMenu;
class QToolBar;
class QToolButton;
class TPrefs;
class TSpellChecker;
class TSpellHighlighter;

// The text box of the note editor: pasted or dropped rich text arrives without the
// pictures it names, so that nothing outside the note is ever read.
class TNoteTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit TNoteTextEdit(QWidget *parent = nullptr);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QVariant loadResource(int type, const QUrl &name) override;
};

// What the note editor needs from the session: who writes, the preferences and the clock.
struct TNoteContext {
    QString staffName;
    TPrefs *prefs = nullptr; // none: default font, no stored placement
    std::function<QDateTime()> now;
    // Spelling; none leaves it off.
    std::shared_ptr<TSpellChecker> speller;

    QDateTime currentTime() const { return now ? now() : QDateTime::currentDateTime(); }
    // name + " wrote on " + short date + " " + short time
    QString stampText() const;
};

// The editing frame: the text box, its tool bar and its right-click menu.
class TRichEditFrame : public QWidget {
    Q_OBJECT
public:
    explicit TRichEditFrame(QWidget *parent = nullptr);
    ~TRichEditFrame() override;

    TNoteTextEdit *editor() const { return m_editor; }
    QAction *stampAction() const { return acStamp; }
    QAction *printAction() const { return acPrint; }

    void setContext(const TNoteContext &context);
    void setSpellChecker(std::shared_ptr<TSpellChecker> checker);
    TSpellHighlighter *spellHighlighter() const { return m_spelling; }

    // Inserts the stamp line (bold, silver) at the top; typing then goes on below it in
    // the format it had before.
    void Stamp();
    void Print();
    // The menu a right click at a point of the text box shows: suggestions for a
    // misspelt word under it, then Undo, Cut, Copy, Paste, Delete, Select All.
    QMenu *CreateContextMenu(const QPoint &at);

    // Formatting: the selection, or with none, what is typed next.
    void SetFontName(const QString &name);
    void SetFontSize(const QString &text); // a whole number of points; other text is ignored
    void SetTextColour(const QColor &colour);
    void SetBackgroundColour(const QColor &colour);

private:
    void buildToolBar();
    void mergeFormat(const QTextCharFormat &format);
    void followFormat(const QTextCharFormat &format);
    void followAlignment();
    QToolButton *colourButton(const QString &text, const QString &objectName, void (TRichEditFrame::*apply)(const QColor &));

    TNoteContext m_context;
    TNoteTextEdit *m_editor = nullptr;
    QToolBar *m_toolBar = nullptr;
    QToolBar *m_toolBar2 = nullptr;
    TSpellHighlighter *m_spelling = nullptr;
    QFontComboBox *cbFonts = nullptr;
    QComboBox *cbSizes = nullptr;
    QAction *acBold = nullptr;
    QAction *acItalic = nullptr;
    QAction *acUnderline = nullptr;
    QAction *acAlignLeft = nullptr;
    QAction *acAlignCentre = nullptr;
    QAction *acAlignRight = nullptr;
    QAction *acUndo = nullptr;
    QAction *acRedo = nullptr;
    QAction *acPrint = nullptr;
    QAction *acStamp = nullptr;
};

// The note editor window ("Note Editor"; "Add a Note" in add mode) with OK and Cancel.
class TRichEditForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TRichEditForm(QWidget *owner = nullptr);

    TRichEditFrame *frame() const { return m_frame; }
    QPushButton *okButton() const { return btOK; }
    QPushButton *cancelButton() const { return btCancel; }

    void setAddMode(bool on);
    bool addMode() const { return m_addMode; }
    // The selection to restore and the key to type when the window is shown.
    void setStart(int selectionStart, int selectionLength, const QString &firstKey);

protected:
    void showEvent(QShowEvent *event) override;

private:
    TRichEditFrame *m_frame = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;
    bool m_addMode = false;
    bool m_started = false;
    int m_selStart = 0;
    int m_selLength = 0;
    QString m_firstKey;
};

// Edits a note field in the modal note editor. Add mode writes a new entry, stamped and
// put above the older ones, which stay as they were; otherwise the whole note is edited.
// OK replaces the field's text (the caller stores the field, see SaveRichText); Cancel
// changes nothing. Gives whether the field was changed.
bool EditNote(QTextEdit *noteField, bool addMode, const QString &firstKey, const TNoteContext &context);
// The same for the logged-on user, with the program's preferences and dictionary.
bool EditNote(QTextEdit *noteField, bool addMode, const QString &firstKey);

// The new entry's text (newEntry) stamped and put above the old note: the stamp line
// (bold, silver), the entry, a blank line, a silver rule, then the old note.
void ComposeAddedNote(QTextDocument &newEntry, const QByteArray &oldNote, const QString &stamp,
                      const QTextCharFormat &baseFormat);
