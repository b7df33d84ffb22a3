/*
 * Runs the admin program as a child process with a given environment and collects its exit code
 * and both output streams as UTF-8 text; connValue reads one key out of a space-separated
 * connection string.
 */
#include "support/adminrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

QString adminProgram()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../maintenance/ambrovex-admin"));
}

AdminRun runAdmin(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(adminProgram(), args);
    AdminRun r;
    // After 300000 ms the child is killed and reaped, and the result keeps exit code -1 with only
    // err set.
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not finish");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString connValue(const QString &conninfo, const QString &key)
{
    for (const QString &part : conninfo.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (part.startsWith(key + QLatin1Char('=')))
            return part.mid(key.size() + 1);
    return {};
}
