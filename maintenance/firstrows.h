#pragma once
#include <QString>

class TdmDB;

// What a new database needs before anyone can log on to it: its first clinic and
// its first staff member, who is a supervisor.
struct FirstRows {
    QString clinicName;
    QString title;
    QString firstname;
    QString lastname;
    QString username;
    QString password; // stored as a hash; empty means no password
};

// Writes the clinic (open Monday to Friday, 09:00 to 17:00), the staff member's
// person row, the staff row, supervisor rights and the same working hours at the
// clinic. Meant as the filler of CreateLocalDatabase / CreateServerDatabase.
void WriteFirstRows(TdmDB &db, const FirstRows &rows);

// "Firstname", "Lastname" -> "FLASTNAME"; the last name alone without a first name.
QString SuggestedUsername(const QString &firstname, const QString &lastname);

// parent + "/DB_" + the name with each word capitalised, blanks as "_" and the
// characters a file name cannot hold removed; "1", "2", ... appended while that exists.
QString SuggestedDatabaseFolder(const QString &parent, const QString &name);
