#pragma once
#include <QString>

// How person names are shown. The same name must come out of the program's
// formatter and of the SQL expression that lists compute it with, on both engines.
enum NameFormat : int {
    nfDefault = 0,   // "Smith, John Mr"
    nfFullname = 1,  // "Mr John Smith"
    nfFormal = 2,    // "Mr Smith"
    nfInformal = 3,  // "John"
    nfFirstLast = 4, // "John Smith"
};
inline constexpr int kNameFormatCount = 5;

// The texts the settings dialog offers, by format.
QString NameFormatCaption(int format);

// A person's name in a format. Each part is trimmed of blanks and its first letter
// capitalised; separators stand only between parts that are present; trailing commas
// and blanks are removed. Informal falls back to Formal when the first name is a
// single letter or an initial ("J R"). An unknown format is treated as Default.
QString FormatName(const QString &title, const QString &firstname, const QString &lastname, int format);

// The SQL expression that computes FormatName over three columns inside a query,
// with " AS " + alias appended unless the alias is empty. Written with ||, COALESCE,
// CASE, SUBSTR, LENGTH and TRIM only, which mean the same on SQLite and PostgreSQL.
QString NameExpression(int format, const QString &lastnameColumn = QStringLiteral("Lastname"),
                       const QString &firstnameColumn = QStringLiteral("Firstname"),
                       const QString &alias = QStringLiteral("Fullname"),
                       const QString &titleColumn = QStringLiteral("Title"));

// A part's first character upper-cased by the rule both the formatter and the SQL
// expression use: ASCII and the Latin-1 and Latin Extended-A letters. Letters of
// other scripts are kept as stored, because the engines' own UPPER() differ on them.
QString CapitaliseFirst(const QString &part);
