/*
 * Tests the program's message boxes in two ways. Most tests install a ScopedMessageAnswerer whose
 * callback records the ShownMessage and returns a canned MessageAnswer, so no window opens. The
 * rest build TMyMessageForm directly, or let a real modal box open and drive it from a polling
 * timer set up by whenBoxShown. The test of "don't ask again" also points Globals::Prefs at a
 * temporary TPrefs and clears it at the end.
 */
#include <gtest/gtest.h>

#include "base/appinfo.h"
#include "base/messagenames.h"
#include "base/prefs.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"
#include "shell/ui/mymessageform.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

// Lets gtest print a QString as quoted text in failure messages instead of as raw bytes.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using B = TMsgDlgBtn;

// Runs `act` on the message box as soon as it is shown modally. A box that is
// still open after the action (or never answered) is closed so a test cannot hang.
void whenBoxShown(std::function<void(TMyMessageForm *)> act)
{
    // Both objects are heap-allocated because they must outlive this function and are freed by the
    // timer callback itself: the timer through deleteLater, the clock with delete.
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act] {
        auto *box = qobject_cast<TMyMessageForm *>(QApplication::activeModalWidget());
        // No visible modal box yet, so keep polling every 10 ms; after 5000 ms of waiting the
        // poller frees itself and gives up.
        if (!box || !box->isVisible()) {
            if (clock->elapsed() > 5000) {
                timer->deleteLater();
                delete clock;
            }
            return;
        }
        // The timer is stopped before `act` runs, because `act` may block or pump events, and a
        // second timeout must not fire the action twice.
        timer->stop();
        timer->deleteLater();
        delete clock;
        act(box);
        // If the action left the box open, close it with result -99 after 3000 ms so the modal
        // call returns and the test fails rather than hangs.
        if (box->isVisible())
            QTimer::singleShot(3000, box, [box] { box->done(-99); });
    });
    timer->start(10);
}

// Strips every '&', so a caption such as "&Yes" becomes the text the clipboard copy shows.
QString withoutMnemonicForTest(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

// Records the last message shown and answers it with `answer`; the returned callback captures
// `this`, so the Capture must outlive the ScopedMessageAnswerer that holds it.
struct Capture {
    std::optional<ShownMessage> shown;
    MessageAnswer answer;
    MessageAnswerer answerer()
    {
        return [this](const ShownMessage &m) {
            shown = m;
            return answer;
        };
    }
};

} // namespace

