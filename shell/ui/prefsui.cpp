/*
 * Stores fonts and window placements in TPrefs and reads them back. ReadFont and WriteFont use key
 * names built from a base name plus a suffix. WriteFont writes both a point size and a negative
 * pixel height, and ReadFont prefers the size and falls back to the height. RestorePlacement reads
 * the keys SavePlacement writes, in a section that defaults to the window's class name. A missing
 * Left key means nothing was stored, so the window is centred instead.
 */
#include "shell/ui/prefsui.h"

#include "base/prefs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {

QString part(const QString &name, const char *suffix)
{
    return name + QLatin1String(suffix);
}

QScreen *screenOf(const QWidget *window)
{
    QScreen *s = window ? window->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}

bool isSizeable(const QWidget *window)
{
    // A window whose minimum and maximum sizes are equal has a fixed size, so RestorePlacement
    // leaves its size alone and reads no Width or Height.
    return window->minimumSize() != window->maximumSize();
}

// Character height in pixels as the original stored it (negative: without the
// internal leading), derived from the point size at the screen's logical DPI.
int heightOf(const QFont &font)
{
    // A pixel-sized font already has its height, which is stored negated.
    if (font.pixelSize() > 0)
        return -font.pixelSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // Worked example: 10 points at 96 DPI gives 10 * 96 / 72 = 13.33, rounded to 13 and stored as
    // -13.
    return -int(std::lround(font.pointSizeF() * dpi / 72.0));
}

} // namespace

QFont ReadFont(TPrefs &prefs, const QString &section, const QString &name, bool perUser, const QFont &def,
               QColor *color)
{
    QFont font = def;
    font.setFamily(prefs.ReadString(section, part(name, "_Name"), perUser, def.family()));
    // Size wins when it is positive. Height is used only when Size is 0 or missing, and its
    // magnitude becomes the pixel size, so a stored -13 gives 13 pixels.
    const int size = prefs.ReadInteger(section, part(name, "_Size"), perUser, 0);
    const int height = prefs.ReadInteger(section, part(name, "_Height"), perUser, 0);
    if (size > 0)
        font.setPointSize(size);
    else if (height != 0)
        font.setPixelSize(std::abs(height));
    font.setBold(prefs.ReadBool(section, part(name, "_StyleBold"), perUser, def.bold()));
    font.setItalic(prefs.ReadBool(section, part(name, "_StyleItalic"), perUser, def.italic()));
    font.setUnderline(prefs.ReadBool(section, part(name, "_StyleUnderline"), perUser, def.underline()));
    font.setStrikeOut(prefs.ReadBool(section, part(name, "_StyleStrikeout"), perUser, def.strikeOut()));
    if (color) {
        // The default is the passed colour's 24-bit RGB. The stored value is masked to 24 bits and
        // read back fully opaque.
        const int rgb = prefs.ReadInteger(section, part(name, "_Color"), perUser, int(color->rgb() & 0xFFFFFF));
        *color = QColor::fromRgb(QRgb(0xFF000000u | (unsigned(rgb) & 0xFFFFFFu)));
    }
    return font;
}

void WriteFont(TPrefs &prefs, const QString &section, const QString &name, bool perUser, const QFont &font,
               const QColor &color)
{
    prefs.WriteInteger(section, part(name, "_Color"), perUser, int(color.rgb() & 0xFFFFFF));
    // Height is written even for a point-sized font, but ReadFont only uses it when Size is 0.
    prefs.WriteInteger(section, part(name, "_Height"), perUser, heightOf(font));
    prefs.WriteString(section, part(name, "_Name"), perUser, font.family());
    // pointSize() is -1 for a pixel-sized font; writing 0 makes ReadFont fall back to Height.
    const int points = font.pointSize() > 0 ? font.pointSize() : 0;
    prefs.WriteInteger(section, part(name, "_Size"), perUser, points);
    prefs.WriteBool(section, part(name, "_StyleBold"), perUser, font.bold());
    prefs.WriteBool(section, part(name, "_StyleItalic"), perUser, font.italic());
    prefs.WriteBool(section, part(name, "_StyleUnderline"), perUser, font.underline());
    prefs.WriteBool(section, part(name, "_StyleStrikeout"), perUser, font.strikeOut());
}

QString placementSection(const QWidget *window)
{
    // Every window of one class shares this section unless the caller passes its own.
    return QString::fromLatin1(window->metaObject()->className());
}

void CentreOnScreen(QWidget *window)
{
    const QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    // Uses the frame size, so the title bar is included. Example: an 800-pixel-wide frame on a
    // 1920-pixel area starting at 0 gets x = 560.
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

bool RestorePlacement(TPrefs &prefs, QWidget *window, bool perUser, const QString &section)
{
    const QString s = section.isEmpty() ? placementSection(window) : section;
    // Left alone marks a stored placement; the other keys are then read with the window's current
    // values as defaults.
    if (!prefs.ValueExists(s, QStringLiteral("Left"), perUser)) {
        CentreOnScreen(window);
        return false;
    }
    const int left = prefs.ReadInteger(s, QStringLiteral("Left"), perUser, window->x());
    const int top = prefs.ReadInteger(s, QStringLiteral("Top"), perUser, window->y());
    // Size is applied before the position, because CentreOnScreen below centres using the restored
    // size.
    if (isSizeable(window)) {
        const int width = prefs.ReadInteger(s, QStringLiteral("Width"), perUser, window->width());
        const int height = prefs.ReadInteger(s, QStringLiteral("Height"), perUser, window->height());
        window->resize(width, height);
    }
    // Measured against the whole desktop, so that a window on a second monitor
    // (left of or above the primary one) is not taken for lost.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
    // Within 20 pixels of the right or bottom edge also counts as off the screen. Example: a
    // desktop spanning x 0 to 1919 rejects any left above 1900.
    const bool offScreen = left < desk.left() || top < desk.top() || left > desk.right() + 1 - 20 ||
                           top > desk.bottom() + 1 - 20;
    if (offScreen)
        CentreOnScreen(window);
    else
        window->move(left, top);

    // State is applied after the position. Each branch clears the other state's flag, so the
    // window is never both minimised and maximised.
    const int state = prefs.ReadInteger(s, QStringLiteral("State"), perUser, int(TWindowState::Normal));
    if (state == int(TWindowState::Maximised))
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    else if (state == int(TWindowState::Minimised))
        window->setWindowState((window->windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
    else
        window->setWindowState(window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    return true;
}

void SavePlacement(TPrefs &prefs, const QWidget *window, bool perUser, const QString &section)
{
    const QString s = section.isEmpty() ? placementSection(window) : section;
    const Qt::WindowStates ws = window->windowState();
    // A minimised window writes nothing, so the last normal values stay stored.
    if (ws & Qt::WindowMinimized)
        return;
    // Full screen is stored as Maximised.
    const bool maximised = ws & (Qt::WindowMaximized | Qt::WindowFullScreen);
    prefs.WriteInteger(s, QStringLiteral("State"), perUser,
                       int(maximised ? TWindowState::Maximised : TWindowState::Normal));
    // A maximised window writes only State. The stored position and size stay those of its last
    // normal state, which RestorePlacement then brings back.
    if (maximised)
        return;
    prefs.WriteInteger(s, QStringLiteral("Left"), perUser, window->x());
    prefs.WriteInteger(s, QStringLiteral("Top"), perUser, window->y());
    prefs.WriteInteger(s, QStringLiteral("Width"), perUser, window->width());
    prefs.WriteInteger(s, QStringLiteral("Height"), perUser, window->height());
}
