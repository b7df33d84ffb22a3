#pragma once
#include "data/dbengine.h"

#include <QString>
#include <QVector>

// The person selector's searches over every person (patients and contacts) with their
// clinic. Columns are qualified, because Per and Clinic share ID, Deleted and the stamps.
namespace PersonSearch {

// The selector's rows, unconditioned, for building its search lines.
QString BaseSQL();
// The columns of BaseSQL, for the one-line search.
QVector<FieldDef> Columns();
// The columns the one-line search looks in.
QString QuickSearchColumns();
// No rows: what the grid starts with.
QString EmptySQL();
// Everybody not in the recycle bin, of the clinic unless allClinics.
QString ShowAllSQL(qint64 clinicID, bool allClinics);
// The one-line search for text (names, company, code, date of birth), of the clinic
// unless allClinics. Raises the friendly error of a criteria the search cannot read.
QString QuickSearchSQL(const QString &text, qint64 clinicID, bool allClinics);
// The full search's condition from the search panel (which has its own clinic line).
QString FullSearchSQL(const QString &condition);

} // namespace PersonSearch
