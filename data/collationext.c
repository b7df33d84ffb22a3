/* The "ambrovex_ci" collation as an SQLite loadable extension, for the sqlite3 shell
 * and other tools:   .load /path/to/ambrovex_ci
 * The comparison is the program's own (collation.cpp), so indexes stay valid. */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

int AmbrovexCollateCi(void *, int len1, const void *s1, int len2, const void *s2);
extern const char *const kAmbrovexCollationName;

static int registerCollation(sqlite3 *db, const sqlite3_api_routines *api)
{
    SQLITE_EXTENSION_INIT2(api);
    return sqlite3_create_collation_v2(db, kAmbrovexCollationName, SQLITE_UTF8, 0, AmbrovexCollateCi, 0);
}

/* The entry point SQLite derives from the file name "ambrovex_ci". */
int sqlite3_ambrovexci_init(sqlite3 *db, char **error, const sqlite3_api_routines *api)
{
    (void)error;
    return registerCollation(db, api);
}

/* The generic entry point, for a copy renamed on its way to another machine. */
int sqlite3_extension_init(sqlite3 *db, char **error, const sqlite3_api_routines *api)
{
    (void)error;
    return registerCollation(db, api);
}
