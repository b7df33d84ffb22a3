/*
 * Turns a clinic's stored address block into plain lines. RTF goes through a brace and
 * control-word scanner, HTML through regex tag stripping and entity decoding, and plain text
 * passes as it is. ClinicAddressText then normalises line ends and trims, and both AddressText and
 * SetAddressText go through it.
 */
#include "records/clinic.h"

#include "data/tablenumbers.h"
#include "records/recfields.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

QString decodeEntities(const QString &text)
{
    // Matches hex, decimal and named entities. Numbers become their character, the listed names
    // their sign, and unknown names stay verbatim.
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);"));
    QString out;
    qsizetype from = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        const QString name = m.captured(1);
        if (name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive))
            out += QChar(char16_t(name.mid(2).toUInt(nullptr, 16)));
        else if (name.startsWith(QLatin1Char('#')))
            out += QChar(char16_t(name.mid(1).toUInt()));
        else if (name == QLatin1String("amp"))
            out += QLatin1Char('&');
        else if (name == QLatin1String("lt"))
            out += QLatin1Char('<');
        else if (name == QLatin1String("gt"))
            out += QLatin1Char('>');
        else if (name == QLatin1String("quot"))
            out += QLatin1Char('"');
        else if (name == QLatin1String("apos"))
            out += QLatin1Char('\'');
        else if (name == QLatin1String("nbsp"))
            out += QLatin1Char(' ');
        else
            out += m.captured(0);
    }
    return out + text.mid(from);
}

QString htmlToText(QString html)
{
    const auto rx = [](const char *pattern) {
        return QRegularExpression(QString::fromLatin1(pattern),
                                  QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    };
    // Spaces between tags and line breaks in the source are layout, not text.
    html.replace(rx(">\\s+<"), QStringLiteral("><"));
    html.remove(QLatin1Char('\r'));
    html.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Greedy, so everything from the first <head to the last </head> goes; style blocks match
    // lazily and go one by one.
    html.remove(rx("<head\\b.*</head\\s*>"));
    html.remove(rx("<style\\b.*?</style\\s*>"));
    // Source newlines are spaces by now, so only br and block ends make lines: <p>a</p><p>b</p>
    // gives "a\nb\n".
    html.replace(rx("<br\\b[^>]*>"), QStringLiteral("\n"));
    html.replace(rx("</(p|div|li|tr|h[1-6])\\s*>"), QStringLiteral("\n"));
    // Tags are stripped before entities are decoded, so &lt;b&gt; survives as the text <b>.
    html.remove(rx("<[^>]*>"));
    return decodeEntities(html);
}

QString rtfToText(const QString &rtf)
{
    QString out;
    int depth = 0;
    // Holds the depth of the skipped group, or -1. Only the closing brace at that depth ends the
    // skip, so nested groups stay skipped.
    int skipBelow = -1; // inside a group that holds no text (font table, pictures, ...)
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const QChar c = rtf.at(i);
        if (c == QLatin1Char('{')) {
            ++depth;
            continue;
        }
        if (c == QLatin1Char('}')) {
            if (depth == skipBelow)
                skipBelow = -1;
            --depth;
            continue;
        }
        // Escaped braces and backslash are literal; \'hh is one character from two hex digits; \*
        // starts skipping the current group.
        if (c == QLatin1Char('\\') && i + 1 < rtf.size()) {
            const QChar next = rtf.at(i + 1);
            if (next == QLatin1Char('\\') || next == QLatin1Char('{') || next == QLatin1Char('}')) {
                if (skipBelow < 0)
                    out += next;
                ++i;
                continue;
            }
            if (next == QLatin1Char('\'')) {
                if (skipBelow < 0)
                    out += QChar(char16_t(rtf.mid(i + 2, 2).toUInt(nullptr, 16)));
                i += 3;
                continue;
            }
            if (next == QLatin1Char('*')) {
                if (skipBelow < 0)
                    skipBelow = depth;
                ++i;
                continue;
            }
            // A control word is letters, then an optional signed number and one space, all
            // consumed: with "\fs24 Hello", i ends on the space and the loop resumes at H.
            qsizetype end = i + 1;
            while (end < rtf.size() && rtf.at(end).isLetter())
                ++end;
            const QString word = rtf.mid(i + 1, end - i - 1);
            while (end < rtf.size() && (rtf.at(end).isDigit() || rtf.at(end) == QLatin1Char('-')))
                ++end;
            if (end < rtf.size() && rtf.at(end) == QLatin1Char(' '))
                ++end;
            i = end - 1;
            static const QStringList noText = {QStringLiteral("fonttbl"), QStringLiteral("colortbl"),
                                               QStringLiteral("stylesheet"), QStringLiteral("info"),
                                               QStringLiteral("pict")};
            // Table, stylesheet, info and picture groups are skipped; par and line become
            // newlines, tab a tab, and any other word is dropped.
            if (noText.contains(word) && skipBelow < 0)
                skipBelow = depth;
            else if ((word == QLatin1String("par") || word == QLatin1String("line")) && skipBelow < 0)
                out += QLatin1Char('\n');
            else if (word == QLatin1String("tab") && skipBelow < 0)
                out += QLatin1Char('\t');
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            continue;
        if (skipBelow < 0)
            out += c;
    }
    return out;
}

} // namespace

QString ClinicAddressText(const QByteArray &stored)
{
    QString text = QString::fromUtf8(stored);
    const QString start = text.trimmed();
    // The format is guessed from the trimmed start. Plain text keeps its untrimmed form, so a
    // first line's leading spaces survive.
    if (start.startsWith(QLatin1String("{\\rtf")))
        text = rtfToText(start);
    else if (start.startsWith(QLatin1Char('<')) && start.contains(QLatin1Char('>')))
        text = htmlToText(start);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Example: "\r\n  Main St \r\nTown\r\n\r\n" gives "  Main St\r\nTown"; blank lines in the
    // middle stay.
    return lines.join(QStringLiteral("\r\n"));
}

TClinic::TClinic(TdmDB *db)
    : TBaseRec(QStringLiteral("TClinic"), tnClinic, schemaFieldDefs(QStringLiteral("Clinic")), db)
{
}

std::unique_ptr<TBaseRec> TClinic::clone() const
{
    auto copy = std::make_unique<TClinic>(database());
    copy->ReadFrom(*this);
    return copy;
}

QString TClinic::AddressText() const
{
    return ClinicAddressText(Address());
}

void TClinic::SetAddressText(const QString &text)
{
    // Typed RTF or HTML is stored already converted, in the same plain form readers get.
    SetAddress(ClinicAddressText(text.toUtf8()).toUtf8());
}
