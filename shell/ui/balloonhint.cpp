/*
 * Shows a balloon hint: a tool-tip window whose stem points at a control or a screen point, with
 * an optional icon, a bold title, marked-up text and, in navigation mode, Previous, Next and Close
 * buttons. PlaceBalloon picks a corner around the anchor, sizes the window and builds the outline
 * used both as mask and as painted shape. TBalloon lays out its contents to get the panel size
 * before placing itself. It then filters events of the target and its window to follow moves or
 * ask to close. The static helpers go through VmAgent, which holds the balloon shown.
 */
#include "shell/ui/balloonhint.h"

#include "shell/ui/imagelist.h"
#include "shell/ui/markup.h"
#include "shell/ui/vmagent.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace {

constexpr int kStem = 20;       // the stem's offset from the window's side
// Height of the stem; the window grows by about this much above or below the panel.
constexpr int kStemHeight = 20;
constexpr int kTextWidth = 230; // text wider than this wraps

QRect screenAround(const QPoint &point)
{
    // The screen under the point, else the primary screen, else a fixed 1024 by 768 rectangle when
    // no screen is known.
    QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

// Positions: 0 is above and to the left, 1 above and to the right, 2 below and to the left, 3
// below and to the right, with the stem kStem pixels from the window's near side; 4 has no stem
// and sits below, like 2.
BalloonPlacement PlaceBalloon(const QRect &screen, const QRect &anchor, const QSize &panel, int requested)
{
    const int s = kStem, t = kStemHeight;
    const int halfWidth = anchor.width() / 2, halfHeight = anchor.height() / 2;
    const int cx = anchor.x() + halfWidth, cy = anchor.y() + halfHeight;
    // The room on each side of the anchor.
    const int left = cx - screen.left() + s - halfWidth - 10;
    const int top = cy - screen.top() - halfHeight - t - 10;
    const int right = screen.left() + screen.width() + s - cx - halfWidth - 10;
    const int bottom = screen.top() + screen.height() - (cy + halfHeight + t + 10);
    // Example: a screen of 1920 by 1080 at the origin, an anchor at (100,500) sized 40 by 20 and a
    // panel of 250 by 80 give left 110, right 1790 and top 470, so a request for 0 fails on width
    // and the loop settles on 1.
    auto horizontal = [&](int p) { return p == 0 || p == 2 ? left : right; };
    auto vertical = [&](int p) { return p < 2 ? top : bottom; };

    BalloonPlacement result;
    int position = qBound(0, requested, 4);
    if (position != 4) {
        bool found = false;
        for (int k = 0; k < 4 && !found; ++k) {
            // Tries the request, then the following positions in cyclic order (2, 3, 0, 1 for a
            // request of 2); the first with room for both the panel's width and its height wins.
            const int p = (requested + k) % 4;
            if (horizontal(p) >= panel.width() && vertical(p) >= panel.height()) {
                position = p;
                found = true;
            }
        }
        if (!found) {
            // The most room, preferring top-left, bottom-left, top-right, bottom-right.
            qint64 best = -1;
            // Strict > keeps the earlier position on a tie, and negative room counts as 0.
            for (int p : {0, 2, 1, 3}) {
                const qint64 room = qint64(qMax(0, horizontal(p))) * qMax(0, vertical(p));
                if (room > best) {
                    best = room;
                    position = p;
                }
            }
        }
    }
    result.position = position;

    // At least 41 wide, so the stem's offset and its 20-pixel base fit.
    const int w = qMax(panel.width() + 1, s + 20 + 1);
    // Below the anchor the stem sits on top, so the panel starts at t + 2 (panelTop 22); above the
    // anchor the stem hangs from the bottom. In the example, position 1 gives a window of 251 by
    // 99.
    int h = (position == 2 || position == 3) ? (t + 2) + panel.height() + 1 : panel.height() + t - 1;
    h = qMax(h, t + 2);
    result.panelTop = (position == 2 || position == 3) ? t + 2 : 0;

    // Right-hand positions take the control's right edge and lower ones its bottom edge. In the
    // example ax is 140 and ay is 500, so the window's top-left is (120, 401) and the stem's tip
    // lands on (140, 500), the control's top-right corner.
    const int ax = (position == 1 || position == 3) ? anchor.x() + anchor.width() : anchor.x();
    const int ay = (position == 2 || position == 3 || position == 4) ? anchor.y() + anchor.height() : anchor.y();
    QPoint topLeft;
    switch (position) {
    case 0: topLeft = QPoint(ax + s - w, ay - h); break;
    case 1: topLeft = QPoint(ax - s, ay - h); break;
    case 3: topLeft = QPoint(ax - s, ay - 2); break;
    default: topLeft = QPoint(ax + s - w, ay - 2); break; // 2, and 4 like it
    }
    result.window = QRect(topLeft, QSize(w, h));
    // Kept whole on the screen (a control at its very edge would push the window, and
    // its Close button, past it by the stem's offset); the stem then points a little
    // inside the control instead.
    QRect &win = result.window;
    // Right is checked before left and bottom before top, so a window larger than the screen ends
    // up flush with the screen's left and top edges.
    if (win.right() > screen.right())
        win.moveRight(screen.right());
    if (win.left() < screen.left())
        win.moveLeft(screen.left());
    if (win.bottom() > screen.bottom())
        win.moveBottom(screen.bottom());
    if (win.top() < screen.top())
        win.moveTop(screen.top());

    QPainterPath body;
    QPolygon stem;
    switch (position) {
    case 0:
        // The body reaches 2 pixels below the stem's base, so the two overlap and unite without a
        // seam.
        body.addRoundedRect(QRectF(0, 0, w, h - t + 2), 3.5, 3.5);
        stem << QPoint(w - 20 - s, h - t) << QPoint(w - s, h) << QPoint(w - s, h - t);
        break;
    case 1:
        body.addRoundedRect(QRectF(0, 0, w, h - t + 2), 3.5, 3.5);
        stem << QPoint(s, h - t) << QPoint(s, h) << QPoint(s + 20, h - t);
        break;
    case 2:
        body.addRoundedRect(QRectF(0, t + 2, w, h - t - 2), 3.5, 3.5);
        stem << QPoint(w - s, 2) << QPoint(w - s, t + 2) << QPoint(w - s - 20, t + 2);
        break;
    case 3:
        body.addRoundedRect(QRectF(0, t + 2, w, h - t - 2), 3.5, 3.5);
        stem << QPoint(s, 2) << QPoint(s, t + 2) << QPoint(s + 20, t + 2);
        break;
    default: body.addRoundedRect(QRectF(0, 0, w, h), 3.5, 3.5); break;
    }
    if (!stem.isEmpty()) {
        QPainterPath triangle;
        triangle.addPolygon(QPolygonF(stem));
        triangle.closeSubpath();
        body = body.united(triangle);
    }
    // Simplified into one outline, so the mask and the border trace a single shape.
    result.outline = body.simplified();
    return result;
}

TBalloon::Icon TBalloon::iconOfType(int iconType)
{
    switch (iconType) {
    case 0: return Icon::Information;
    case 1: return Icon::Error;
    case 2: return Icon::Warning;
    default: return Icon::None;
    }
}

TBalloon::TBalloon(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("Balloon"));
    // Showing the balloon leaves focus where it was, so key presses keep going to the target
    // control, whose key filter closes the hint.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());

    m_icon = new QLabel(this);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_titleLabel = new QLabel(QStringLiteral("<Title Goes Here>"), this);
    m_titleLabel->setObjectName(QStringLiteral("lbBalloonTitle"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont bold = m_titleLabel->font();
    bold.setBold(true);
    m_titleLabel->setFont(bold);
    m_textArea = new TMarkupLabel(this);
    m_textArea->setObjectName(QStringLiteral("lbBalloonText"));
    m_textArea->setWrapWidth(kTextWidth);
    connect(m_textArea, &TMarkupLabel::linkClicked, this, &TBalloon::linkClicked);
    // A click on the text closes a plain hint; in navigation mode only the Close button does.
    connect(m_textArea, &TMarkupLabel::clicked, this, [this] {
        if (!m_navigation)
            emit closeClicked();
    });

    auto button = [this](const QString &name, const QString &caption, const QIcon &icon) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setIcon(icon);
        b->setToolTip(caption);
        b->setAccessibleName(caption);
        b->setFixedSize(20, 20);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    m_previous = button(QStringLiteral("btnPrevious"), QStringLiteral("Previous"), ImageListIcon(0));
    m_next = button(QStringLiteral("btnNext"), QStringLiteral("Next"), ImageListIcon(1));
    m_close = button(QStringLiteral("btnClose"), QStringLiteral("Close"),
                     style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    connect(m_previous, &QToolButton::clicked, this, &TBalloon::previousClicked);
    connect(m_next, &QToolButton::clicked, this, &TBalloon::nextClicked);
    connect(m_close, &QToolButton::clicked, this, &TBalloon::closeClicked);

    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &TBalloon::Hide);
}

TBalloon::~TBalloon()
{
    // Removes the filters from the target and its window, so they never call into a destroyed
    // balloon.
    watchTarget(false);
}

void TBalloon::setTarget(QWidget *control, std::function<QPoint(int &position)> anchor)
{
    // The filters come off the previous target first; the new target is watched only once
    // ShowBalloon runs.
    watchTarget(false);
    m_target = control;
    m_targetWindow = control ? control->window() : nullptr;
    m_anchor = std::move(anchor);
}

void TBalloon::watchTarget(bool on)
{
    for (QWidget *w : {m_target.data(), m_targetWindow.data()}) {
        if (!w)
            continue;
        if (on)
            w->installEventFilter(this);
        else
            w->removeEventFilter(this);
    }
}

void TBalloon::setPreviousEnabled(bool on)
{
    m_previous->setEnabled(on);
}

void TBalloon::setNextEnabled(bool on)
{
    m_next->setEnabled(on);
}

void TBalloon::layoutContents()
{
    // Types 0 to 2 have an icon; any other value, such as 3 from ShowAt, shows none.
    const bool hasIcon = m_iconType >= 0 && m_iconType <= 2;
    if (hasIcon) {
        m_icon->setPixmap(ImageListPixmap(m_iconType == 0 ? 3 : m_iconType == 2 ? 4 : 5));
        m_icon->setGeometry(6, 6, 16, 16);
    }
    m_icon->setVisible(hasIcon);
    m_titleLabel->setText(m_title);
    m_titleLabel->adjustSize();
    const int titleLeft = hasIcon ? 6 + 16 + 4 : 6;
    m_titleLabel->move(titleLeft, 7);
    m_textArea->setMarkup(m_text, m_pictureFolder);
    const QSize text = m_textArea->sizeHint();
    // The text starts 8 pixels under the title or under the icon, whichever is lower: a 16-pixel
    // title gives 31, against 30 for the icon.
    const int textTop = qMax(7 + m_titleLabel->height() + 8, hasIcon ? 6 + 16 + 8 : 0);
    // The panel is as wide as the text; a longer title widens it rather than being cut.
    const int buttons = m_navigation ? 64 + 4 : 0;
    // In navigation mode, adds room for the three 20-pixel buttons placed 64, 44 and 24 pixels
    // from the right edge, plus a 4-pixel margin.
    const int width = qMax(text.width() + 20, titleLeft + m_titleLabel->width() + 8 + buttons);
    m_textTop = textTop;
    m_panel = QSize(width, textTop + text.height() + 10);
    m_textArea->setFixedSize(qMax(text.width(), 1), text.height());
    for (QToolButton *b : {m_previous, m_next, m_close})
        b->setVisible(m_navigation);
}

void TBalloon::place(const QRect &anchor, int position)
{
    const QRect screen = screenAround(anchor.center());
    m_placement = PlaceBalloon(screen, anchor, m_panel, position);
    const int top = m_placement.panelTop;
    const bool hasIcon = m_iconType >= 0 && m_iconType <= 2;
    m_icon->move(6, top + 6);
    m_titleLabel->move(hasIcon ? 6 + 16 + 4 : 6, top + 7);
    m_textArea->move(10, top + m_textTop);
    const int w = m_placement.window.width();
    m_previous->move(w - 64, top + 4);
    m_next->move(w - 44, top + 4);
    m_close->move(w - 24, top + 4);
    setGeometry(m_placement.window);
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setMask(QRegion(m_placement.outline.toFillPolygon().toPolygon()));
    update();
}

void TBalloon::ShowBalloon(const QString &title, const QString &text, int animationMs, int animationKind, int position,
                           int timeoutMs, int iconType, bool navigation, QWidget *control, int y, int x)
{
    // Hides any earlier showing and stops its timer, so an old timeout cannot close the new hint.
    hide();
    m_hideTimer->stop();
    m_title = title;
    m_text = text;
    m_iconType = iconType;
    m_navigation = navigation;
    setAccessibleName(title);
    setAccessibleDescription(MarkupPlainText(text));
    // Layout comes first, because place needs the panel size and the text top that it computes.
    layoutContents();
    // Without a control the anchor is a zero-size rectangle at (x, y); y comes before x in the
    // parameters.
    const QRect anchor = control ? QRect(control->mapToGlobal(QPoint(0, 0)), control->size()) : QRect(x, y, 0, 0);
    place(anchor, position);
    watchTarget(true);
    // animationKind only switches the fade on or off: any non-zero kind gives the same fade from
    // transparent to opaque.
    if (animationMs > 0 && animationKind != 0) {
        setWindowOpacity(0.0);
        auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(animationMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        setWindowOpacity(1.0);
    }
    show();
    // A timeout of 0 or less keeps the balloon up until it is closed.
    if (timeoutMs > 0)
        m_hideTimer->start(timeoutMs);
}

void TBalloon::Hide()
{
    m_hideTimer->stop();
    watchTarget(false);
    hide();
}

void TBalloon::follow()
{
    if (!isVisible() || !m_anchor || !m_target)
        return;
    int position = m_placement.position;
    // The callback gets the current position by reference and may change it; the point it returns
    // is used as a zero-size anchor.
    const QPoint at = m_anchor(position);
    place(QRect(at, QSize(0, 0)), position);
}

void TBalloon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(m_placement.outline, palette().color(QPalette::ToolTipBase));
    painter.setPen(QPen(Qt::black, 1));
    // Shifted by half a pixel, so the 1-pixel border falls on pixel centres and stays sharp.
    painter.drawPath(m_placement.outline.translated(0.5, 0.5));
}

void TBalloon::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !m_navigation)
        emit closeClicked();
    QWidget::mousePressEvent(event);
}

