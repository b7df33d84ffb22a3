/*
 * Keeps preferences in two files. Typed values go in a QSettings ini file, under a "machine/"
 * group or a "users/<scope>/" group, with every key part lower-cased. Plain strings go in a
 * separate ini file, which is read and rewritten line by line. Each typed Read goes through
 * readText and returns its default when the value is missing or does not parse. Each Write goes
 * through writeText, which syncs at once. Floats and dates are stored as fixed texts that do not
 * depend on the locale. Per-user values fall under allUsersScope() until setUserScope names a
 * user.
 */
#include "base/prefs.h"

#include "base/appinfo.h"
#include "base/messagenames.h"
#include "platform/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>
#include <QTextStream>

#include <cmath>

namespace {

// Preference names are compared without regard to case everywhere, but QSettings
// compares them exactly on Linux; so every key is stored in lower case.
QString normalise(const QString &part)
{
    // Lower-casing makes "Logon" and "logon" the same value. A key typed by hand with capitals in
    // the file is not found.
    return part.toLower();
}

QString iniSectionName(const QString &section, const QString &prefix)
{
    // With prefix "P" the section "Server" becomes "P_Server"; an empty prefix leaves the section
    // as it is.
    return prefix.isEmpty() ? section : prefix + QLatin1Char('_') + section;
}

// One line of the program's ini file, kept as read so that hand edits,
// comments and the order of entries survive our writes.
struct IniLine {
    QString raw;
    QString section; // the section this line belongs to ("" before the first)
    QString key;     // empty for anything but "key=value"
    QString value;
};

// A missing or unreadable file gives no lines, so readers fall back to defaults and writers start
// a new file.
QList<IniLine> readIniLines(const QString &fileName)
{
    QList<IniLine> lines;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QString section;
    while (!in.atEnd()) {
        IniLine line;
        line.raw = in.readLine();
        const QString t = line.raw.trimmed();
        // A header needs "[" first and a "]" anywhere after it. Text after the "]" is ignored and
        // the name is trimmed, so "[ Main ] x" is the section "Main".
        if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) {
            section = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
            line.section = section;
        } else {
            line.section = section;
            const int eq = t.indexOf(QLatin1Char('='));
            // eq > 0 rejects lines that start with "=", and lines that start with ";" are
            // comments. Both are kept raw with an empty key.
            if (eq > 0 && !t.startsWith(QLatin1Char(';'))) {
                line.key = t.left(eq).trimmed();
                line.value = t.mid(eq + 1).trimmed();
            }
        }
        lines.append(line);
    }
    return lines;
}

bool isSectionHeader(const IniLine &line)
{
    const QString t = line.raw.trimmed();
    return t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'));
}

bool writeIniLines(const QString &fileName, const QList<IniLine> &lines)
{
    // QSaveFile keeps the mode of the file it replaces: a new one starts private.
    PrivateFiles::CreateFile(fileName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    // Every line is written back from raw, so comments, blank lines and order stay as they were.
    // Only lines whose raw was rebuilt change.
    for (const IniLine &line : lines)
        out << line.raw << '\n';
    out.flush();
    // commit replaces the file only once everything is written, so a failed write leaves the old
    // file whole.
    return file.commit();
}

} // namespace

