/*
 * Shows the program's message boxes and returns modal results. Every helper goes through
 * ShowMessageBox, which orders the buttons first. When an answerer is set, it receives a
 * ShownMessage describing the box and no window is shown; otherwise a TMyMessageForm runs, and its
 * result and check box are read back. The answerer is set directly or for one scope by
 * ScopedMessageAnswerer. The Optional variants skip a box that Globals::Prefs marks hidden and
 * record the choice when the user ticks its check box.
 */
#include "shell/ui/messages.h"

#include "base/appinfo.h"
#include "base/exceptions.h"
#include "base/prefs.h"
#include "shell/ui/globals.h"
#include "shell/ui/mymessageform.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHash>
#include <QPushButton>

namespace {

// Empty until set; while set, ShowMessageBox asks it instead of opening a window.
MessageAnswerer g_answerer;

// '&' marks the access key in the check box texts.
const QString kHideText = QStringLiteral("&Hide this message in future");
const QString kDontAskText = QStringLiteral("&Don't ask this question again");

// The platform's own captions for standard buttons (translated with Qt).
QString standardCaption(QDialogButtonBox::StandardButton which)
{
    // Each caption is whatever Qt gives that button. It is read once from a temporary
    // QDialogButtonBox and then served from the cache.
    static QHash<int, QString> cache;
    auto it = cache.constFind(int(which));
    if (it != cache.constEnd())
        return *it;
    QDialogButtonBox box;
    const QString text = box.addButton(which)->text();
    cache.insert(int(which), text);
    return text;
}

} // namespace

void setMessageAnswerer(MessageAnswerer answerer)
{
    g_answerer = std::move(answerer);
}

MessageAnswerer messageAnswerer()
{
    return g_answerer;
}

// Saves the current answerer and installs the new one. The destructor puts the saved one back, so
// nested scopes unwind in reverse order.
ScopedMessageAnswerer::ScopedMessageAnswerer(MessageAnswerer answerer) : m_previous(g_answerer)
{
    g_answerer = std::move(answerer);
}

ScopedMessageAnswerer::~ScopedMessageAnswerer()
{
    g_answerer = std::move(m_previous);
}

QString defaultCaption(TMsgDlgType kind)
{
    switch (kind) {
    case TMsgDlgType::Warning: return QStringLiteral("Warning");
    case TMsgDlgType::Error: return QStringLiteral("Error");
    case TMsgDlgType::Information: return QStringLiteral("Information");
    case TMsgDlgType::Confirmation: return QStringLiteral("Confirm");
    case TMsgDlgType::Custom: break;
    }
    // Custom and any unlisted kind use the program title.
    return AppInfo::programTitle();
}

// An empty caption falls back to the kind's default: a Warning with "" gets "Warning".
QString effectiveCaption(TMsgDlgType kind, const QString &caption)
{
    // A custom box always carries the program title.
    if (kind == TMsgDlgType::Custom || caption.isEmpty())
        return defaultCaption(kind);
    return caption;
}

QString buttonCaption(TMsgDlgBtn button, const QList<TCustomButton> &custom)
{
    switch (button) {
    case TMsgDlgBtn::Yes: return standardCaption(QDialogButtonBox::Yes);
    case TMsgDlgBtn::No: return standardCaption(QDialogButtonBox::No);
    case TMsgDlgBtn::OK: return standardCaption(QDialogButtonBox::Ok);
    case TMsgDlgBtn::Cancel: return standardCaption(QDialogButtonBox::Cancel);
    case TMsgDlgBtn::Abort: return standardCaption(QDialogButtonBox::Abort);
    case TMsgDlgBtn::Retry: return standardCaption(QDialogButtonBox::Retry);
    case TMsgDlgBtn::Ignore: return standardCaption(QDialogButtonBox::Ignore);
    case TMsgDlgBtn::All: return QStringLiteral("&All"); // Qt has no standard "All" button
    case TMsgDlgBtn::NoToAll: return standardCaption(QDialogButtonBox::NoToAll);
    case TMsgDlgBtn::YesToAll: return standardCaption(QDialogButtonBox::YesToAll);
    case TMsgDlgBtn::Help: return standardCaption(QDialogButtonBox::Help);
    // Custom1 to Custom3 read positions 0 to 2 of custom. QList::value returns a
    // default-constructed entry for a missing position, which gives an empty caption.
    case TMsgDlgBtn::Custom1: return custom.value(0).caption;
    case TMsgDlgBtn::Custom2: return custom.value(1).caption;
    case TMsgDlgBtn::Custom3: return custom.value(2).caption;
    }
    return {};
}

