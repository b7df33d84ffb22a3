#pragma once
#include "records/personname.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Currency;
class TdmDB;
class TPer;

// Person-level operations shared by the editors, lists and selectors. Each runs its
// SQL through the database module (translated and logged) unless said otherwise.

// ---- names ----

// The name format of the logged-on user (setting NAME_FORMAT); the settings set it
// when they load or change it. Default 0 until then.
void SetCurrentNameFormat(int format);
int CurrentNameFormat();

struct PersonNameParts {
    QString title;
    QString firstname;
    QString lastname;
    bool found = false;
};
// The three name parts of a person; all empty (and not found) for an ID <= 0 or a missing row.
PersonNameParts GetPersonNameParts(TdmDB &db, qint64 id);
// The person's name in a format; empty for an ID <= 0, "<Unknown>" when no row matches.
QString PersonName(TdmDB &db, qint64 id, int format);
// The same in the logged-on user's format: what a "...Per_ID" field shows.
QString PersonName(TdmDB &db, qint64 id);
// Lets the database module show person references as names in the user's format.
void InstallPersonNames(TdmDB &db);
// The names of the persons in a comma-separated ID list, in the order the engine
// returns them, joined by "; ". Raises EAmbrovexError when the list holds anything
// but whole numbers.
QString PersonNames(TdmDB &db, const QString &idList, int format);

// ---- addresses ----

// The name (format Fullname), then each non-empty part of Company, Address1, Address2,
// TownCity, County, Postcode, Country; "<Unknown>" alone when no row matches.
QStringList AddressLines(TdmDB &db, qint64 id);
// The address lines as one block, each line ending in CR LF (as invoices store it).
QString AddressBlock(TdmDB &db, qint64 id);

// ---- kind ----

enum PersonKindFlag : int { pkContact = 1, pkPatient = 2, pkStaff = 4, pkPractitioner = 8 };
// The flags of a person. Raises the friendly "Record Not Found" error for an unknown ID.
int PersonKind(TdmDB &db, qint64 id);

// ---- patient codes ----

// The clinic's first patient code (setting PATCODE_START); at least 1, because a code
// of 0 means "no code" elsewhere.
int PatientCodeStart(TdmDB &db, qint64 clinicId);
// The next free code for a clinic: the clinic counts on from its own highest code (or
// its start), and a candidate another clinic already uses gives way to one above the
// highest code in the database, so codes stay unique over the whole database.
// Two copies of the program reading this at once could get the same answer: to hand
// a code out, use AssignPatientCode.
int NextPatientCode(TdmDB &db, qint64 clinicId);
// True when no other person than personId has the code.
bool PatientCodeIsFree(TdmDB &db, int code, qint64 personId);
// Serialises code allocation until the current transaction ends (which must be open):
// a transaction-level lock on PostgreSQL; on SQLite the write lock that the database
// module's transactions take at their start already does it.
void LockPatientCodes(TdmDB &db);
// Gives the person the next code of their clinic and saves the record, in one
// transaction under the code lock, so that no two copies hand out the same code.
// Returns the code.
int AssignPatientCode(TdmDB &db, TPer &person);

// ---- flags and small updates ----

// Marks a Per, Staff, Clinic or Item row deleted (or restores it), stamps it and
// announces the update. Other tables raise EAmbrovexError; an ID <= 0 does nothing.
void SetDeleted(TdmDB &db, const QString &table, bool deleted, qint64 id);
// Stores a person's account balance, worked out from invoices, payments and refunds.
// The row keeps its update stamp: an editor open on the person is not told of a change
// by another user, and its own save leaves the balance alone.
void SetAccountBalance(TdmDB &db, qint64 personId, const Currency &balance);
// Makes a contact a patient too.
void MakePatient(TdmDB &db, qint64 id);
// Gives every listed person the status; an empty list does nothing.
void SetPatientStatus(TdmDB &db, const QList<qint64> &ids, qint64 statusId);
// The patient's usual practitioner (Staff ID), 0 when none or not found.
qint64 UsualPractitioner(TdmDB &db, qint64 personId);

// Asks the consent question: returns mrYes, mrNo or mrCancel and sets dontAskAgain.
using ConsentQuestion = std::function<int(const QString &text, const QString &caption, bool &dontAskAgain)>;
// Whether the caller may go on treating the person. Unless the user has hidden the
// question, a person without consent is asked about: Yes records the consent, No
// goes on, Cancel stops. A person not found goes on.
bool CheckConsent(TdmDB &db, qint64 personId, const ConsentQuestion &ask);
