#pragma once
// The shared 16-pixel image list, by position. The program has no picture set of its
// own yet, so the positions in use map onto the style's standard pictures.

#include <QIcon>
#include <QPixmap>

QIcon ImageListIcon(int index);
QPixmap ImageListPixmap(int index); // 16 x 16
