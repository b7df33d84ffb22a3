#pragma once
#include <QString>

// Compares two version texts ("3.02") as numbers: <0, 0 or >0 as a is lower, the
// same or higher. A text that is no number counts as 0.
int CompareVersionTexts(const QString &a, const QString &b);

// The embedded engine's own check of the database in a local folder: empty when it
// is sound, otherwise what the engine reported. Raises when the folder holds no database.
QString CheckLocalDatabase(const QString &folder);
