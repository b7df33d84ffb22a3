/*
 * Shows hints in a balloon and plays message files as a sequence of pages. PlayMessageFile reads
 * the file (UTF-8, or Latin-1 when that fails) and ParseMessageFile splits it into pages.
 * FindWindowControl resolves each page's control once, at load time. ShowPage feeds pages to
 * ShowAgentHint, which ensureBalloon places on the control's window and anchors with
 * controlAnchor. The balloon's buttons drive showPrevious, showNext, CloseBalloon and linkClicked.
 * While m_pages holds a playing file, any other hint is shown as a message box instead. VmAgent
 * makes a single instance on demand.
 */
#include "shell/ui/vmagent.h"

#include "base/prefs.h"
#include "shell/ui/balloonhint.h"
#include "shell/ui/mainform.h"
#include "shell/ui/messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStringDecoder>
#include <QWidget>

namespace {

// Becomes null if the agent is destroyed with the application, and VmAgent then makes a new one.
QPointer<TVmAgent> g_agent;

const QString kSection = QStringLiteral("TVmAgent");

// On open failure *ok is false and the text is empty. A file with any invalid UTF-8 is read whole
// as Latin-1 instead.
QString readText(const QString &fileName, bool *ok)
{
    QFile file(fileName);
    *ok = file.open(QIODevice::ReadOnly);
    if (!*ok)
        return {};
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

// Descends into each child before moving to the next sibling and skips non-widget children, so the
// first match in that order wins.
QWidget *findDepthFirst(QWidget *parent, const QString &name)
{
    for (QObject *child : parent->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w)
            continue;
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
        if (QWidget *found = findDepthFirst(w, name))
            return found;
    }
    return nullptr;
}

// The window the balloon belongs to when a hint has no control.
QWidget *mainWindow()
{
    // Falls back to the active window, which can be null.
    if (TMainForm *main = TMainForm::instance())
        return main;
    return QApplication::activeWindow();
}

// Where a hint points for a control: its left edge at half its height, or its right
// edge when that lies in the left half of the screen.
QPoint controlAnchor(QWidget *control, int &position)
{
    const QPoint left = control->mapToGlobal(QPoint(0, control->height() / 2));
    QScreen *screen = QGuiApplication::screenAt(left);
    if (!screen)
        screen = control->screen();
    // Without any screen, 512 serves as the middle.
    const int middle = screen ? screen->geometry().center().x() : 512;
    if (left.x() < middle) {
        position = 1;
        return control->mapToGlobal(QPoint(control->width(), control->height() / 2));
    }
    position = 0;
    return left;
}

} // namespace

// Line endings are normalised first. Lines before the first [section] are ignored. Before Msg=,
// only FormName and Control keys are read and others are skipped. After Msg=, lines are kept
// untrimmed until a line that trims to [...], which always starts a new page, even inside text.
// For example, "[Intro]", "Msg=Hi", "", "see srcfolder\a.png", "" with folder /t give title Intro
// and text "Hi\r\rsee /t/a.png".
QVector<MessageFilePage> ParseMessageFile(const QString &contents, const QString &folder)
{
    QVector<MessageFilePage> pages;
    QStringList text;
    bool inText = false;
    auto finish = [&] {
        if (pages.isEmpty())
            return;
        while (!text.isEmpty() && text.last().trimmed().isEmpty())
            text.removeLast();
        QString joined = text.join(QLatin1Char('\r'));
        joined.replace(QStringLiteral("srcfolder\\"), folder + QLatin1Char('/'), Qt::CaseInsensitive);
        pages.last().text = joined;
        text.clear();
        inText = false;
    };
    QString all = contents;
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &line : all.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            finish();
            pages.append({trimmed.mid(1, trimmed.size() - 2), {}, {}, {}});
            continue;
        }
        if (pages.isEmpty())
            continue;
        if (inText) {
            text << line;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        if (key.compare(QLatin1String("Msg"), Qt::CaseInsensitive) == 0) {
            inText = true;
            // An empty Msg= value adds no blank first line.
            if (!value.trimmed().isEmpty())
                text << value;
        } else if (key.compare(QLatin1String("FormName"), Qt::CaseInsensitive) == 0) {
            pages.last().formName = value.trimmed();
        } else if (key.compare(QLatin1String("Control"), Qt::CaseInsensitive) == 0) {
            pages.last().control = value.trimmed();
        }
    }
    finish();
    return pages;
}

// Only visible top-level windows whose class name matches, ignoring case, are searched; the first
// window that contains the name wins. Either name empty gives null.
QWidget *FindWindowControl(const QString &formName, const QString &name)
{
    if (formName.isEmpty() || name.isEmpty())
        return nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()
            || QString::fromLatin1(window->metaObject()->className()).compare(formName, Qt::CaseInsensitive) != 0)
            continue;
        if (QWidget *found = findDepthFirst(window, name))
            return found;
    }
    return nullptr;
}

