/*
 * Builds and runs the program's modal message box. The constructor sorts and dedupes the requested
 * buttons, makes one push button per kind in that order, and picks the Enter and Esc buttons from
 * fixed priority lists. buildLayout then sizes and places every widget by hand in dialog units
 * derived from the box font, and centres the box on its screen. execute beeps and runs the dialog.
 * Key handling adds Ctrl+C copying and routes Esc and title-bar closing to the cancel button's
 * result. Two file-level statics hold the registered main window used by ownerWindow and the icon
 * provider for custom buttons.
 */
#include "shell/ui/mymessageform.h"
#include "shell/ui/guarded.h"

#include "base/appinfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

// A QPointer, so it reads as null once the main window is destroyed rather than dangling.
QPointer<QWidget> g_mainWindow;
// Unset means custom buttons get no image, whatever index they carry.
std::function<QIcon(int)> g_imageProvider;

// *has tells the caller whether to show an icon at all; Custom is the one kind with none, and the
// returned value is then only a placeholder.
QStyle::StandardPixmap kindIcon(TMsgDlgType kind, bool *has)
{
    *has = true;
    switch (kind) {
    case TMsgDlgType::Warning: return QStyle::SP_MessageBoxWarning;
    case TMsgDlgType::Error: return QStyle::SP_MessageBoxCritical;
    case TMsgDlgType::Information: return QStyle::SP_MessageBoxInformation;
    case TMsgDlgType::Confirmation: return QStyle::SP_MessageBoxQuestion;
    case TMsgDlgType::Custom: break;
    }
    *has = false;
    return QStyle::SP_CustomBase;
}

QIcon buttonIcon(const QStyle *style, TMsgDlgBtn button, const QList<TCustomButton> &custom)
{
    // An image index below zero, a custom list too short for the button, or no registered provider
    // each give an empty icon rather than an error.
    auto customIcon = [&](int i) {
        if (i >= custom.size() || custom[i].image < 0 || !g_imageProvider)
            return QIcon();
        return g_imageProvider(custom[i].image);
    };
    switch (button) {
    case TMsgDlgBtn::Yes: return style->standardIcon(QStyle::SP_DialogYesButton);
    case TMsgDlgBtn::No: return style->standardIcon(QStyle::SP_DialogNoButton);
    case TMsgDlgBtn::OK: return style->standardIcon(QStyle::SP_DialogOkButton);
    case TMsgDlgBtn::Cancel: return style->standardIcon(QStyle::SP_DialogCancelButton);
    case TMsgDlgBtn::Abort: return style->standardIcon(QStyle::SP_DialogAbortButton);
    case TMsgDlgBtn::Retry: return style->standardIcon(QStyle::SP_DialogRetryButton);
    case TMsgDlgBtn::Ignore: return style->standardIcon(QStyle::SP_DialogIgnoreButton);
    case TMsgDlgBtn::All: return style->standardIcon(QStyle::SP_DialogYesToAllButton);
    case TMsgDlgBtn::NoToAll: return style->standardIcon(QStyle::SP_DialogNoToAllButton);
    case TMsgDlgBtn::YesToAll: return style->standardIcon(QStyle::SP_DialogYesToAllButton);
    case TMsgDlgBtn::Help: return style->standardIcon(QStyle::SP_DialogHelpButton);
    case TMsgDlgBtn::Custom1: return customIcon(0);
    case TMsgDlgBtn::Custom2: return customIcon(1);
    case TMsgDlgBtn::Custom3: return customIcon(2);
    }
    return {};
}

// Strips mnemonic markers for names and widths. A doubled "&&" is parked as \x01 so it survives
// the removal and comes back as one literal "&": "&Yes" gives "Yes", "Save && Exit" gives "Save &
// Exit".
QString withoutMnemonic(QString caption)
{
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption;
}

// "\r\n" must be replaced before lone "\r", or each CR LF pair would become two line breaks.
QString displayText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

