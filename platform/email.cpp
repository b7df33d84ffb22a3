/*
 * Opens a prepared message in the desktop mail program by running xdg-email, or a program set for
 * tests, with an argument list, and falls back to a mailto: URL through an opener the caller
 * supplies. Attachments are checked before anything runs; the process gets 10 seconds to start and
 * 60 to finish, and a missing program or exit code 3 leads to the URL fallback.
 */
#include "platform/email.h"

#include <QFileInfo>
#include <QProcess>

namespace {

// Empty means the default program; setMailProgram changes it for every later call.
QString g_program;

QString mailProgram()
{
    return g_program.isEmpty() ? QStringLiteral("xdg-email") : g_program;
}

// xdg-email's documented exit codes.
QString xdgEmailError(int code)
{
    switch (code) {
    case 1: return QStringLiteral("Error in the command line.");
    case 2: return QStringLiteral("A file to attach does not exist.");
    case 3: return QStringLiteral("A required tool could not be found.");
    case 4: return QStringLiteral("The e-mail program could not be started.");
    case 5: return QStringLiteral("No permission to read a file to attach.");
    default: return QStringLiteral("The e-mail program ended with code %1.").arg(code);
    }
}

} // namespace

namespace Email {

void setMailProgram(const QString &program)
{
    g_program = program;
}

QStringList mailArguments(const QString &to, const QString &subject, const QString &body,
                          const QStringList &attachments)
{
    // Options come first: --utf8, the subject and the body, then one --attach per file with its
    // absolute path.
    QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), subject, QStringLiteral("--body"), body};
    for (const QString &file : attachments)
        args << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
    // The address last, as xdg-email expects; "--" keeps an odd address from being read as an option.
    args << QStringLiteral("--") << to;
    return args;
}

QUrl mailtoUrl(const QString &to, const QString &subject, const QString &body, const QStringList &attachments)
{
    QString text = body;
    if (!attachments.isEmpty()) {
        text += QStringLiteral("\n\nPlease attach:");
        for (const QString &file : attachments)
            text += QStringLiteral("\n") + QFileInfo(file).absoluteFilePath();
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(to);
    // Encoded by hand: "&", "=" and "+" in the texts must not split the query.
    url.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)) +
                     QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(text)),
                 QUrl::StrictMode);
    return url;
}

bool sendMail(const QString &to, const QString &subject, const QString &body, const QStringList &attachments,
              QString *error, const UrlOpener &openUrl)
{
    // Any missing attachment fails before a program is started.
    for (const QString &file : attachments) {
        if (!QFileInfo(file).isFile()) {
            if (error)
                *error = QStringLiteral("The file to attach does not exist: ") + file;
            return false;
        }
    }

    QProcess process;
    process.setProgram(mailProgram());
    process.setArguments(mailArguments(to, subject, body, attachments));
    // The child's output goes to this process's own channels; nothing is captured.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    // If the program cannot start, for example because it is missing, control falls through to the
    // mailto: fallback.
    if (process.waitForStarted(10000)) {
        // Mail programs normally hand the message over and return at once.
        if (!process.waitForFinished(60000)) {
            if (error)
                *error = QStringLiteral("The e-mail program did not answer in time.");
            return false;
        }
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return true;
        // Code 3: xdg-email found no mail program it knows; a mailto: URL may still work.
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() != 3) {
            if (error)
                *error = xdgEmailError(process.exitCode());
            return false;
        }
    }

    // Without an opener, or when it fails, the error names the program and QProcess's error text.
    if (openUrl && openUrl(mailtoUrl(to, subject, body, attachments)))
        return true;
    if (error)
        *error = QStringLiteral("No e-mail program could be started (%1: %2).").arg(mailProgram(), process.errorString());
    return false;
}

} // namespace Email
