/*
 * Compares version texts as plain numbers, and runs the embedded engine's integrity check on a
 * local database, gathering every line the check reports other than ok.
 */
#include "maintenance/versioncheck.h"

#include "base/exceptions.h"
#include "data/dmdb.h"
#include "data/sqliteengine.h"

#include <QFileInfo>
#include <QStringList>

int CompareVersionTexts(const QString &a, const QString &b)
{
    // Version texts are written with a "." whatever the locale.
    bool okA = false;
    bool okB = false;
    double x = a.trimmed().toDouble(&okA);
    double y = b.trimmed().toDouble(&okB);
    if (!okA)
        x = 0;
    if (!okB)
        y = 0;
    // Adding 1 keeps qFuzzyCompare usable when a value is 0; "3.10" and "3.1" compare equal, and
    // "3.02" against "3.1" gives -1.
    if (qFuzzyCompare(1.0 + x, 1.0 + y))
        return 0;
    return x < y ? -1 : 1;
}

QString CheckLocalDatabase(const QString &folder)
{
    const QString file = TdmDB::databaseFile(folder);
    if (!QFileInfo(file).isFile())
        throw EFriendlyException(QStringLiteral("A Ambrovex Database was not found in the selected folder.|Database Not Found"));
    SqliteEngine engine;
    engine.open(file, false);
    QStringList problems;
    auto r = engine.query(QStringLiteral("PRAGMA integrity_check"));
    while (r->next()) {
        const QString line = r->value(0).toString();
        if (line.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
            problems << line;
    }
    engine.close();
    // An empty list joins to an empty text, the result for a sound database.
    return problems.join(QLatin1Char('\r'));
}