TPrefs::TPrefs(const QString &configDir, const QString &iniFile)
    : m_iniFile(iniFile), m_scope(allUsersScope())
{
    // The preferences may hold the server account's password; QSettings rewrites the
    // file keeping its mode, so it is created private before the first write.
    const QString file = configDir + QLatin1Char('/') + AppInfo::programTitle() + QStringLiteral(".conf");
    PrivateFiles::CreateFile(file);
    // The name comes from configDir and the program title, not from iniFile, so typed values and
    // ini strings never share a file.
    m_store = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

TPrefs::~TPrefs() = default;

void TPrefs::setUserScope(const QString &scope)
{
    // An empty scope goes back to allUsersScope(), so per-user keys never land under an empty
    // group.
    m_scope = scope.isEmpty() ? allUsersScope() : scope;
}

QString TPrefs::preferenceFile() const
{
    return m_store->fileName();
}

QString TPrefs::key(const QString &section, const QString &name, bool perUser) const
{
    // Machine-wide and per-user values live in separate top-level groups so that a
    // section can never be mistaken for a user scope.
    if (perUser)
        return QStringLiteral("users/") + normalise(m_scope) + QLatin1Char('/') + normalise(section) +
               QLatin1Char('/') + normalise(name);
    // For section "Messages" and name "ConfirmLogoff" this gives "machine/messages/confirmlogoff".
    // Per-user with scope "Desk1" it gives "users/desk1/messages/confirmlogoff".
    return QStringLiteral("machine/") + normalise(section) + QLatin1Char('/') + normalise(name);
}

bool TPrefs::readText(const QString &section, const QString &name, bool perUser, QString *text) const
{
    const QVariant v = m_store->value(key(section, name, perUser));
    // An absent key returns false and leaves *text untouched; the Read methods turn that into
    // their default.
    if (!v.isValid())
        return false;
    // Hand-edited values with commas come back from QSettings as lists.
    if (v.typeId() == QMetaType::QStringList)
        *text = v.toStringList().join(QLatin1Char(','));
    else
        *text = v.toString();
    return true;
}

void TPrefs::writeText(const QString &section, const QString &name, bool perUser, const QString &text)
{
    m_store->setValue(key(section, name, perUser), text);
    // Written through at once: a crash must not lose what was already stored.
    m_store->sync();
}

bool TPrefs::ValueExists(const QString &section, const QString &name, bool perUser) const
{
    // Only presence is checked, so a stored value that does not parse still counts as existing.
    return m_store->contains(key(section, name, perUser));
}

void TPrefs::DeleteValue(const QString &section, const QString &name, bool perUser)
{
    m_store->remove(key(section, name, perUser));
    m_store->sync();
}

int TPrefs::ReadInteger(const QString &section, const QString &name, bool perUser, int def)
{
    QString text;
    if (!readText(section, name, perUser, &text))
        return def;
    bool ok = false;
    // Blanks around the number are allowed, but "12x" or an empty text gives def.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : def;
}

void TPrefs::WriteInteger(const QString &section, const QString &name, bool perUser, int value)
{
    writeText(section, name, perUser, QString::number(value));
}

qint64 TPrefs::ReadInt64(const QString &section, const QString &name, bool perUser, qint64 def)
{
    QString text;
    if (!readText(section, name, perUser, &text))
        return def;
    bool ok = false;
    // Same rule as ReadInteger with the 64-bit range; text outside that range gives def.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : def;
}

void TPrefs::WriteInt64(const QString &section, const QString &name, bool perUser, qint64 value)
{
    writeText(section, name, perUser, QString::number(value));
}

QString TPrefs::ReadString(const QString &section, const QString &name, bool perUser, const QString &def)
{
    QString text;
    // A stored empty string comes back empty; only an absent key gives def.
    return readText(section, name, perUser, &text) ? text : def;
}

void TPrefs::WriteString(const QString &section, const QString &name, bool perUser, const QString &value)
{
    writeText(section, name, perUser, value);
}

bool TPrefs::ReadBool(const QString &section, const QString &name, bool perUser, bool def)
{
    QString text;
    if (!readText(section, name, perUser, &text))
        return def;
    // Accepts true and false, and 1 and 0, in any case. Anything else, such as "yes", gives def.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    return def;
}

void TPrefs::WriteBool(const QString &section, const QString &name, bool perUser, bool value)
{
    writeText(section, name, perUser, value ? QStringLiteral("true") : QStringLiteral("false"));
}

double TPrefs::ReadFloat(const QString &section, const QString &name, bool perUser, double def)
{
    QString text;
    double value = 0;
    // A missing key and text that does not parse both give def.
    if (!readText(section, name, perUser, &text) || !textToFloat(text, &value))
        return def;
    return value;
}

void TPrefs::WriteFloat(const QString &section, const QString &name, bool perUser, double value)
{
    writeText(section, name, perUser, floatToText(value));
}

QDate TPrefs::ReadDate(const QString &section, const QString &name, bool perUser, const QDate &def)
{
    QString text;
    if (!readText(section, name, perUser, &text))
        return def;
    const QDate date = textToDate(text);
    return date.isValid() ? date : def;
}

void TPrefs::WriteDate(const QString &section, const QString &name, bool perUser, const QDate &value)
{
    writeText(section, name, perUser, dateToText(value));
}

bool TPrefs::IsHidden(const QString &messageName, bool perUser)
{
    // A message with no stored value counts as shown, until the user chooses to hide it.
    return ReadBool(MessageNames::section(), messageName, perUser, false);
}

void TPrefs::SetHidden(const QString &messageName, bool value, bool perUser)
{
    WriteBool(MessageNames::section(), messageName, perUser, value);
}

QString TPrefs::floatToText(double value)
{
    // Infinity and NaN cannot give a log10 exponent, so they take the C locale's own text.
    if (!std::isfinite(value))
        return QLocale::c().toString(value);
    // Fixed notation with 15 significant digits, whatever the magnitude.
    int decimals = 14;
    if (value != 0) {
        // 14 minus the exponent gives 15 significant digits. 1234.5 has exponent 3, so it gets 11
        // decimals; 0.001 has exponent -3, so it gets 17. The bound keeps huge values at 0
        // decimals and caps tiny ones at 340.
        const int exponent = int(std::floor(std::log10(std::fabs(value))));
        decimals = qBound(0, 14 - exponent, 340);
    }
    // QString::number always writes a dot, whatever the user's locale, matching the C locale parse
    // in textToFloat.
    return QString::number(value, 'f', decimals);
}

bool TPrefs::textToFloat(const QString &text, double *value)
{
    const QString t = text.trimmed();
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    // Values written by hand (or by older copies) on a comma-decimal locale.
    if (!ok && t.count(QLatin1Char(',')) == 1 && !t.contains(QLatin1Char('.'))) {
        QString dotted = t;
        dotted.replace(QLatin1Char(','), QLatin1Char('.'));
        v = QLocale::c().toDouble(dotted, &ok);
    }
    // *value changes only on success.
    if (ok)
        *value = v;
    return ok;
}

QString TPrefs::dateToText(const QDate &date)
{
    if (!date.isValid())
        return {};
    // Day, month and year, zero-padded, so 5 March 2024 gives "05-03-2024". An invalid date gives
    // an empty text, which textToDate rejects.
    return QStringLiteral("%1-%2-%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QDate TPrefs::textToDate(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('-'));
    if (parts.size() != 3)
        return {};
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        // Each part must start with a digit, which rejects "+5" and " 5" that toInt alone may
        // accept. Splitting on "-" already turns a negative number into an empty part.
        if (!ok || parts[i].isEmpty() || !parts[i].at(0).isDigit())
            return {};
    }
    return QDate(numbers[2], numbers[1], numbers[0]); // invalid for 31-02-2024 and the like
}

QString TPrefs::encodeIniValue(const QString &value)
{
    // Ini readers drop blanks around values, so each outer blank is kept as a "|".
    int lead = 0;
    // trail stops at size minus lead, so blanks are not counted twice. "   " gives "|||", and " a
    // " gives "|a|".
    while (lead < value.size() && value.at(lead) == QLatin1Char(' '))
        ++lead;
    int trail = 0;
    while (trail < value.size() - lead && value.at(value.size() - 1 - trail) == QLatin1Char(' '))
        ++trail;
    return QString(lead, QLatin1Char('|')) + value.mid(lead, value.size() - lead - trail) +
           QString(trail, QLatin1Char('|'));
}

QString TPrefs::decodeIniValue(const QString &stored)
{
    // Reverses encodeIniValue: "|a|" gives " a ". Outer bars always become blanks, whoever wrote
    // them.
    int lead = 0;
    while (lead < stored.size() && stored.at(lead) == QLatin1Char('|'))
        ++lead;
    int trail = 0;
    while (trail < stored.size() - lead && stored.at(stored.size() - 1 - trail) == QLatin1Char('|'))
        ++trail;
    return QString(lead, QLatin1Char(' ')) + stored.mid(lead, stored.size() - lead - trail) +
           QString(trail, QLatin1Char(' '));
}

QString TPrefs::ReadIniString(const QString &section, const QString &name, const QString &def,
                              const QString &prefix)
{
    const QString sectionName = iniSectionName(section, prefix);
    // The file is read again on every call, so hand edits made while the program runs are seen.
    // Section and key match without regard to case, and the first match wins.
    const QList<IniLine> lines = readIniLines(m_iniFile);
    for (const IniLine &line : lines) {
        if (!line.key.isEmpty() && line.section.compare(sectionName, Qt::CaseInsensitive) == 0 &&
            line.key.compare(name, Qt::CaseInsensitive) == 0)
            return decodeIniValue(line.value);
    }
    // Written on first use so that the file shows what can be edited.
    WriteIniString(section, name, def, prefix);
    return def;
}

void TPrefs::WriteIniString(const QString &section, const QString &name, const QString &value,
                            const QString &prefix)
{
    const QString sectionName = iniSectionName(section, prefix);
    QList<IniLine> lines = readIniLines(m_iniFile);
    const QString stored = encodeIniValue(value);

    int sectionStart = -1;
    // insertAt stays just after the section's last non-blank line. A new key then goes before the
    // blank lines that part it from the next section.
    int insertAt = -1; // after the last entry of the section
    for (int i = 0; i < lines.size(); ++i) {
        IniLine &line = lines[i];
        if (line.section.compare(sectionName, Qt::CaseInsensitive) != 0)
            continue;
        // If the same section has a second header, sectionStart stays at the first one but
        // insertAt moves on, so new keys go into the last copy.
        if (isSectionHeader(line)) {
            if (sectionStart < 0)
                sectionStart = i;
            insertAt = i + 1;
            continue;
        }
        // The first matching key is rebuilt as "key=value" with the key's own case. Blanks around
        // the "=" are dropped, and any later duplicates stay as they are.
        if (!line.key.isEmpty() && line.key.compare(name, Qt::CaseInsensitive) == 0) {
            line.value = stored;
            line.raw = line.key + QLatin1Char('=') + stored;
            writeIniLines(m_iniFile, lines);
            return;
        }
        if (!line.raw.trimmed().isEmpty())
            insertAt = i + 1;
    }

    IniLine entry;
    entry.raw = name + QLatin1Char('=') + stored;
    entry.section = sectionName;
    entry.key = name;
    entry.value = stored;
    if (sectionStart >= 0) {
        lines.insert(insertAt, entry);
    } else {
        // A new section is set off by one blank line, unless the file is empty or already ends
        // with a blank line.
        if (!lines.isEmpty() && !lines.last().raw.trimmed().isEmpty())
            lines.append(IniLine{QString(), lines.last().section, {}, {}});
        lines.append(IniLine{QLatin1Char('[') + sectionName + QLatin1Char(']'), sectionName, {}, {}});
        lines.append(entry);
    }
    writeIniLines(m_iniFile, lines);
}