TVmAgent::TVmAgent(QObject *parent) : QObject(parent) {}

// A balloon with a parent window is destroyed with that window; only a parentless one is deleted
// here.
TVmAgent::~TVmAgent()
{
    if (m_balloon && !m_balloon->parentWidget())
        delete m_balloon.data();
}

TBalloon *TVmAgent::balloon() const
{
    // m_balloon is only ever set from ensureBalloon to a TBalloon, which makes the cast sound.
    return static_cast<TBalloon *>(m_balloon.data());
}

// The balloon is reused only while it belongs to the same top-level window. Otherwise the old one
// is hidden and deleted later, and a new one is made under the owner with its buttons wired to
// this agent. A null near means the main window.
TBalloon *TVmAgent::ensureBalloon(QWidget *near)
{
    QWidget *owner = near ? near->window() : mainWindow();
    if (balloon() && m_balloon->parentWidget() == owner)
        return balloon();
    if (balloon()) {
        balloon()->Hide();
        m_balloon->deleteLater();
    }
    auto *made = new TBalloon(owner);
    m_balloon = made;
    connect(made, &TBalloon::previousClicked, this, &TVmAgent::showPrevious);
    connect(made, &TBalloon::nextClicked, this, &TVmAgent::showNext);
    connect(made, &TBalloon::closeClicked, this, &TVmAgent::CloseBalloon);
    connect(made, &TBalloon::linkClicked, this, &TVmAgent::linkClicked);
    return made;
}

void TVmAgent::BalloonHint(QWidget *control, const QString &text, const QString &title)
{
    TAgentHint hint;
    hint.text = text;
    hint.title = title;
    hint.control = control;
    hint.iconType = TAgentHint::itWarning;
    ShowAgentHint(hint, true);
    // Focus moves only to a control that is enabled, visible and accepts focus.
    if (control && control->isEnabled() && control->isVisible() && control->focusPolicy() != Qt::NoFocus)
        control->setFocus(Qt::OtherFocusReason);
}

void TVmAgent::ShowHintAt(QWidget *control, const QString &text, bool navigation, int iconType, const QString &title)
{
    ShowMessageHint(text, title, control, navigation, iconType);
}

void TVmAgent::ShowMessageHint(const QString &text, const QString &title, QWidget *control, bool navigation,
                               int iconType)
{
    TAgentHint hint;
    hint.text = text;
    hint.title = title;
    hint.control = control;
    hint.navigation = navigation;
    hint.iconType = iconType;
    ShowAgentHint(hint, true);
}

void TVmAgent::ShowAgentHint(const TAgentHint &hint, bool animate)
{
    Q_UNUSED(animate) // only the character animates
    if (!m_pages.isEmpty() && !hint.page) {
        switch (hint.iconType) {
        case TAgentHint::itError: ShowError(hint.text, hint.title); break;
        case TAgentHint::itWarning: ShowWarning(hint.text, hint.title); break;
        default: ShowInfo(hint.text, hint.title); break;
        }
        return;
    }
    // Recorded only for hints that reach the balloon.
    m_currentHint = hint;
    // A control that is not on screen is not pointed at; the hint still shows.
    QWidget *control = hint.control && hint.control->isVisible() ? hint.control.data() : nullptr;
    TBalloon *balloon = ensureBalloon(control);
    // Hidden before being re-targeted and shown again.
    balloon->Hide();
    // Kept when there is no control; controlAnchor overwrites it otherwise.
    int position = 4;
    QPoint anchor;
    if (control) {
        anchor = controlAnchor(control, position);
        // The balloon can recompute the anchor later. Because the control is held by QPointer, the
        // function returns an empty point once the control is gone.
        balloon->setTarget(control, [control = QPointer<QWidget>(control)](int &p) {
            return control ? controlAnchor(control, p) : QPoint();
        });
    } else {
        QWidget *main = mainWindow();
        if (main) {
            const QRect frame = main->frameGeometry();
            // Top-right inset of the main window: a frame at (100, 50) that is 1000 wide gives
            // (1070, 85).
            anchor = QPoint(frame.left() + frame.width() - 30, frame.top() + 35);
        } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
            anchor = screen->availableGeometry().topRight() + QPoint(-30, 35);
        }
        balloon->setTarget(nullptr, {});
    }
    // Only pages get the message file's folder for their pictures; ordinary hints get none.
    balloon->setPictureFolder(hint.page ? m_messageFolder : QString());
    balloon->ShowBalloon(hint.title, hint.text, 300, 1, position, 0, hint.iconType,
                         hint.navigation && m_pages.size() > 1, nullptr, anchor.y(), anchor.x());
}

