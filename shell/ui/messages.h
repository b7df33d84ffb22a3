#pragma once
#include "base/messagekinds.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The program's message boxes. Every function shows a TMyMessageForm owned by
// the active window; an empty caption gives the kind's default caption.
// Line breaks in texts are "\r" (a "\n" works too).

// Caption and image of a caller-defined button (Custom1..Custom3).
struct TCustomButton {
    QString caption;
    int image = -1; // index in the shared 16-pixel image list; -1 for none
};

// Everything about one box as it would appear; given to the answerer in tests.
struct ShownMessage {
    TMsgDlgType kind = TMsgDlgType::Information;
    QString text;                 // as given ("\r" line breaks kept)
    QString caption;              // as shown: default of the kind applied
    QList<TMsgDlgBtn> buttons;    // in box order
    QStringList buttonCaptions;   // as shown, with their "&"
    QString checkBoxText;         // empty when the box has no check box
    bool checkBoxInitially = false;
};

// What an answerer returns: the modal result, and whether the check box ends ticked.
struct MessageAnswer {
    MessageAnswer(int result = mrNone, bool ticked = false) : result(result), ticked(ticked) {}
    int result;
    bool ticked;
};

// While set, no box is shown: every message goes to the answerer, whose answer is
// returned as if the user had given it. For tests and unattended runs.
using MessageAnswerer = std::function<MessageAnswer(const ShownMessage &)>;
void setMessageAnswerer(MessageAnswerer answerer);
MessageAnswerer messageAnswerer();

// Installs an answerer for the lifetime of the object and restores the previous one.
class ScopedMessageAnswerer {
public:
    explicit ScopedMessageAnswerer(MessageAnswerer answerer);
    ~ScopedMessageAnswerer();
    ScopedMessageAnswerer(const ScopedMessageAnswerer &) = delete;
    ScopedMessageAnswerer &operator=(const ScopedMessageAnswerer &) = delete;

private:
    MessageAnswerer m_previous;
};

// Default caption of a kind ("Warning", "Error", "Information", "Confirm", program title).
QString defaultCaption(TMsgDlgType kind);
// The caption a box of this kind shows for the given one.
QString effectiveCaption(TMsgDlgType kind, const QString &caption);
// Caption of a standard button as shown on the box (with its "&"), or the custom caption.
QString buttonCaption(TMsgDlgBtn button, const QList<TCustomButton> &custom = {});
int buttonModalResult(TMsgDlgBtn button);

// The general form every function below goes through. buttonWidth is in dialog
// units (4 per average character). checked (may be null) gives the box's initial
// state and receives its final state.
int ShowMessageBox(TMsgDlgType kind, const QString &text, const QString &caption, QList<TMsgDlgBtn> buttons,
                   const QList<TCustomButton> &custom = {}, int buttonWidth = 60,
                   const QString &checkBoxText = {}, bool *checked = nullptr);

void ShowInfo(const QString &text, const QString &caption = {});
void ShowWarning(const QString &text, const QString &caption = {});
void ShowError(const QString &text, const QString &caption = {});
bool AskYesNo(const QString &text, const QString &caption = {});
int AskYesNoCancel(const QString &text, const QString &caption = {});
// Custom1 carries caption1; Custom2 and Custom3 appear only when their caption is given.
int AskCustom(const QString &text, const QString &caption, int buttonWidth, int image3, const QString &caption3,
              int image2, const QString &caption2, int image1, const QString &caption1);
// hide receives the state of "&Hide this message in future".
void ShowInfoHideable(const QString &text, const QString &caption, bool &hide);
void ShowWarningHideable(const QString &text, const QString &caption, bool &hide);
// dontAsk receives the state of "&Don't ask this question again".
bool AskYesNoDontAsk(const QString &text, const QString &caption, bool &dontAsk);
int AskYesNoCancelDontAsk(const QString &text, const QString &caption, bool &dontAsk);

// Shows one "text|caption" message (text before the first "|", caption after it).
void ShowMessageText(const QString &message, TMsgDlgType kind = TMsgDlgType::Warning);

// Optional messages by name (see messagenames.h), hidden state kept per user in
// the preferences (Globals::Prefs). Nothing is shown when the message is hidden.
void ShowInfoOptional(const QString &messageName, const QString &text, const QString &caption = {});
void ShowWarningOptional(const QString &messageName, const QString &text, const QString &caption = {});
// Asks unless the question is hidden, in which case the answer is Yes.
bool AskYesNoOptional(const QString &messageName, const QString &text, const QString &caption = {});

// The text Ctrl+C puts on the clipboard for a box (lines end with CR LF).
QString messageClipboardText(const QString &caption, const QString &text, const QStringList &buttonCaptions);
