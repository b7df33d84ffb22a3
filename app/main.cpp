#include "shell/appinfo.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(AppInfo::programTitle());
    QLabel w(AppInfo::programTitle());
    w.setWindowTitle(AppInfo::programTitle());
    w.show();
    return app.exec();
}
