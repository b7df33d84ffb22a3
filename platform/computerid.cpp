/*
 * Derives a stable 8-digit computer id by hashing the machine's unique id, or its host name when
 * that is empty, with SHA-256 and reducing it to decimal; an environment variable can force the
 * value.
 */
#include "platform/computerid.h"

#include <QCryptographicHash>
#include <QSysInfo>

QString computerIDFromMachineId(const QByteArray &machineId)
{
    const QByteArray digest = QCryptographicHash::hash(machineId, QCryptographicHash::Sha256);
    quint64 n = 0;
    // The first 8 digest bytes, big-endian, make one 64-bit number.
    for (int i = 0; i < 8; ++i)
        n = (n << 8) | quint8(digest.at(i));
    // Written in decimal, left-padded with "0" and cut to its rightmost 8 characters.
    return QString::number(n % 100000000ULL).rightJustified(8, QLatin1Char('0'));
}

QString computeComputerID()
{
    const QString forced = qEnvironmentVariable("AMBROVEX_COMPUTER_ID").trimmed();
    if (!forced.isEmpty()) {
        bool ok = false;
        const qulonglong v = forced.toULongLong(&ok);
        // A numeric override is reduced and padded directly: "42" gives "00000042", "123456789"
        // gives "23456789"; other text is hashed like a machine id.
        if (ok)
            return QString::number(v % 100000000ULL).rightJustified(8, QLatin1Char('0'));
        return computerIDFromMachineId(forced.toUtf8());
    }
    QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty())
        id = QSysInfo::machineHostName().toUtf8();
    return computerIDFromMachineId(id);
}