int buttonModalResult(TMsgDlgBtn button)
{
    switch (button) {
    case TMsgDlgBtn::Yes: return mrYes;
    case TMsgDlgBtn::No: return mrNo;
    case TMsgDlgBtn::OK: return mrOk;
    case TMsgDlgBtn::Cancel: return mrCancel;
    case TMsgDlgBtn::Abort: return mrAbort;
    case TMsgDlgBtn::Retry: return mrRetry;
    case TMsgDlgBtn::Ignore: return mrIgnore;
    case TMsgDlgBtn::All: return mrAll;
    case TMsgDlgBtn::NoToAll: return mrNoToAll;
    case TMsgDlgBtn::YesToAll: return mrYesToAll;
    // Help gives mrNone, the same result as an unknown button.
    case TMsgDlgBtn::Help: return mrNone;
    case TMsgDlgBtn::Custom1: return mrCustom1;
    case TMsgDlgBtn::Custom2: return mrCustom2;
    case TMsgDlgBtn::Custom3: return mrCustom3;
    }
    return mrNone;
}

QString messageClipboardText(const QString &caption, const QString &text, const QStringList &buttonCaptions)
{
    const QString dashes = QString(27, QLatin1Char('-'));
    const QString eol = QStringLiteral("\r\n");
    QString body = text;
    // All line endings become "\r\n". Pairs collapse to '\n' first, so "a\r\nb" does not turn into
    // two breaks.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), eol);
    QString buttons;
    for (QString b : buttonCaptions) {
        // '&&' stands for a literal '&', so it is parked as \x01 while single '&'s are removed:
        // "&Save && Close" becomes "Save & Close".
        b.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        b.remove(QLatin1Char('&'));
        b.replace(QLatin1Char('\x01'), QLatin1Char('&'));
        buttons += b + QStringLiteral("   ");
    }
    // Caption, body and the button captions (each followed by three spaces) sit between lines of
    // 27 dashes.
    return dashes + eol + caption + eol + dashes + eol + body + eol + dashes + eol + buttons + eol + dashes + eol;
}

int ShowMessageBox(TMsgDlgType kind, const QString &text, const QString &caption, QList<TMsgDlgBtn> buttons,
                   const QList<TCustomButton> &custom, int buttonWidth, const QString &checkBoxText, bool *checked)
{
    // The buttons are ordered before either path, so the answerer sees the same order the form
    // would show.
    buttons = TMyMessageForm::orderButtons(std::move(buttons));
    if (g_answerer) {
        ShownMessage shown;
        shown.kind = kind;
        shown.text = text;
        shown.caption = effectiveCaption(kind, caption);
        shown.buttons = buttons;
        for (TMsgDlgBtn b : buttons)
            shown.buttonCaptions << buttonCaption(b, custom);
        shown.checkBoxText = checkBoxText;
        // Starts unticked when no pointer is given.
        shown.checkBoxInitially = checked && *checked;
        // Copy: the answerer may replace itself while answering.
        const MessageAnswerer answerer = g_answerer;
        const MessageAnswer answer = answerer(shown);
        // *checked is written only when a check box exists, that is, when its text is not empty.
        if (checked && !checkBoxText.isEmpty())
            *checked = answer.ticked;
        return answer.result;
    }

    TMyMessageForm box(kind, text, caption, buttons, custom, buttonWidth, checkBoxText,
                       TMyMessageForm::ownerWindow());
    // *checked is used as the starting state and written back only when the form has a check box
    // and a pointer was given.
    if (box.checkBox() && checked)
        box.checkBox()->setChecked(*checked);
    const int result = box.execute();
    if (box.checkBox() && checked)
        *checked = box.checkBox()->isChecked();
    return result;
}

void ShowInfo(const QString &text, const QString &caption)
{
    ShowMessageBox(TMsgDlgType::Information, text, caption, {TMsgDlgBtn::OK});
}

void ShowWarning(const QString &text, const QString &caption)
{
    ShowMessageBox(TMsgDlgType::Warning, text, caption, {TMsgDlgBtn::OK});
}

void ShowError(const QString &text, const QString &caption)
{
    ShowMessageBox(TMsgDlgType::Error, text, caption, {TMsgDlgBtn::OK});
}

