#pragma once
// The balloon: a small window with an icon, a bold title and a markup text, whose
// stem points at a place on the screen (a control, usually). Without navigation a
// click anywhere on it closes it; with navigation (a tutorial's pages) only its Close
// button does, and Previous and Next page through. The desktop assistant (vmagent.h)
// decides where it points; dialogs call BalloonHint() below.

#include <QPainterPath>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class TMarkupLabel;

// Where a balloon goes. Positions: 0 above and to the left of the anchor, 1 above and
// to the right, 2 below and to the left, 3 below and to the right, 4 without a stem.
struct BalloonPlacement {
    int position = 4;
    QRect window;      // in screen coordinates
    int panelTop = 0;  // the contents' top inside the window
    QPainterPath outline; // the window's shape, in window coordinates
};
// The requested corner when it fits on the screen, else the next one that fits in the
// order 0, 1, 2, 3, else the one with the most room. anchor: a control's rectangle, or
// a point as an empty rectangle.
BalloonPlacement PlaceBalloon(const QRect &screen, const QRect &anchor, const QSize &panel, int requested);

class TBalloon : public QWidget {
    Q_OBJECT
public:
    enum class Icon { None, Information, Warning, Error };
    // The icon types of hints: 0 information, 1 error, 2 warning, 3 none.
    static Icon iconOfType(int iconType);

    explicit TBalloon(QWidget *parent = nullptr);
    ~TBalloon() override;

    // animationKind 0 shows it at once, any other fades it in over animationMs. A
    // timeout > 0 hides it after that many ms. control: the rectangle to point at;
    // without one the stem points at (x, y).
    void ShowBalloon(const QString &title, const QString &text, int animationMs, int animationKind, int position,
                     int timeoutMs, int iconType, bool navigation, QWidget *control, int y, int x);
    void Hide();

    // The control the hint is about (the balloon follows it while its window moves,
    // and goes when the window closes or the user types into it), and the function
    // that works out the anchor again when it moves.
    void setTarget(QWidget *control, std::function<QPoint(int &position)> anchor);
    // Pictures of the text may come from this folder only (a tutorial's own folder).
    void setPictureFolder(const QString &folder) { m_pictureFolder = folder; }
    void setPreviousEnabled(bool on);
    void setNextEnabled(bool on);

    QString title() const { return m_title; }
    QString text() const { return m_text; }
    QWidget *control() const { return m_target.data(); }
    Icon icon() const { return iconOfType(m_iconType); }
    int position() const { return m_placement.position; }
    bool navigation() const { return m_navigation; }
    TMarkupLabel *textArea() const { return m_textArea; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *closeButton() const { return m_close; }

    // The balloon shown now, if any; hides it.
    static TBalloon *current();
    static void HideCurrent();
    // Shows a hint at a control without navigation (see TVmAgent::ShowHintAt).
    static TBalloon *ShowAt(QWidget *control, const QString &text, const QString &title, Icon icon);

signals:
    void previousClicked();
    void nextClicked();
    void closeClicked(); // its Close button, or a click on a balloon without navigation
    void linkClicked(const QString &target);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutContents();
    void place(const QRect &anchor, int position);
    void follow();
    void watchTarget(bool on);

    QLabel *m_icon = nullptr;
    QLabel *m_titleLabel = nullptr;
    TMarkupLabel *m_textArea = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_close = nullptr;
    QString m_title;
    QString m_text;
    QString m_pictureFolder;
    int m_iconType = 3;
    bool m_navigation = false;
    QSize m_panel;
    int m_textTop = 0;
    BalloonPlacement m_placement;
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_targetWindow;
    std::function<QPoint(int &position)> m_anchor;
    class QTimer *m_hideTimer = nullptr;
};

// The program's way to point at a missing or invalid input: a warning balloon at the
// control, which then gets the focus when it can take it. Line breaks are "\r".
void BalloonHint(QWidget *control, const QString &text, const QString &title);

// One input a dialog checks before it accepts: the balloon goes to the first check
// that failed, in the order given.
struct InputCheck {
    QWidget *control = nullptr;
    bool ok = true;
    QString text;
    QString title;
};
// Shows the hint of the first failed check and returns false; true when all passed.
bool CheckInputs(const QList<InputCheck> &checks);
