#pragma once
#include <QColor>
#include <QFont>
#include <QString>

class QWidget;
class TPrefs;

// Fonts and window placements in the preferences. They need QtGui, so they are
// kept apart from TPrefs, which core code uses.

// A font is stored as name + "_Color", "_Height", "_Name", "_Size", "_StyleBold",
// "_StyleItalic", "_StyleUnderline" and "_StyleStrikeout". color (may be null)
// gives the default colour and receives the stored one.
QFont ReadFont(TPrefs &prefs, const QString &section, const QString &name, bool perUser, const QFont &def,
               QColor *color = nullptr);
void WriteFont(TPrefs &prefs, const QString &section, const QString &name, bool perUser, const QFont &font,
               const QColor &color = QColor(Qt::black));

// Window states as stored in "State".
enum class TWindowState { Normal = 0, Minimised = 1, Maximised = 2 };

// Section of a window's placement: its class name.
QString placementSection(const QWidget *window);

// Restores Left, Top (and Width, Height for sizeable windows) and State. Gives false
// when nothing was stored; the window is then centred on its screen. A stored
// position off the screen also centres the window.
bool RestorePlacement(TPrefs &prefs, QWidget *window, bool perUser, const QString &section = {});
// Stores State unless the window is minimised; in the normal state also its position and size.
void SavePlacement(TPrefs &prefs, const QWidget *window, bool perUser, const QString &section = {});
// Centres a window on the screen it is on (or the primary screen).
void CentreOnScreen(QWidget *window);
