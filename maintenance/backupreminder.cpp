/*
 * Builds the logoff backup reminder from the settings and the last backup date: a local database
 * gets a question, a server connection only a notice.
 */
#include "maintenance/backupreminder.h"

#include "data/sqlhelpers.h"

BackupReminder MakeBackupReminder(int reminderDays, const QDate &lastBackup, const QDate &today, bool viaServer)
{
    BackupReminder r;
    // With 7 days, a backup on the 1st is due from the 8th; an invalid date, or one after today,
    // leaves it not due.
    if (reminderDays == 0 || !lastBackup.isValid() || lastBackup.daysTo(today) < reminderDays)
        return r;
    r.due = true;
    QString text;
    if (lastBackup == QDate(2000, 1, 1))
        text = QStringLiteral("Your database has not yet been backed up.");
    else
        text = QStringLiteral("Your database was last backed up ") + ElapsedText(today, lastBackup)
               + QStringLiteral(" ago on ") + DateText(lastBackup);
    if (viaServer) {
        r.text = text + QStringLiteral("\r\r") + QStringLiteral("You are connected to this database via a Ambrovex Server,\r")
                 + QStringLiteral("so the backup needs to be performed from your server computer.");
    } else {
        r.ask = true;
        r.text = text + QStringLiteral("\r") + QStringLiteral("Do you want to perform a backup now?");
    }
    return r;
}
