#pragma once
// The desktop assistant: shows hints in the balloon and plays message files (the
// tutorials and help topics), page by page, each page pointing at a control of an
// open window. There is no animated character on this platform: its operations are
// kept (and do nothing) so that callers and stored preferences stay as they are, and
// the balloon points at the control itself.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>

class QWidget;
class TBalloon;
class TPrefs;

// One hint, or one page of a message file.
struct TAgentHint {
    enum IconType { itInformation = 0, itError = 1, itWarning = 2, itNone = 3 };
    QString text; // markup
    QString title;
    QPointer<QWidget> control; // may be none
    int iconType = itInformation;
    bool navigation = false; // Previous, Next and Close
    bool page = false;       // a page of a message file
};

// A page as a message file describes it.
struct MessageFilePage {
    QString title;
    QString formName; // the class of an open window
    QString control;  // the name of a control on it
    QString text;
};
// Sections are pages in file order; a page's text is every line after "Msg=" up to the
// next section, without trailing empty lines; "srcfolder\" becomes folder + "/".
QVector<MessageFilePage> ParseMessageFile(const QString &contents, const QString &folder);
// The first control named `name` in the open windows of class `formName`, searched
// depth first; names compare without regard to case. None when not found.
QWidget *FindWindowControl(const QString &formName, const QString &name);

class TVmAgent : public QObject {
    Q_OBJECT
public:
    explicit TVmAgent(QObject *parent = nullptr);
    ~TVmAgent() override;

    // A warning hint at the control, which then gets the focus when it can take it.
    void BalloonHint(QWidget *control, const QString &text, const QString &title);
    void ShowHintAt(QWidget *control, const QString &text, bool navigation, int iconType, const QString &title);
    void ShowMessageHint(const QString &text, const QString &title, QWidget *control, bool navigation, int iconType);
    // While a message file is playing, a hint that is not one of its pages is shown
    // as a message box, so the tutorial is not disturbed.
    void ShowAgentHint(const TAgentHint &hint, bool animate);

    void PlayMessageFile(const QString &fileName);
    void ShowPage(int index);
    // Closes the balloon and ends a message file that is playing.
    void CloseBalloon();

    int pageCount() const { return int(m_pages.size()); }
    int currentPage() const { return m_currentPage; }
    const QVector<TAgentHint> &pages() const { return m_pages; }
    const TAgentHint &currentHint() const { return m_currentHint; }
    TBalloon *balloon() const;

    // Preferences (section "TVmAgent", per user).
    bool quickMove() const { return m_quickMove; }
    bool soundEffects() const { return m_soundEffects; }
    bool dontUseAgent() const { return m_dontUseAgent; }
    void setQuickMove(bool on) { m_quickMove = on; }
    void SetDontUseAgent(bool on);
    void SetSoundEffects(bool on);
    void ReadPrefs(TPrefs &prefs);
    void WritePrefs(TPrefs &prefs) const;

    // The character: never available here, so these do nothing.
    bool characterAvailable() const { return false; }
    void Show() {}
    void Hide();
    void MoveTo(int, int) {}
    void PointAt(QWidget *) {}
    void GoHome() {}
    void Play(const QString &) {}
    void StopAll() {}
    void Load() {}
    void Unload() {}

private:
    TBalloon *ensureBalloon(QWidget *near);
    void showPrevious();
    void showNext();
    void linkClicked(const QString &target);

    QPointer<QWidget> m_balloon; // a TBalloon
    QVector<TAgentHint> m_pages;
    int m_currentPage = -1;
    QString m_messageFolder; // the folder of the message file playing
    TAgentHint m_currentHint;
    bool m_quickMove = true;
    bool m_soundEffects = true;
    bool m_dontUseAgent = false;
};

// The program's assistant (made on first use).
TVmAgent &VmAgent();
