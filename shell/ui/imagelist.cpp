/*
 * Maps positions of the shared image list onto the current style's standard pictures. Any position
 * without a case, such as 2, falls back to the plain file picture, and the pixmap form renders the
 * same icon at 16 by 16.
 */
#include "shell/ui/imagelist.h"

#include <QApplication>
#include <QStyle>

QIcon ImageListIcon(int index)
{
    QStyle *style = QApplication::style();
    QStyle::StandardPixmap picture = QStyle::SP_FileIcon;
    switch (index) {
    case 0: picture = QStyle::SP_ArrowBack; break;    // previous
    case 1: picture = QStyle::SP_ArrowForward; break; // next
    case 3: picture = QStyle::SP_MessageBoxInformation; break;
    case 4: picture = QStyle::SP_MessageBoxWarning; break;
    case 5: picture = QStyle::SP_MessageBoxCritical; break;
    case 17: // patient
    case 23: // staff member
        picture = QStyle::SP_DirHomeIcon;
        break;
    case 19: // appointment
    case 42: // appointment date
        picture = QStyle::SP_FileDialogDetailedView;
        break;
    case 20: // invoice
    case 21: // payment
    case 30: // refund
        picture = QStyle::SP_FileDialogListView;
        break;
    case 83: picture = QStyle::SP_FileDialogContentsView; break; // task
    case 110: picture = QStyle::SP_DialogHelpButton; break;     // tutorial
    default: break;
    }
    // The style is read on each call, so icons asked for after a style change use the new style.
    return style->standardIcon(picture);
}

QPixmap ImageListPixmap(int index)
{
    return ImageListIcon(index).pixmap(16, 16);
}
