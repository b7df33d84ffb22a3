/*
 * Converts a 64-bit array to decimals joined by a separator and back; parts are trimmed before
 * parsing, so "1, 2" reads as 1 and 2.
 */
#include "data/intarrays.h"

#include <QStringList>

QString TInt64Array::ToString(QChar separator) const
{
    QStringList parts;
    parts.reserve(Count());
    for (qint64 v : m_values)
        parts << QString::number(v);
    return parts.join(separator);
}

void TInt64Array::FromString(const QString &text, QChar separator)
{
    Clear();
    if (text.isEmpty())
        return;
    for (const QString &part : text.split(separator)) {
        bool ok = false;
        const qint64 v = part.trimmed().toLongLong(&ok);
        if (!ok) {
            // No half-read list survives the error.
            Clear();
            throw EAmbrovexError(QStringLiteral("TInt64Array"), QStringLiteral("FromString"), text);
        }
        Add(v);
    }
}
