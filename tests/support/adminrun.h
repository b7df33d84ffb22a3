#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs the built ambrovex-admin program the way a user would, for the tests of its commands.
struct AdminRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The admin program of this build tree (beside the tests' folder).
QString adminProgram();

// Runs it with the arguments and waits (five minutes at most); a crash gives exit code -1.
AdminRun runAdmin(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// A value of a libpq "key=value key=value" connection string.
QString connValue(const QString &conninfo, const QString &key);