TEST(Messages, EachFunctionShowsItsKindButtonsAndCheckBox)
{
    struct Case {
        const char *name;
        std::function<int()> call;
        TMsgDlgType kind;
        QList<B> buttons;
        QString checkBox;
        MessageAnswer answer;
        // Functions that also report a ticked box pack both results as result * 10 + flag, so
        // AskYesNoDontAsk answering Yes with the box ticked gives 1 * 10 + 1 = 11.
        int expected; // what the function gives back (booleans as 0/1)
    };
    const QString hide = QStringLiteral("&Hide this message in future");
    const QString dontAsk = QStringLiteral("&Don't ask this question again");
    bool flag = false;
    const QList<Case> cases = {
        {"ShowInfo", [] { ShowInfo(QStringLiteral("t")); return 0; }, TMsgDlgType::Information, {B::OK}, {}, {mrOk}, 0},
        {"ShowWarning", [] { ShowWarning(QStringLiteral("t")); return 0; }, TMsgDlgType::Warning, {B::OK}, {}, {mrOk}, 0},
        {"ShowError", [] { ShowError(QStringLiteral("t")); return 0; }, TMsgDlgType::Error, {B::OK}, {}, {mrOk}, 0},
        {"AskYesNo yes", [] { return int(AskYesNo(QStringLiteral("t"))); }, TMsgDlgType::Confirmation, {B::Yes, B::No},
         {}, {mrYes}, 1},
        {"AskYesNo no", [] { return int(AskYesNo(QStringLiteral("t"))); }, TMsgDlgType::Confirmation, {B::Yes, B::No},
         {}, {mrNo}, 0},
        {"AskYesNoCancel", [] { return AskYesNoCancel(QStringLiteral("t")); }, TMsgDlgType::Confirmation,
         {B::Yes, B::No, B::Cancel}, {}, {mrCancel}, mrCancel},
        {"ShowInfoHideable", [&flag] { ShowInfoHideable(QStringLiteral("t"), {}, flag); return int(flag); },
         TMsgDlgType::Information, {B::OK}, hide, {mrOk, true}, 1},
        {"ShowWarningHideable", [&flag] { ShowWarningHideable(QStringLiteral("t"), {}, flag); return int(flag); },
         TMsgDlgType::Warning, {B::OK}, hide, {mrOk, false}, 0},
        {"AskYesNoDontAsk", [&flag] { return AskYesNoDontAsk(QStringLiteral("t"), {}, flag) * 10 + int(flag); },
         TMsgDlgType::Confirmation, {B::Yes, B::No}, dontAsk, {mrYes, true}, 11},
        {"AskYesNoCancelDontAsk",
         [&flag] { return AskYesNoCancelDontAsk(QStringLiteral("t"), {}, flag) * 10 + int(flag); },
         TMsgDlgType::Confirmation, {B::Yes, B::No, B::Cancel}, dontAsk, {mrNo, true}, mrNo * 10 + 1},
        {"AskCustom one", [] { return AskCustom(QStringLiteral("t"), {}, 80, -1, {}, -1, {}, 4, QStringLiteral("&Go")); },
         TMsgDlgType::Confirmation, {B::Custom1}, {}, {mrCustom1}, mrCustom1},
        {"AskCustom three",
         [] {
             // Captions run from the third custom button down to the first, so "C1" becomes
             // Custom1 and the three buttons are listed Custom1, Custom2, Custom3.
             return AskCustom(QStringLiteral("t"), {}, 80, 1, QStringLiteral("C3"), 2, QStringLiteral("C2"), 3,
                              QStringLiteral("C1"));
         },
         TMsgDlgType::Confirmation, {B::Custom1, B::Custom2, B::Custom3}, {}, {mrCustom3}, mrCustom3},
    };
    for (const Case &c : cases) {
        Capture capture;
        capture.answer = c.answer;
        ScopedMessageAnswerer scope(capture.answerer());
        // Starting the flag at the opposite of the answer's tick makes the check fail if a
        // function leaves the flag untouched.
        flag = !c.answer.ticked; // the function must overwrite it
        EXPECT_EQ(c.call(), c.expected) << c.name;
        ASSERT_TRUE(capture.shown.has_value()) << c.name;
        EXPECT_EQ(capture.shown->kind, c.kind) << c.name;
        EXPECT_EQ(capture.shown->buttons, c.buttons) << c.name;
        EXPECT_EQ(capture.shown->checkBoxText, c.checkBox) << c.name;
        EXPECT_EQ(capture.shown->text, QStringLiteral("t")) << c.name;
    }
}

TEST(Messages, CustomButtonsCarryTheCallersCaptions)
{
    Capture capture;
    capture.answer = {mrCustom2};
    ScopedMessageAnswerer scope(capture.answerer());
    // The third caption is empty, so that button is left out; "&Second" becomes Custom2 and
    // "&First" becomes Custom1, and the captions are then listed in button order.
    EXPECT_EQ(AskCustom(QStringLiteral("Which?"), QStringLiteral("Pick"), 90, -1, {}, -1, QStringLiteral("&Second"), -1,
                        QStringLiteral("&First")),
              mrCustom2);
    EXPECT_EQ(capture.shown->buttons, (QList<B>{B::Custom1, B::Custom2}));
    EXPECT_EQ(capture.shown->buttonCaptions, (QStringList{QStringLiteral("&First"), QStringLiteral("&Second")}));
    EXPECT_EQ(capture.shown->caption, QStringLiteral("Pick"));
}

TEST(Messages, CaptionsFollowTheKind)
{
    struct Case { TMsgDlgType kind; const char *given; QString shown; };
    // The Custom kind always takes the program title and ignores any caption given; the other
    // kinds use the given caption, or their own word when it is empty.
    const QString title = AppInfo::programTitle();
    const Case cases[] = {
        {TMsgDlgType::Warning, "", QStringLiteral("Warning")},
        {TMsgDlgType::Error, "", QStringLiteral("Error")},
        {TMsgDlgType::Information, "", QStringLiteral("Information")},
        {TMsgDlgType::Confirmation, "", QStringLiteral("Confirm")},
        {TMsgDlgType::Custom, "", title},
        {TMsgDlgType::Warning, "Insufficient User Access", QStringLiteral("Insufficient User Access")},
        {TMsgDlgType::Confirmation, "Save?", QStringLiteral("Save?")},
        {TMsgDlgType::Custom, "Ignored", title},
    };
    for (const Case &c : cases) {
        Capture capture;
        ScopedMessageAnswerer scope(capture.answerer());
        ShowMessageBox(c.kind, QStringLiteral("x"), QString::fromLatin1(c.given), {B::OK});
        EXPECT_EQ(capture.shown->caption, c.shown) << c.given;
        // The real box carries the same caption.
        TMyMessageForm box(c.kind, QStringLiteral("x"), QString::fromLatin1(c.given), {B::OK});
        EXPECT_EQ(box.windowTitle(), c.shown) << c.given;
    }
}

