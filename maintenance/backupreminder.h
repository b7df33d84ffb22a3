#pragma once
#include <QDate>
#include <QString>

// The reminder shown when a user logs off and the database has not been backed up
// for the number of days the settings ask for.
struct BackupReminder {
    bool due = false;
    // A database folder: ask whether to back up now. Through a server: only tell.
    bool ask = false;
    QString text;
    QString caption = QStringLiteral("Backup Reminder");
};

// reminderDays 0 switches the reminder off; a last backup on 1 January 2000 means never.
BackupReminder MakeBackupReminder(int reminderDays, const QDate &lastBackup, const QDate &today, bool viaServer);