bool AskYesNo(const QString &text, const QString &caption)
{
    return ShowMessageBox(TMsgDlgType::Confirmation, text, caption, {TMsgDlgBtn::Yes, TMsgDlgBtn::No}) == mrYes;
}

int AskYesNoCancel(const QString &text, const QString &caption)
{
    return ShowMessageBox(TMsgDlgType::Confirmation, text, caption,
                          {TMsgDlgBtn::Yes, TMsgDlgBtn::No, TMsgDlgBtn::Cancel});
}

int AskCustom(const QString &text, const QString &caption, int buttonWidth, int image3, const QString &caption3,
              int image2, const QString &caption2, int image1, const QString &caption1)
{
    // Custom1 is always shown; Custom2 and Custom3 only with non-empty captions. The custom list
    // always holds three entries, so positions line up with Custom1 to Custom3 even when a button
    // is left out.
    QList<TMsgDlgBtn> buttons{TMsgDlgBtn::Custom1};
    if (!caption2.isEmpty())
        buttons << TMsgDlgBtn::Custom2;
    if (!caption3.isEmpty())
        buttons << TMsgDlgBtn::Custom3;
    const QList<TCustomButton> custom{{caption1, image1}, {caption2, image2}, {caption3, image3}};
    return ShowMessageBox(TMsgDlgType::Confirmation, text, caption, buttons, custom, buttonWidth);
}

void ShowInfoHideable(const QString &text, const QString &caption, bool &hide)
{
    // hide serves as both the starting state and the result of the check box; 60 is the button
    // width.
    ShowMessageBox(TMsgDlgType::Information, text, caption, {TMsgDlgBtn::OK}, {}, 60, kHideText, &hide);
}

void ShowWarningHideable(const QString &text, const QString &caption, bool &hide)
{
    ShowMessageBox(TMsgDlgType::Warning, text, caption, {TMsgDlgBtn::OK}, {}, 60, kHideText, &hide);
}

bool AskYesNoDontAsk(const QString &text, const QString &caption, bool &dontAsk)
{
    return ShowMessageBox(TMsgDlgType::Confirmation, text, caption, {TMsgDlgBtn::Yes, TMsgDlgBtn::No}, {}, 60,
                          kDontAskText, &dontAsk) == mrYes;
}

int AskYesNoCancelDontAsk(const QString &text, const QString &caption, bool &dontAsk)
{
    return ShowMessageBox(TMsgDlgType::Confirmation, text, caption,
                          {TMsgDlgBtn::Yes, TMsgDlgBtn::No, TMsgDlgBtn::Cancel}, {}, 60, kDontAskText, &dontAsk);
}

void ShowMessageText(const QString &message, TMsgDlgType kind)
{
    QString text, caption;
    splitMessage(message, text, caption);
    ShowMessageBox(kind, text, caption, {TMsgDlgBtn::OK});
}

namespace {

void showOptional(TMsgDlgType kind, const QString &name, const QString &text, const QString &caption)
{
    // A message already marked hidden is not shown. Without prefs the box always shows and the
    // choice is not recorded.
    TPrefs *prefs = Globals::Prefs;
    if (prefs && prefs->IsHidden(name))
        return;
    // Starts false, so the check box always opens unticked.
    bool hide = false;
    ShowMessageBox(kind, text, caption, {TMsgDlgBtn::OK}, {}, 60, kHideText, &hide);
    if (prefs && hide)
        prefs->SetHidden(name, true);
}

} // namespace

void ShowInfoOptional(const QString &messageName, const QString &text, const QString &caption)
{
    showOptional(TMsgDlgType::Information, messageName, text, caption);
}

void ShowWarningOptional(const QString &messageName, const QString &text, const QString &caption)
{
    showOptional(TMsgDlgType::Warning, messageName, text, caption);
}

bool AskYesNoOptional(const QString &messageName, const QString &text, const QString &caption)
{
    TPrefs *prefs = Globals::Prefs;
    // A hidden question counts as Yes without showing anything.
    if (prefs && prefs->IsHidden(messageName))
        return true;
    bool dontAsk = false;
    const bool yes = AskYesNoDontAsk(text, caption, dontAsk);
    // The tick is recorded whichever button was pressed, so later calls return true.
    if (prefs && dontAsk)
        prefs->SetHidden(messageName, true);
    return yes;
}
