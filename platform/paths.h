#pragma once
#include <QString>

// Every folder the program uses, computed once. Each root can be moved by an
// environment variable so that tests and several "computers" can run side by side:
//   AMBROVEX_INSTALL_DIR  read-only resources (HTML, sounds, help, templates)
//   AMBROVEX_DATA_DIR     databases.ini, the ini file, SampleDB, Logs, Updates
//   AMBROVEX_TEMP_DIR     working copies (per user, mode 0700)
//   AMBROVEX_CONFIG_DIR   preference files
//   AMBROVEX_HELP_DIR     the user's writable help folder (the help package is unpacked there)
// No folder ends with a separator.
class Paths {
public:
    // Computes the folders from the environment; does not touch the disk. title names
    // the program's own folders (the program's title).
    static Paths fromEnvironment(const QString &title);

    // Creates DataDir, LogsDir, UpdatesDir and ConfigDir (each missing one 0700; an
    // existing folder keeps its mode); deletes and re-creates TempDir (0700). False when
    // one of them could not be made.
    bool prepare() const;

    // A help file: the user's downloaded copy when there is one, else the installed one.
    QString helpFile(const QString &name) const;

    QString installDir;
    // Writable and per user: downloaded help documents are unpacked here. Created on
    // first use, not by prepare().
    QString helpDir;
    // The help documents and tutorials installed with the program (read-only).
    QString installedHelpDir;
    QString soundsDir;
    QString htmlDir;
    QString imagesDir;
    QString dataDir;
    QString updatesDir;
    QString logsDir;
    QString tempDir;
    QString configDir;
};

// The folders of this run; set once at start-up (tests may set their own). Asking
// before they were set raises std::logic_error.
const Paths &paths();
void setPaths(const Paths &p);
