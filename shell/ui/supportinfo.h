#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>

// "Email Technical Support": the support information (SysInfo.txt, the logs, the
// ini files and a picture of the screen) packed into report.zip and handed to the
// user's e-mail program. Nothing that may carry a password, a password hash or a
// gateway secret leaves the computer: internet.ini stays behind, and lines that
// name such a value are withheld from every text.
namespace SupportInfo {

// Username + " [" + KnownAs + "]" of the logged-on user; empty while nobody is.
QString currentUserText();

// A picture of the screen as JPEG (quality 90); wider than 800 pixels it becomes
// 800 x 600. False when no picture could be taken (some displays refuse).
bool SaveScreenshot(const QString &path);

// Writes LogsDir/SysInfo.txt and makes zipPath hold every file of LogsDir and the
// ini files of DataDir (each text without its secret lines) and the screenshot when
// the file exists. False with *error when it could not be made.
bool BuildArchive(const QString &zipPath, const QString &currentUser, const QString &screenshot, QString *error);

// The files of an archive by name, to see what would leave the computer.
QMap<QString, QByteArray> ReadArchive(const QString &zipPath);

// The whole command, with its messages.
void EmailTechnicalSupport();

} // namespace SupportInfo
