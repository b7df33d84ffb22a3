#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Opens a new e-mail in the user's own mail program; the user still sends it.
namespace Email {

// Opens a URL in the desktop (the widgets side passes QDesktopServices::openUrl).
using UrlOpener = std::function<bool(const QUrl &)>;

// Runs "xdg-email" with an argument list (never through a shell). When that
// program is missing, falls back to a mailto: URL through openUrl, whose body
// names the files to attach (mailto: cannot attach them). Returns false and sets
// *error when neither worked.
bool sendMail(const QString &to, const QString &subject, const QString &body, const QStringList &attachments,
              QString *error, const UrlOpener &openUrl = {});

// The arguments given to xdg-email (exposed for the tests).
QStringList mailArguments(const QString &to, const QString &subject, const QString &body,
                          const QStringList &attachments);
// The fallback URL.
QUrl mailtoUrl(const QString &to, const QString &subject, const QString &body, const QStringList &attachments);

// The program run instead of "xdg-email" (tests point it at a stand-in); empty restores it.
void setMailProgram(const QString &program);

} // namespace Email
