#include "base/errorlog.h"

#include "base/appinfo.h"
#include "base/exceptions.h"
#include "platform/paths.h"
#include "platform/privatefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringList>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace ErrorLog {
namespace {

// Messages break lines with carriage returns; the log file uses plain line ends.
QString withLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The line every entry starts with.
QString entrySeparator() { return QString(65, QLatin1Char('-')); }

// The log cut to its first kMaxLines lines at an entry's start, so no entry is left
// without its end. The newest entry is kept whole even when it alone is longer.
QStringList keepWholeEntries(const QStringList &lines)
{
    if (lines.size() <= kMaxLines)
        return lines;
    const QString separator = entrySeparator();
    qsizetype keep = 0;
    for (qsizetype i = 1; i <= kMaxLines; ++i)
        if (lines[i] == separator)
            keep = i;
    if (keep == 0) {
        keep = lines.indexOf(separator, 1);
        if (keep < 0)
            keep = lines.size();
    }
    return lines.mid(0, keep);
}

} // namespace

QString fileName() { return paths().logsDir + QStringLiteral("/Errors.txt"); }

QString exceptionClassName(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const EAmbrovexError *>(&e))
        return own->className();
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString result = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(typeid(e).name());
    std::free(name);
    return result;
}

QString entryText(const QString &className, const QString &message, const QString &callStack)
{
    QStringList lines;
    lines << entrySeparator();
    lines << QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("dd MMM yyyy HH:mm:ss"))
                 + QStringLiteral(" [") + AppInfo::buildText() + QLatin1Char(']');
    lines << className + QStringLiteral(" : ") + withLineFeeds(message);
    lines << QString();
    const QString stack = withLineFeeds(callStack).trimmed();
    if (!stack.isEmpty())
        lines << stack;
    lines << QString();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void write(const QString &className, const QString &message, const QString &callStack)
{
    const QString path = fileName();
    // Messages can quote patients' details: the log is private (QSaveFile keeps the mode).
    PrivateFiles::CreateFile(path);
    QString earlier;
    QFile old(path);
    if (old.open(QIODevice::ReadOnly))
        earlier = QString::fromUtf8(old.readAll());
    old.close();

    QStringList lines = (entryText(className, message, callStack) + earlier).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    lines = keepWholeEntries(lines);

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    out.commit();
}

void write(const std::exception &e)
{
    QString message, stack;
    if (const auto *own = dynamic_cast<const EAmbrovexError *>(&e)) {
        message = own->message();
        stack = own->callStack();
    } else {
        message = QString::fromLocal8Bit(e.what());
    }
    write(exceptionClassName(e), message, stack);
}

} // namespace ErrorLog
