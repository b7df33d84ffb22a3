/*
 * Reads and writes sectioned key=value text, keeping sections and keys in their order and
 * comparing both without regard to case. fromText splits the text into lines, opens or reuses a
 * section on each bracketed line and stores the entries that follow it; toText writes everything
 * back with keys and values escaped, so the same text reads back to the same entries. The escaping
 * helpers and separatorOf must agree that a backslash always takes the next character with it.
 */
#include "lists/namedvalues.h"


namespace {

// Keys also escape "=" and "[": an unescaped "=" would be taken as the separator by separatorOf,
// and a key line starting with "[" and ending with "]" would be read back as a section header.
QString escaped(const QString &text, bool isKey)
{
    QString r;
    r.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\')
            r += QStringLiteral("\\\\");
        else if (c == u'\n')
            r += QStringLiteral("\\n");
        else if (c == u'\r')
            r += QStringLiteral("\\r");
        else if (isKey && (c == u'=' || c == u'['))
            r += u'\\' + c;
        else
            r += c;
    }
    return r;
}

QString unescaped(QStringView text)
{
    QString r;
    r.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == text.size()) {
            r += c;
            continue;
        }
        const QChar n = text[++i];
        // Backslash-n becomes a line break and backslash-r a carriage return; any other escaped
        // character, such as "=", "[" or a second backslash, stands for itself.
        r += n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
    }
    return r;
}

// Position of the first "=" that is not escaped, or -1.
qsizetype separatorOf(QStringView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        // Skipping the character after a backslash keeps an escaped "=" in a key from ending it;
        // e.g. in a\=b=c the separator is at position 4.
        if (line[i] == u'\\')
            ++i;
        else if (line[i] == u'=')
            return i;
    }
    return -1;
}

} // namespace

TNamedValues TNamedValues::fromText(const QString &text)
{
    TNamedValues nv;
    Section *current = nullptr;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // Tested before the separator, so a bracketed line is a header even if it holds an "=";
        // the name is taken between the brackets of the trimmed line, without unescaping.
        if (line.startsWith(u'[') && line.trimmed().endsWith(u']')) {
            const QString t = line.trimmed();
            // findOrAdd merges a repeated section name into the section that came first.
            current = &nv.findOrAdd(t.mid(1, t.size() - 2));
            continue;
        }
        const qsizetype eq = separatorOf(line);
        if (!current || eq < 0)
            continue;
        const QString key = unescaped(QStringView(line).left(eq));
        const QString value = unescaped(QStringView(line).mid(eq + 1));
        bool replaced = false;
        // A key repeated in the text overwrites the earlier value instead of adding a second
        // entry, as setValue does.
        for (auto &e : current->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0) {
                e.second = value;
                replaced = true;
            }
        if (!replaced)
            current->entries.append({key, value});
    }
    return nv;
}

QString TNamedValues::toText() const
{
    QString r;
    for (const Section &s : m_sections) {
        r += u'[' + s.name + QStringLiteral("]\n");
        for (const auto &e : s.entries)
            r += escaped(e.first, true) + u'=' + escaped(e.second, false) + u'\n';
    }
    return r;
}

const TNamedValues::Section *TNamedValues::find(const QString &section) const
{
    for (const Section &s : m_sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

TNamedValues::Section &TNamedValues::findOrAdd(const QString &section)
{
    for (Section &s : m_sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return s;
    // Appends and returns a reference into m_sections, which stays good only until the list
    // changes again.
    m_sections.append(Section{section, {}});
    return m_sections.last();
}

bool TNamedValues::hasSection(const QString &section) const
{
    return find(section) != nullptr;
}

void TNamedValues::eraseSection(const QString &section)
{
    // Removes every section whose name matches, ignoring case.
    m_sections.removeIf([&](const Section &s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
}

QStringList TNamedValues::sections() const
{
    QStringList r;
    for (const Section &s : m_sections)
        r.append(s.name);
    return r;
}

QStringList TNamedValues::keys(const QString &section) const
{
    QStringList r;
    if (const Section *s = find(section))
        for (const auto &e : s->entries)
            r.append(e.first);
    return r;
}

bool TNamedValues::contains(const QString &section, const QString &key) const
{
    if (const Section *s = find(section))
        for (const auto &e : s->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QString TNamedValues::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    if (const Section *s = find(section))
        for (const auto &e : s->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0)
                return e.second;
    return defaultValue;
}

void TNamedValues::setValue(const QString &section, const QString &key, const QString &value)
{
    // Creates the section when missing; a new key then goes at the end of it.
    Section &s = findOrAdd(section);
    for (auto &e : s.entries)
        if (e.first.compare(key, Qt::CaseInsensitive) == 0) {
            e.second = value;
            return;
        }
    s.entries.append({key, value});
}

bool TNamedValues::boolValue(const QString &section, const QString &key, bool defaultValue) const
{
    // A missing key or blank value gives the default, and so does any text other than 1, 0, true
    // or false, e.g. "yes".
    const QString v = value(section, key).trimmed();
    if (v.isEmpty())
        return defaultValue;
    if (v == QStringLiteral("1") || v.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (v == QStringLiteral("0") || v.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
        return false;
    return defaultValue;
}

void TNamedValues::setBool(const QString &section, const QString &key, bool value)
{
    setValue(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
