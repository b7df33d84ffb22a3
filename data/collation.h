#pragma once

// The case-insensitive, accent-aware order of the "ambrovex_ci" collation that our
// SQLite indexes use. The program registers it on every connection; the loadable
// extension built beside the program (ambrovex_ci.so) registers the same function in
// the sqlite3 shell and other tools, so that they order and check indexes exactly as
// the program does. Plain C linkage, no Qt: the extension is a small library of its own.
extern "C" {

// An SQLite collation callback over two UTF-8 texts (the first argument is unused).
int AmbrovexCollateCi(void *, int len1, const void *s1, int len2, const void *s2);

// The collation's name in SQL.
extern const char *const kAmbrovexCollationName;
}
