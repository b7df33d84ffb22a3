#pragma once
#include <QFrame>
#include <QPointer>
#include <QString>

class QLabel;

// A small balloon pointing at a control: a title, a text and an icon. One at a time;
// it goes away at the next click or key press, when its control goes, or after a while.
class TBalloon : public QFrame {
    Q_OBJECT
public:
    enum class Icon { None, Information, Warning, Error };

    // Shows the balloon below the control (above it when there is no room).
    static TBalloon *ShowAt(QWidget *control, const QString &text, const QString &title, Icon icon,
                            int timeoutMs = 15000);
    // The balloon on the screen, if any.
    static TBalloon *current();
    static void HideCurrent();

    QString title() const { return m_title; }
    QString text() const { return m_text; }
    QWidget *control() const { return m_control.data(); }
    Icon icon() const { return m_icon; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TBalloon(QWidget *control, const QString &text, const QString &title, Icon icon);
    void place();

    QPointer<QWidget> m_control;
    QString m_text;
    QString m_title;
    Icon m_icon;
};

// The program's way to point at a missing or invalid input: a warning balloon at the
// control, which then gets the focus when it can take it. Line breaks are "\r".
void BalloonHint(QWidget *control, const QString &text, const QString &title);
