#include "platform/timezone.h"

#include <QByteArray>

#include <QtGlobal>

void pinSystemTimeZone()
{
#ifdef Q_OS_LINUX
    // An empty TZ means UTC and any set value is already read once: leave both alone.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
#endif
}
