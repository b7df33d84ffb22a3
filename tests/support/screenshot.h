#pragma once
// Pictures of windows as the tests leave them, for people to look at: written only
// when AMBROVEX_SCREENSHOT_DIR names a folder, as <folder>/<name>.png.

#include <QDir>
#include <QString>
#include <QWidget>

inline void SaveScreenshot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("AMBROVEX_SCREENSHOT_DIR");
    if (folder.isEmpty() || !window)
        return;
    QDir().mkpath(folder);
    window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