TMyMessageForm::TMyMessageForm(TMsgDlgType kind, const QString &text, const QString &caption,
                               QList<TMsgDlgBtn> buttons, const QList<TCustomButton> &custom, int buttonWidth,
                               const QString &checkBoxText, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_kind(kind), m_text(text), m_order(orderButtons(std::move(buttons))), m_custom(custom),
      m_checkBoxText(checkBoxText)
{
    setObjectName(QStringLiteral("TMyMessageForm"));
    setWindowTitle(effectiveCaption(kind, caption));
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(QApplication::font("QMessageBox"));

    bool hasIcon = false;
    const QStyle::StandardPixmap pixmap = kindIcon(kind, &hasIcon);
    if (hasIcon) {
        m_icon = new QLabel(this);
        m_icon->setPixmap(style()->standardIcon(pixmap).pixmap(32, 32));
        m_icon->setAccessibleName(defaultCaption(kind));
    }
    m_message = new QLabel(displayText(text), this);
    m_message->setObjectName(QStringLiteral("lbMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAccessibleName(QStringLiteral("Message"));
    m_message->setAccessibleDescription(displayText(text));

    for (TMsgDlgBtn b : m_order) {
        auto *button = new QPushButton(buttonCaption(b, m_custom), this);
        // The name comes from the caption with no custom list, so test lookups do not change with
        // caller captions; with a standard caption such as "Yes to &All" the name would be
        // "btYestoAll".
        button->setObjectName(QStringLiteral("bt") + withoutMnemonic(buttonCaption(b, {})).remove(QLatin1Char(' ')));
        button->setAccessibleName(withoutMnemonic(button->text()));
        button->setIcon(buttonIcon(style(), b, m_custom));
        // Enter presses the focused button, as users of message boxes expect.
        button->setAutoDefault(true);
        const int result = buttonModalResult(b);
        // The Help button's click does nothing and does not call done, so it never closes the box.
        if (b == TMsgDlgBtn::Help)
            connectGuarded(button, &QPushButton::clicked, this, [] { /* no help contexts in this program */ });
        else
            connectGuarded(button, &QPushButton::clicked, this, [this, result] { done(result); });
        m_buttons.insert(b, button);
    }
    TMsgDlgBtn which;
    // The button is in m_order, so the map lookup finds it.
    if (defaultButtonOf(m_order, &which)) {
        m_default = m_buttons.value(which);
        m_default->setDefault(true);
    }
    if (cancelButtonOf(m_order, &which))
        m_cancel = m_buttons.value(which);

    if (!checkBoxText.isEmpty()) {
        m_checkBox = new QCheckBox(checkBoxText, this);
        m_checkBox->setObjectName(QStringLiteral("cbDontShow"));
        m_checkBox->setAccessibleName(withoutMnemonic(checkBoxText));
    }
    // A zero or negative width falls back to the usual 60 dialog units.
    buildLayout(buttonWidth > 0 ? buttonWidth : 60);

    if (m_default)
        m_default->setFocus();
    else if (!m_order.isEmpty())
        m_buttons.value(m_order.first())->setFocus();
}

void TMyMessageForm::buildLayout(int buttonWidth)
{
    // All geometry is absolute; there is no layout manager, so every widget added to the box must
    // be placed here.
    const QFontMetrics fm(font());
    // Dialog units: a quarter of the average character width, an eighth of its height.
    const int avgWidth = std::max(1, fm.horizontalAdvance(
                                         QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52);
    const int charHeight = fm.height();
    // Example: an average width of 7 px gives hu(60) = 105 px; a 16 px line height gives vu(14) +
    // 3 = 31 px button height.
    auto hu = [&](int n) { return n * avgWidth / 4; };
    auto vu = [&](int n) { return n * charHeight / 8; };
    const int hMargin = hu(8), vMargin = vu(8), hSpacing = hu(10), vSpacing = vu(10), gap = hu(4);

    int bWidth = hu(buttonWidth);
    int bHeight = vu(14) + 3;
    // Every button shares the one widest width, so the row stays uniform.
    for (QPushButton *b : std::as_const(m_buttons)) {
        // Never narrower than the style needs for caption and image.
        bWidth = std::max({bWidth, fm.horizontalAdvance(withoutMnemonic(b->text())) + 8, b->sizeHint().width()});
        bHeight = std::max(bHeight, b->sizeHint().height());
    }

    const QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
    // Text wraps at half the screen width, or at 512 px when no screen is known.
    const int maxTextWidth = scr ? scr->geometry().width() / 2 : 512;
    QRect textRect = fm.boundingRect(QRect(0, 0, maxTextWidth, 0),
                                     Qt::TextWordWrap | Qt::TextExpandTabs, displayText(m_text));
    int textWidth = std::min(maxTextWidth, textRect.width() + 2);
    int textHeight = std::max(textRect.height(), m_message->heightForWidth(textWidth));
    int textLeft = 0;
    if (m_icon) {
        textLeft = 32 + hSpacing;
        textHeight = std::max(textHeight, 32);
    }

    const int n = int(m_order.size());
    // Example: three buttons of 105 px with a 7 px gap take 3*105 + 2*7 = 329 px.
    const int buttonsWidth = n > 0 ? n * bWidth + (n - 1) * gap : 0;
    const int clientWidth = std::max(textLeft + textWidth, buttonsWidth) + 2 * hMargin;
    int clientHeight = textHeight + vSpacing + bHeight + 2 * vMargin;

    if (m_icon)
        m_icon->setGeometry(hMargin, vMargin, 32, 32);
    m_message->setGeometry(hMargin + textLeft, vMargin, textWidth, textHeight);
    const int buttonTop = vMargin + textHeight + vSpacing;
    // Centres the button row; when the text is wider than the row the buttons sit in the middle
    // below it.
    int x = (clientWidth - buttonsWidth) / 2;
    for (TMsgDlgBtn b : m_order) {
        m_buttons.value(b)->setGeometry(x, buttonTop, bWidth, bHeight);
        x += bWidth + gap;
    }
    if (m_checkBox) {
        const int cbHeight = m_checkBox->sizeHint().height();
        m_checkBox->setGeometry(8, buttonTop + bHeight + 4, clientWidth - 16, cbHeight);
        // With a 16 px line height vMargin is 16, so the first term wins; the second only matters
        // when the bottom margin is under 4 px.
        clientHeight = std::max(clientHeight + cbHeight + 4, buttonTop + bHeight + cbHeight + 8);
    }
    setFixedSize(clientWidth, clientHeight);

    if (scr) {
        const QRect area = scr->availableGeometry();
        move(area.x() + (area.width() - clientWidth) / 2, area.y() + (area.height() - clientHeight) / 2);
    }
}

int TMyMessageForm::execute()
{
    // Custom boxes are silent; every other kind beeps before showing.
    if (m_kind != TMsgDlgType::Custom)
        QApplication::beep();
    return exec();
}

QString TMyMessageForm::clipboardText() const
{
    QStringList captions;
    for (TMsgDlgBtn b : m_order)
        captions << m_buttons.value(b)->text();
    return messageClipboardText(windowTitle(), m_text, captions);
}

void TMyMessageForm::copyToClipboard()
{
    QApplication::beep();
    QGuiApplication::clipboard()->setText(clipboardText());
}

void TMyMessageForm::keyPressEvent(QKeyEvent *event)
{
    // Any Ctrl+C counts, even with Shift or Alt held, besides the platform's Copy binding.
    if (event->matches(QKeySequence::Copy) ||
        (event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier))) {
        copyToClipboard();
        event->accept();
        return;
    }
    // Handled here so QDialog's own Esc handling, which would call reject directly, is skipped.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Esc answers with the cancel button; a box without one ignores it.
        if (m_cancel)
            m_cancel->click();
        // Accepted even when there is no cancel button, so Esc never reaches QDialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMyMessageForm::reject()
{
    // Closing the box through its title bar.
    done(m_cancel ? buttonModalResult(m_buttons.key(m_cancel)) : int(mrCancel));
}

QWidget *TMyMessageForm::ownerWindow()
{
    QWidget *active = QApplication::activeWindow();
    // The active window is checked by class name, so any subclass of TMsgForm also defers to the
    // main window; the result can be null when no main window is registered.
    if (!active || active->inherits("TMsgForm"))
        return g_mainWindow.data();
    return active;
}

void TMyMessageForm::setMainWindow(QWidget *mainWindow)
{
    g_mainWindow = mainWindow;
}

QWidget *TMyMessageForm::mainWindow()
{
    return g_mainWindow.data();
}

void TMyMessageForm::setImageProvider(std::function<QIcon(int)> provider)
{
    g_imageProvider = std::move(provider);
}

QList<TMsgDlgBtn> TMyMessageForm::orderButtons(QList<TMsgDlgBtn> buttons)
{
    // Sorting by enum value gives the fixed box order, and it must come first because std::unique
    // only drops adjacent duplicates: {No, Yes, No} becomes Yes, No if Yes precedes No in the
    // enum.
    std::sort(buttons.begin(), buttons.end());
    buttons.erase(std::unique(buttons.begin(), buttons.end()), buttons.end());
    return buttons;
}

bool TMyMessageForm::defaultButtonOf(const QList<TMsgDlgBtn> &buttons, TMsgDlgBtn *which)
{
    // Example: Yes, No, Cancel gives Yes as default; a lone OK is both default and cancel button.
    for (TMsgDlgBtn b : {TMsgDlgBtn::OK, TMsgDlgBtn::Yes, TMsgDlgBtn::Retry}) {
        if (buttons.contains(b)) {
            *which = b;
            return true;
        }
    }
    return false;
}

bool TMyMessageForm::cancelButtonOf(const QList<TMsgDlgBtn> &buttons, TMsgDlgBtn *which)
{
    for (TMsgDlgBtn b : {TMsgDlgBtn::Cancel, TMsgDlgBtn::No, TMsgDlgBtn::OK}) {
        if (buttons.contains(b)) {
            *which = b;
            return true;
        }
    }
    return false;
}