TEST(Messages, OneStringMessageSplitsAtTheFirstBar)
{
    struct Case { const char *message; const char *text; const char *caption; };
    // Only the first '|' splits: "a|b|c" gives text "a" and caption "b|c", and an empty part after
    // the bar falls back to the Warning caption.
    const Case cases[] = {
        {"You may not do that.|Insufficient User Access", "You may not do that.", "Insufficient User Access"},
        {"No bar here", "No bar here", "Warning"},
        {"a|b|c", "a", "b|c"},
        {"trailing|", "trailing", "Warning"},
    };
    for (const Case &c : cases) {
        Capture capture;
        ScopedMessageAnswerer scope(capture.answerer());
        ShowMessageText(QString::fromLatin1(c.message));
        EXPECT_EQ(capture.shown->text, QString::fromLatin1(c.text));
        EXPECT_EQ(capture.shown->caption, QString::fromLatin1(c.caption));
        EXPECT_EQ(capture.shown->kind, TMsgDlgType::Warning);
    }
}

TEST(Messages, DefaultAndCancelButtonsFollowTheRule)
{
    struct Case { QList<B> buttons; std::optional<B> def; std::optional<B> cancel; };
    // When present, OK and then Yes or Retry become the default; Cancel, then No, then a lone OK
    // becomes the cancel button. Abort/Retry/Ignore has no cancel button, and custom-only boxes
    // have neither.
    const Case cases[] = {
        {{B::OK}, B::OK, B::OK},
        {{B::Yes, B::No}, B::Yes, B::No},
        {{B::Yes, B::No, B::Cancel}, B::Yes, B::Cancel},
        {{B::OK, B::Cancel}, B::OK, B::Cancel},
        {{B::No, B::OK}, B::OK, B::No},
        {{B::Abort, B::Retry, B::Ignore}, B::Retry, std::nullopt},
        {{B::Retry, B::Cancel}, B::Retry, B::Cancel},
        {{B::Custom1, B::Custom2}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        TMyMessageForm box(TMsgDlgType::Confirmation, QStringLiteral("x"), {}, c.buttons);
        // Looks up the expected buttons on this box, since the rule is stated by button kind but
        // defaultButton() and cancelButton() return widgets.
        const QPushButton *def = c.def ? box.button(*c.def) : nullptr;
        const QPushButton *cancel = c.cancel ? box.button(*c.cancel) : nullptr;
        EXPECT_EQ(box.defaultButton(), def);
        EXPECT_EQ(box.cancelButton(), cancel);
        if (def) {
            EXPECT_TRUE(def->isDefault());
        }
    }
}

TEST(Messages, ButtonsStandInTheFixedOrderWithTheirResults)
{
    // Given in reverse; shown left to right in the fixed order.
    const QList<B> given{B::Custom3, B::Custom2, B::Custom1, B::Help, B::YesToAll, B::NoToAll, B::All,
                         B::Ignore,  B::Retry,   B::Abort,   B::Cancel, B::OK,     B::No,      B::Yes};
    // Expected modal result for each button, in display order.
    const int results[] = {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0, 101, 102, 103};
    const QList<TCustomButton> custom{{QStringLiteral("One")}, {QStringLiteral("Two")}, {QStringLiteral("Three")}};
    TMyMessageForm box(TMsgDlgType::Information, QStringLiteral("x"), {}, given, custom);
    const QList<B> order = box.buttons();
    ASSERT_EQ(order.size(), 14);
    int lastX = -1;
    for (int i = 0; i < order.size(); ++i) {
        // The enum value of each button equals its place from left to right, however the list was
        // given.
        EXPECT_EQ(int(order[i]), i);
        EXPECT_EQ(buttonModalResult(order[i]), results[i]);
        QPushButton *b = box.button(order[i]);
        // Strictly rising x positions show the buttons really stand left to right in the order
        // buttons() reports.
        EXPECT_GT(b->x(), lastX);
        lastX = b->x();
        // Each button's accessible name must be filled in and free of mnemonic ampersands.
        EXPECT_FALSE(b->accessibleName().isEmpty());
        EXPECT_FALSE(b->accessibleName().contains(QLatin1Char('&')));
    }
    EXPECT_EQ(box.button(B::Custom2)->text(), QStringLiteral("Two"));
}

TEST(Messages, BoxFitsItsTextAndGrowsForTheCheckBox)
{
    // Turns 400 'w' characters into 80 repeats of "word ", giving text long enough to wrap.
    const QString longText = QString(400, QLatin1Char('w')).replace(QStringLiteral("wwwww"), QStringLiteral("word "));
    TMyMessageForm plain(TMsgDlgType::Warning, longText, {}, {B::OK});
    TMyMessageForm checked(TMsgDlgType::Warning, longText, {}, {B::OK}, {}, 60, QStringLiteral("&Hide this"));
    const int halfScreen = QGuiApplication::primaryScreen()->geometry().width() / 2;
    const QLabel *label = plain.findChild<QLabel *>(QStringLiteral("lbMessage"));
    ASSERT_NE(label, nullptr);
    // The message label is capped at half the screen width, and its height must hold the wrapped
    // text at that width.
    EXPECT_LE(label->width(), halfScreen);
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_LE(label->geometry().right(), plain.width());
    EXPECT_GT(checked.height(), plain.height());
    // The check box sits 8 pixels from each side and below the buttons, which makes the box with a
    // check box taller.
    EXPECT_EQ(checked.checkBox()->x(), 8);
    EXPECT_EQ(checked.checkBox()->width(), checked.width() - 16);
    EXPECT_GT(checked.checkBox()->y(), checked.button(B::OK)->geometry().bottom());
}

TEST(Messages, ClipboardTextHasTheFixedLayout)
{
    const QString dashes = QStringLiteral("---------------------------");
    // The layout is a dashed line, the caption, a dashed line, the text with each bare '\r' turned
    // into "\r\n", a dashed line, every caption followed by three spaces, and a final dashed line,
    // with every line ended by "\r\n".
    EXPECT_EQ(messageClipboardText(QStringLiteral("Log Off"), QStringLiteral("Log off now?\rAll windows close."),
                                   {QStringLiteral("&Yes"), QStringLiteral("&No")}),
              dashes + QStringLiteral("\r\nLog Off\r\n") + dashes +
                  QStringLiteral("\r\nLog off now?\r\nAll windows close.\r\n") + dashes +
                  QStringLiteral("\r\nYes   No   \r\n") + dashes + QStringLiteral("\r\n"));
    // "&&" stands for a literal ampersand, while a lone '&' mnemonic is dropped.
    EXPECT_TRUE(messageClipboardText(QStringLiteral("c"), QStringLiteral("t"), {QStringLiteral("Save && &Close")})
                    .contains(QStringLiteral("Save & Close   \r\n")));
}

TEST(Messages, RealBoxAnswersKeysAndCopiesWithCtrlC)
{
    // A real box only opens when no answerer is installed, so an answerer left over from an
    // earlier test would break this one.
    ASSERT_FALSE(messageAnswerer());
    const QString dashes = QStringLiteral("---------------------------");
    QGuiApplication::clipboard()->clear();

    // Ctrl+C copies; ticking the box and Esc gives No with the box ticked.
    bool dontAsk = false;
    QString titleSeen;
    bool yesLeftOfNo = false;
    whenBoxShown([&](TMyMessageForm *box) {
        titleSeen = box->windowTitle();
        yesLeftOfNo = box->button(B::Yes)->x() < box->button(B::No)->x();
        // The order matters: copy first, then tick the box, then Esc, which presses No because No
        // is the cancel button of a Yes/No box.
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        QTest::mouseClick(box->checkBox(), Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_FALSE(AskYesNoDontAsk(QStringLiteral("Log off now?\rAll windows close."), QStringLiteral("Log Off"), dontAsk));
    EXPECT_TRUE(dontAsk);
    EXPECT_EQ(titleSeen, QStringLiteral("Log Off"));
    EXPECT_TRUE(yesLeftOfNo);
    // Expected button text is taken from buttonCaption with its mnemonics removed, matching what
    // Ctrl+C copies.
    const QString yes = withoutMnemonicForTest(buttonCaption(B::Yes));
    const QString no = withoutMnemonicForTest(buttonCaption(B::No));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              dashes + QStringLiteral("\r\nLog Off\r\n") + dashes +
                  QStringLiteral("\r\nLog off now?\r\nAll windows close.\r\n") + dashes + QStringLiteral("\r\n") + yes +
                  QStringLiteral("   ") + no + QStringLiteral("   \r\n") + dashes + QStringLiteral("\r\n"));

    // Enter presses the default button (Yes), and the box starts unticked.
    dontAsk = true;
    bool startedTicked = true;
    whenBoxShown([&](TMyMessageForm *box) {
        startedTicked = box->checkBox()->isChecked();
        // Enter goes to the focused widget when there is one, and the default button (Yes) answers
        // it.
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
    });
    EXPECT_EQ(AskYesNoCancelDontAsk(QStringLiteral("Save?"), {}, dontAsk), mrYes);
    EXPECT_TRUE(startedTicked); // the caller's value is the initial state
    EXPECT_TRUE(dontAsk);

    // Enter on another focused button presses that one, not the default.
    whenBoxShown([](TMyMessageForm *box) {
        // Giving No the focus makes Enter press No, so AskYesNo returns false.
        box->button(B::No)->setFocus();
        QTest::keyClick(box->button(B::No), Qt::Key_Return);
    });
    EXPECT_FALSE(AskYesNo(QStringLiteral("Delete?")));
}

TEST(Messages, RealCustomBoxIgnoresEscAndReportsItsButtons)
{
    bool stillOpenAfterEsc = false;
    QStringList captions;
    whenBoxShown([&](TMyMessageForm *box) {
        // Custom-only boxes have no cancel button, so Esc leaves the box open.
        QTest::keyClick(box, Qt::Key_Escape);
        stillOpenAfterEsc = box->isVisible();
        for (B b : box->buttons())
            captions << box->button(b)->text();
        QTest::mouseClick(box->button(B::Custom2), Qt::LeftButton);
    });
    EXPECT_EQ(AskCustom(QStringLiteral("Send now?"), {}, 70, -1, QStringLiteral("Later"), -1, QStringLiteral("SMS"), -1,
                        QStringLiteral("Email")),
              mrCustom2);
    EXPECT_TRUE(stillOpenAfterEsc);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Email"), QStringLiteral("SMS"), QStringLiteral("Later")}));

    // Closed through the title bar: Cancel's result.
    whenBoxShown([](TMyMessageForm *box) { box->close(); });
    EXPECT_EQ(AskCustom(QStringLiteral("x"), {}, 60, -1, {}, -1, {}, -1, QStringLiteral("Only")), mrCancel);

    // Help does not close the box.
    bool openAfterHelp = false;
    whenBoxShown([&](TMyMessageForm *box) {
        // Help leaves the box open, so OK must still be clicked to end the modal call.
        QTest::mouseClick(box->button(B::Help), Qt::LeftButton);
        openAfterHelp = box->isVisible();
        QTest::mouseClick(box->button(B::OK), Qt::LeftButton);
    });
    EXPECT_EQ(ShowMessageBox(TMsgDlgType::Information, QStringLiteral("x"), {}, {B::OK, B::Help}), mrOk);
    EXPECT_TRUE(openAfterHelp);
}

TEST(Messages, DontAskAgainIsStoredForThatUserOnly)
{
    QTemporaryDir dir;
    // The temporary directory holds the settings so the test does not touch real stored settings;
    // Globals::Prefs must be cleared before `prefs` goes out of scope.
    TPrefs prefs(dir.path(), dir.path() + QStringLiteral("/a.ini"));
    Globals::Prefs = &prefs;
    // The "don't ask again" choice is stored under the current user scope, so changing the scope
    // shows whether it leaks to another user.
    prefs.setUserScope(QStringLiteral("17"));

    int asked = 0;
    {
        ScopedMessageAnswerer scope([&](const ShownMessage &m) {
            ++asked;
            EXPECT_EQ(m.checkBoxText, QStringLiteral("&Don't ask this question again"));
            return MessageAnswer(mrYes, true);
        });
        EXPECT_TRUE(AskYesNoOptional(MessageNames::ConfirmLogoff, QStringLiteral("Log off?")));
        // The first call is answered with Yes and the box ticked, which stores the choice; the
        // second call gets Yes without showing anything, so `asked` stays at 1.
        EXPECT_TRUE(AskYesNoOptional(MessageNames::ConfirmLogoff, QStringLiteral("Log off?")));
    }
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(prefs.IsHidden(QStringLiteral("ConfirmLogoff")));

    prefs.setUserScope(QStringLiteral("18"));
    {
        ScopedMessageAnswerer scope([&](const ShownMessage &) {
            ++asked;
            return MessageAnswer(mrNo, false);
        });
        // Under user scope "18" both messages are shown, raising `asked` to 3, and with the box
        // unticked neither is stored as hidden.
        EXPECT_FALSE(AskYesNoOptional(MessageNames::ConfirmLogoff, QStringLiteral("Log off?")));
        ShowInfoOptional(MessageNames::NotifyStaffNotVisible, QStringLiteral("Hidden staff"));
    }
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(prefs.IsHidden(MessageNames::ConfirmLogoff));
    EXPECT_FALSE(prefs.IsHidden(MessageNames::NotifyStaffNotVisible));
    Globals::Prefs = nullptr;
}