void TVmAgent::PlayMessageFile(const QString &fileName)
{
    bool ok = false;
    const QString contents = readText(fileName, &ok);
    // On failure the previous pages are kept, so if a file is playing the error appears as a
    // message box.
    if (!ok) {
        ShowMessageHint(QStringLiteral("Unable to load message file : \r") + fileName, QStringLiteral("Error"), nullptr,
                        false, TAgentHint::itError);
        return;
    }
    m_pages.clear();
    m_messageFolder = QFileInfo(fileName).absolutePath();
    for (const MessageFilePage &page : ParseMessageFile(contents, m_messageFolder)) {
        TAgentHint hint;
        hint.text = page.text;
        hint.title = page.title;
        // Controls are looked up now, so a window opened after loading is not pointed at.
        hint.control = FindWindowControl(page.formName, page.control);
        hint.iconType = TAgentHint::itInformation;
        hint.navigation = true;
        hint.page = true;
        m_pages << hint;
    }
    // A file with no sections reaches ShowPage's "page #1 of 0" error.
    ShowPage(0);
}

void TVmAgent::ShowPage(int index)
{
    if (index < 0 || index >= m_pages.size()) {
        ShowMessageHint(QStringLiteral("ShowPage failed - cannot go to page #%1 of %2").arg(index + 1).arg(m_pages.size()),
                        QStringLiteral("Error"), nullptr, false, TAgentHint::itError);
        return;
    }
    m_currentPage = index;
    // Only the first page passes animate as true, and ShowAgentHint ignores it.
    ShowAgentHint(m_pages[index], index == 0);
    if (TBalloon *shown = balloon()) {
        // Buttons are set after showing, because ShowAgentHint may have replaced the balloon.
        shown->setPreviousEnabled(index > 0);
        shown->setNextEnabled(index < m_pages.size() - 1);
    }
}

void TVmAgent::showPrevious()
{
    if (m_currentPage > 0)
        ShowPage(m_currentPage - 1);
}

void TVmAgent::showNext()
{
    if (m_currentPage < m_pages.size() - 1)
        ShowPage(m_currentPage + 1);
}

void TVmAgent::CloseBalloon()
{
    // Clearing the pages ends the playing state, so later hints go to the balloon again instead of
    // to message boxes.
    m_pages.clear();
    m_currentPage = -1;
    TBalloon *shown = balloon();
    if (!shown)
        return;
    shown->Hide();
    // A balloon with a parent window is only hidden, and is reused by ensureBalloon.
    if (!shown->parentWidget())
        shown->deleteLater();
}

void TVmAgent::Hide()
{
    if (TBalloon *shown = balloon())
        shown->Hide();
}

void TVmAgent::linkClicked(const QString &target)
{
    // Tutorials lead to one another; a link may name only a file beside the one playing.
    if (!target.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive) || m_messageFolder.isEmpty())
        return;
    QString relative = target;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // canonicalFilePath resolves "..", backslashes turned to slashes and symlinks, and is empty
    // for a missing file. Together with the root + "/" prefix check, this rejects targets outside
    // the folder tree, such as "..\x.ini".
    const QString root = QFileInfo(m_messageFolder).canonicalFilePath();
    const QString file = QFileInfo(QDir(m_messageFolder).filePath(relative)).canonicalFilePath();
    if (root.isEmpty() || file.isEmpty() || !file.startsWith(root + QLatin1Char('/')))
        return;
    PlayMessageFile(file);
}

void TVmAgent::SetDontUseAgent(bool on)
{
    m_dontUseAgent = on;
    // Unload does nothing on this platform; only the flag has effect.
    if (on)
        Unload();
}

void TVmAgent::SetSoundEffects(bool on)
{
    m_soundEffects = on;
}

void TVmAgent::ReadPrefs(TPrefs &prefs)
{
    // Defaults when unset: QuickMove on, SoundEffects on, DontUseAgent off.
    m_quickMove = prefs.ReadBool(kSection, QStringLiteral("QuickMove"), true, true);
    m_soundEffects = prefs.ReadBool(kSection, QStringLiteral("SoundEffects"), true, true);
    m_dontUseAgent = prefs.ReadBool(kSection, QStringLiteral("DontUseAgent"), true, false);
}

void TVmAgent::WritePrefs(TPrefs &prefs) const
{
    prefs.WriteBool(kSection, QStringLiteral("QuickMove"), true, m_quickMove);
    prefs.WriteBool(kSection, QStringLiteral("SoundEffects"), true, m_soundEffects);
    prefs.WriteBool(kSection, QStringLiteral("DontUseAgent"), true, m_dontUseAgent);
}

TVmAgent &VmAgent()
{
    // Parented to qApp, so it is deleted with the application.
    if (!g_agent)
        g_agent = new TVmAgent(qApp);
    return *g_agent;
}
