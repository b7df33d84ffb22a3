#include "shell/ui/balloonhint.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

QPointer<TBalloon> g_current;

QString withLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QStyle::StandardPixmap pixmapOf(TBalloon::Icon icon)
{
    switch (icon) {
    case TBalloon::Icon::Information: return QStyle::SP_MessageBoxInformation;
    case TBalloon::Icon::Error: return QStyle::SP_MessageBoxCritical;
    default: return QStyle::SP_MessageBoxWarning;
    }
}

} // namespace

TBalloon::TBalloon(QWidget *control, const QString &text, const QString &title, Icon icon)
    : QFrame(control ? control->window() : nullptr, Qt::ToolTip | Qt::FramelessWindowHint),
      m_control(control), m_text(text), m_title(title), m_icon(icon)
{
    setObjectName(QStringLiteral("Balloon"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setPalette(QToolTip::palette());
    setAccessibleName(title);
    setAccessibleDescription(withLineFeeds(text));

    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    if (icon != Icon::None) {
        auto *picture = new QLabel(this);
        const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
        picture->setPixmap(style()->standardIcon(pixmapOf(icon)).pixmap(size, size));
        head->addWidget(picture);
    }
    auto *lbTitle = new QLabel(title, this);
    lbTitle->setObjectName(QStringLiteral("lbBalloonTitle"));
    QFont bold = lbTitle->font();
    bold.setBold(true);
    lbTitle->setFont(bold);
    head->addWidget(lbTitle, 1);
    layout->addLayout(head);
    auto *lbText = new QLabel(withLineFeeds(text), this);
    lbText->setObjectName(QStringLiteral("lbBalloonText"));
    lbText->setTextFormat(Qt::PlainText);
    lbText->setWordWrap(false);
    layout->addWidget(lbText);
}

TBalloon *TBalloon::ShowAt(QWidget *control, const QString &text, const QString &title, Icon icon, int timeoutMs)
{
    HideCurrent();
    auto *balloon = new TBalloon(control, text, title, icon);
    g_current = balloon;
    balloon->adjustSize();
    balloon->place();
    balloon->show();
    // Any click or key press after this one dismisses it.
    qApp->installEventFilter(balloon);
    if (control)
        control->installEventFilter(balloon);
    if (timeoutMs > 0)
        QTimer::singleShot(timeoutMs, balloon, &QWidget::close);
    return balloon;
}

TBalloon *TBalloon::current() { return g_current.data(); }

void TBalloon::HideCurrent()
{
    if (g_current)
        g_current->close();
    g_current = nullptr;
}

void TBalloon::place()
{
    if (!m_control)
        return;
    QPoint at = m_control->mapToGlobal(QPoint(qMin(20, m_control->width() / 2), m_control->height()));
    const QScreen *screen = m_control->screen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (at.y() + height() > area.bottom())
            at.setY(m_control->mapToGlobal(QPoint(0, 0)).y() - height());
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - width())));
    }
    move(at);
}

bool TBalloon::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        close();
        break;
    case QEvent::Hide:
    case QEvent::Destroy:
        if (watched == m_control)
            close();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void BalloonHint(QWidget *control, const QString &text, const QString &title)
{
    TBalloon::ShowAt(control, text, title, TBalloon::Icon::Warning);
    if (control && control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
        control->setFocus(Qt::OtherFocusReason);
}
