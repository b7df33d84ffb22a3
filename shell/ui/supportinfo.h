#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// "Email Technical Support": the support information (SysInfo.txt, the logs, the
// ini files and, when the user agrees, a picture of the screen) packed into report.zip and handed to the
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

// The names BuildArchive packs (the picture of the screen aside), in archive order.
QStringList ArchiveContents();

// Shows the user what goes into the archive and asks whether a picture of the screen
// goes with it (*includePicture arrives false). False: the user cancelled. The default
// is a dialog; tests answer instead.
using Confirmation = std::function<bool(const QStringList &contents, bool *includePicture)>;
void setConfirmation(Confirmation confirm);

// The whole command, with its messages: the notice, what is sent (the picture only
// when the user ticks it), the archive, the e-mail; where the archive was saved when
// no mail program took it.
void EmailTechnicalSupport();

} // namespace SupportInfo