bool TBalloon::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        // Only moves and resizes of the target's window place the balloon again; the same events
        // on the control itself are ignored.
        if (watched == m_targetWindow)
            follow();
        break;
    case QEvent::Hide:
    case QEvent::Close:
        // A hint outlives neither its control nor its window.
        if (!m_navigation)
            emit closeClicked();
        break;
    case QEvent::KeyPress:
        // The user is putting the input right.
        if (watched == m_target && !m_navigation)
            emit closeClicked();
        break;
    default:
        break;
    }
    // The filter only observes: events always go on to the target, so a key press that closes the
    // hint still reaches the control.
    return QWidget::eventFilter(watched, event);
}

TBalloon *TBalloon::current()
{
    TBalloon *balloon = VmAgent().balloon();
    return balloon && balloon->isVisible() ? balloon : nullptr;
}

void TBalloon::HideCurrent()
{
    VmAgent().CloseBalloon();
}

TBalloon *TBalloon::ShowAt(QWidget *control, const QString &text, const QString &title, Icon icon)
{
    // Icon::None keeps type 3, which layoutContents shows without an icon.
    int type = 3;
    switch (icon) {
    case Icon::Information: type = 0; break;
    case Icon::Error: type = 1; break;
    case Icon::Warning: type = 2; break;
    case Icon::None: break;
    }
    VmAgent().ShowHintAt(control, text, false, type, title);
    return current();
}

void BalloonHint(QWidget *control, const QString &text, const QString &title)
{
    VmAgent().BalloonHint(control, text, title);
}

bool CheckInputs(const QList<InputCheck> &checks)
{
    // Stops at the first failing check, so only one hint shows at a time; an empty list passes.
    for (const InputCheck &check : checks)
        if (!check.ok) {
            BalloonHint(check.control, check.text, check.title);
            return false;
        }
    return true;
}
