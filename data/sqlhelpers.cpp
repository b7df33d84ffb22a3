/*
 * Builds SQL text for the data layer. Literal formatters turn Qt values into SQL fragments and
 * give NULL for invalid input, and the builders assemble INSERT and UPDATE statements. The clause
 * helpers add WHERE, HAVING and ORDER BY conditions to existing SELECT text: StatementText
 * tokenizes the script once, the helpers collect Edit records whose positions refer to the
 * original string, and applyEdits writes every change in one forward pass. Later sections turn
 * typed search criteria into conditions, convert between Qt dates and fractional day counts, do
 * calendar arithmetic and formatting, and reversibly encode strings as checksummed hex.
 */
#include "data/sqlhelpers.h"

#include "data/isodatetime.h"

#include "base/exceptions.h"
#include "data/sqldialect.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using SqlLex::Token;
using SqlLex::TokenType;

// ---- literals -------------------------------------------------------------------

QString SQLDate(const QDate &date)
{
    // An invalid date, including a default-constructed one, becomes an unquoted NULL, so the
    // result can be placed straight into a statement.
    if (!date.isValid())
        return QStringLiteral("NULL");
    // Year, month and day are zero-padded inside single quotes, so comparing the values as text
    // also orders them by date.
    return QString::asprintf("'%04d-%02d-%02d'", date.year(), date.month(), date.day());
}

QString SQLTime(const QTime &time)
{
    if (!time.isValid())
        return QStringLiteral("NULL");
    // Only whole seconds are written; milliseconds are dropped.
    return QString::asprintf("'%02d:%02d:%02d'", time.hour(), time.minute(), time.second());
}

QString SQLDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QStringLiteral("NULL");
    return QLatin1Char('\'') + IsoText::format(dateTime) + QLatin1Char('\'');
}

QString SQLBool(bool flag)
{
    return flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

QString SQLFloat(double number)
{
    // NaN and the infinities have no SQL literal, so they become NULL.
    if (!std::isfinite(number))
        return QStringLiteral("NULL");
    // Fifteen significant digits in 'g' form: 0.1 is written as 0.1 rather than as a long binary
    // expansion, and a large value such as 1e20 comes out as 1e+20.
    return QString::number(number, 'g', 15);
}

QString SQLCurr(const Currency &amount)
{
    return amount.toString();
}

QString SQLStr(const QString &text)
{
    QString r;
    r.reserve(text.size() + 8);
    r += u'\'';
    for (const QChar c : text) {
        if (c.unicode() == 0)
            continue; // PostgreSQL text cannot hold NUL
        // A quote is doubled, the standard SQL escape, so O'Brien becomes 'O''Brien'.
        if (c == u'\'')
            r += u'\'';
        r += c;
    }
    // If only the opening quote was written, nothing followed it: an empty text, or one made only
    // of NUL characters, becomes NULL rather than ''.
    if (r.size() == 1)
        return QStringLiteral("NULL");
    r += u'\'';
    return r;
}

QString SQLStrUpper(const QString &text)
{
    // The text is uppercased before quoting, and quoting works the same on the uppercased text.
    return SQLStr(text.toUpper());
}

QString SQLInt(qint64 number)
{
    return QString::number(number);
}

QString SQLIDList(const QList<qint64> &ids)
{
    // An empty list gives -1, so that an "IN (...)" built from the result still has an element and
    // stays valid SQL.
    if (ids.isEmpty())
        return QStringLiteral("-1");
    QString r;
    // Every ID is written in decimal with no blanks, so {3, 7} becomes "3,7".
    for (qint64 id : ids) {
        if (!r.isEmpty())
            r += u',';
        r += QString::number(id);
    }
    return r;
}

QList<qint64> ParseIDList(const QString &commaSeparatedIds)
{
    QList<qint64> ids;
    // Blank and empty pieces are skipped, so "3, ,7," gives {3, 7}. Any other piece that is not a
    // whole 64-bit integer, including one too large for it, throws.
    for (const QString &piece : commaSeparatedIds.split(u',')) {
        const QString p = piece.trimmed();
        if (p.isEmpty())
            continue;
        bool ok = false;
        const qint64 id = p.toLongLong(&ok);
        if (!ok)
            throw EAmbrovexError(QStringLiteral("SQLIDList"), QStringLiteral("Parse"), QStringLiteral("invalid ID list \"%1\"").arg(commaSeparatedIds));
        ids.append(id);
    }
    return ids;
}

QString SQLIDList(const QString &commaSeparatedIds)
{
    // Parsing first validates the text and normalizes it: " 3 ,7" becomes "3,7", and an empty text
    // becomes "-1".
    return SQLIDList(ParseIDList(commaSeparatedIds));
}

qint64 LargeIntValue(const QVariant &value)
{
    // A NULL value gives 0; anything else goes through QVariant's own conversion.
    return value.isNull() ? 0 : value.toLongLong();
}

// ---- statement builders ----------------------------------------------------------

QString BuildSQLInsert(const QString &table, const QStringList &names, const QStringList &values)
{
    // Names and values are joined exactly as given, so each value must already be SQL text, for
    // example from SQLStr or SQLInt, and the two lists must have the same length.
    if (names.isEmpty() || names.size() != values.size())
        throw EAmbrovexError(QStringLiteral("BuildSQLInsert failed"));
    // Table T with names {A, B} and values {1, 'x'} gives "INSERT INTO T (A,B) VALUES (1,'x');".
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(u',') + QStringLiteral(") VALUES (") + values.join(u',') + QStringLiteral(");");
}

QString BuildSQLUpdate(const QString &table, const QStringList &names, const QStringList &values,
                       const QString &where)
{
    if (names.isEmpty() || names.size() != values.size())
        throw EAmbrovexError(QStringLiteral("BuildSQLUpdate failed"));
    QString r = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ");
    for (int i = 0; i < names.size(); ++i) {
        if (i > 0)
            r += u',';
        r += names[i] + u'=' + values[i];
    }
    // `where` is appended after a space exactly as given, so it must contain its own WHERE
    // keyword. With an empty string the statement has no condition at all.
    return r + u' ' + where + u';';
}

// ---- clause insertion -----------------------------------------------------------

namespace {

// A change to the original text: removeLength characters at pos are replaced by insert. Every
// position refers to the unedited string.
struct Edit {
    int pos;
    int removeLength;
    QString insert;
};

// Copies the unchanged stretches between edits and writes each insertion in its place. The cursor
// only moves forward, so each edit must start at or after the end of the text removed by the edit
// before it.
QString applyEdits(const QString &sql, QVector<Edit> edits)
{
    // Stable: at one position an insertion given first stays before a removal.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.pos < b.pos; });
    QString out;
    int cursor = 0;
    for (const Edit &e : edits) {
        out += QStringView(sql).mid(cursor, e.pos - cursor);
        out += e.insert;
        cursor = e.pos + e.removeLength;
    }
    out += QStringView(sql).mid(cursor);
    return out;
}

// The statements of a script and the clause keywords of one, seen through the
// tokenizer so that literals, comments and sub-queries never match.
class StatementText {
public:
    // Splits the tokens at semicolons outside brackets and keeps the last statement in which the
    // word SELECT occurs at any depth. m_b is that statement's first token and m_e is its closing
    // semicolon or the token count.
    explicit StatementText(const QString &sql)
        : m_sql(sql), m_t(SqlLex::tokenize(sql))
    {
        int start = 0;
        // The extra pass with i equal to the token count closes a final statement that has no
        // trailing semicolon.
        for (int i = 0; i <= m_t.size(); ++i)
            if (i == m_t.size() || (m_t[i].type == TokenType::Semicolon && m_t[i].depth == 0)) {
                bool select = false;
                for (int j = start; j < i && !select; ++j)
                    select = word(j, QLatin1String("SELECT"));
                if (select) {
                    m_b = start;
                    m_e = i;
                }
                start = i + 1;
            }
    }

    // Token-level accessors; endPos is the character offset just past token i, which is where text
    // appended after that token goes.
    bool found() const { return m_b >= 0; }
    int begin() const { return m_b; }
    int end() const { return m_e; }
    const Token &tok(int i) const { return m_t[i]; }
    bool word(int i, QLatin1StringView w) const { return SqlLex::isWord(m_sql, m_t[i], w); }
    int endPos(int i) const { return m_t[i].pos + m_t[i].len; }

    // Index of the first non-blank token at or after i, or e when only blanks and comments remain.
    int sig(int i, int e) const
    {
        while (i < e && SqlLex::isBlank(m_t[i]))
            ++i;
        return i;
    }
    // Index of the last non-blank token before e, or a value below b when the range is all blank.
    int lastSig(int b, int e) const
    {
        int i = e - 1;
        while (i >= b && SqlLex::isBlank(m_t[i]))
            --i;
        return i;
    }

    // First word of `words` at the statement's own level in [b, e); for GROUP and
    // ORDER only when followed by BY.
    int findClause(int b, int e, std::initializer_list<QLatin1StringView> words) const
    {
        // Tokens inside brackets are skipped, so a keyword in a sub-query or a function argument
        // never counts as a clause of the outer statement.
        for (int i = b; i < e; ++i) {
            if (m_t[i].depth != 0 || m_t[i].type != TokenType::Word)
                continue;
            for (const auto &w : words)
                if (word(i, w)) {
                    // GROUP or ORDER without a following BY, such as a column named Order, is
                    // passed over and the search goes on.
                    if (w == QLatin1String("GROUP") || w == QLatin1String("ORDER")) {
                        const int by = sig(i + 1, e);
                        if (by >= e || !word(by, QLatin1String("BY")))
                            continue;
                    }
                    return i;
                }
        }
        return -1;
    }

    // Whether [b, e) is one bracketed group.
    bool bracketed(int b, int e) const
    {
        // "(a) AND (b)" is not one group, because the first bracket's partner is not the last
        // token.
        return b < e && m_t[b].type == TokenType::OpenParen && m_t[b].match == e - 1;
    }

    QString source(int b, int e) const
    {
        // The source runs from the start of token b to the end of token e-1, including any blanks
        // and comments between them.
        return m_sql.mid(m_t[b].pos, endPos(e - 1) - m_t[b].pos);
    }

private:
    // This is a reference to the caller's string, so a StatementText must not outlive the text it
    // was built from.
    const QString &m_sql;
    QVector<Token> m_t;
    // Stays -1 when no statement contains SELECT, which found() reports.
    int m_b = -1;
    int m_e = -1;
};

bool isOneBracketedGroup(const QString &text)
{
    // The same test as StatementText::bracketed, applied to free text once blank tokens at both
    // ends are dropped; comments count as blank.
    const QVector<Token> t = SqlLex::tokenize(text);
    int b = 0;
    int e = t.size();
    while (b < e && SqlLex::isBlank(t[b]))
        ++b;
    while (e > b && SqlLex::isBlank(t[e - 1]))
        --e;
    return b < e && t[b].type == TokenType::OpenParen && t[b].match == e - 1;
}

QString inBrackets(const QString &condition)
{
    // "a=1 OR b=2" becomes "(a=1 OR b=2)", so an AND joined to it afterwards cannot bind into the
    // OR.
    return isOneBracketedGroup(condition) ? condition : u'(' + condition + u')';
}

// Adds `condition` to the clause introduced by `keyword` in [b, e): after an existing
// one as "(new) AND (existing)", or as a new clause before the first of `before`.
void addCondition(const StatementText &st, int b, int e, QLatin1StringView keyword,
                  std::initializer_list<QLatin1StringView> after,
                  std::initializer_list<QLatin1StringView> before, const QString &condition, QVector<Edit> &edits)
{
    const int k = st.findClause(b, e, {keyword});
    if (k >= 0) {
        // The existing condition ends at the first following clause from `after`, or at the end of
        // the part.
        int end = st.findClause(k + 1, e, after);
        if (end < 0)
            end = e;
        const int first = st.sig(k + 1, end);
        const int last = st.lastSig(first, end);
        // The keyword has nothing after it, so the new condition goes directly after the keyword,
        // unbracketed.
        if (first > last) {
            edits.append({st.endPos(k), 0, u' ' + condition});
            return;
        }
        // The existing condition is put in brackets unless it already forms one bracketed group.
        const QString existing = st.bracketed(first, last + 1) ? st.source(first, last + 1)
                                                                : u'(' + st.source(first, last + 1) + u')';
        // Only the significant tokens are replaced, so the blanks around them are kept. "WHERE a=1
        // OR b=2 ORDER BY x" with "c=3" becomes "WHERE (c=3) AND (a=1 OR b=2) ORDER BY x".
        edits.append({st.tok(first).pos, st.endPos(last) - st.tok(first).pos,
                      inBrackets(condition) + QStringLiteral(" AND ") + existing});
        return;
    }
    // With no such clause, the keyword and condition go after the last significant token before
    // the first `before` clause, so "SELECT * FROM T ORDER BY x" with "c=3" gives "SELECT * FROM T
    // WHERE c=3 ORDER BY x".
    const int next = st.findClause(b, e, before);
    const int last = st.lastSig(b, next < 0 ? e : next);
    // A part that holds only blanks and comments gets nothing.
    if (last < b)
        return;
    edits.append({st.endPos(last), 0, u' ' + keyword + u' ' + condition});
}

} // namespace

QString AddWhere(const QString &sql, const QString &condition)
{
    const QString c = condition.trimmed();
    // A blank condition returns the text unchanged, so callers can pass an optional filter without
    // checking it first.
    if (c.isEmpty())
        return sql;
    const StatementText st(sql);
    if (!st.found())
        return sql;
    QVector<Edit> edits;
    int partStart = st.begin();
    // The statement is cut at each UNION outside brackets, and every part gets the condition. The
    // extra pass at i == end closes the last part, so "SELECT a FROM T UNION SELECT a FROM U" gets
    // a WHERE in both SELECTs.
    for (int i = st.begin(); i <= st.end(); ++i) {
        if (i < st.end() && !(st.tok(i).depth == 0 && st.word(i, QLatin1String("UNION"))))
            continue;
        addCondition(st, partStart, i, QLatin1String("WHERE"),
                     {QLatin1String("GROUP"), QLatin1String("HAVING"), QLatin1String("ORDER"), QLatin1String("LIMIT"), QLatin1String("OFFSET"), QLatin1String("WINDOW")},
                     {QLatin1String("GROUP"), QLatin1String("HAVING"), QLatin1String("ORDER"), QLatin1String("LIMIT"), QLatin1String("OFFSET"), QLatin1String("WINDOW")}, c, edits);
        partStart = i + 1;
    }
    return applyEdits(sql, edits);
}

QString AddHaving(const QString &sql, const QString &condition)
{
    const QString c = condition.trimmed();
    if (c.isEmpty())
        return sql;
    const StatementText st(sql);
    if (!st.found())
        return sql;
    QVector<Edit> edits;
    // HAVING is handled once for the whole statement, not for each UNION part. A new HAVING goes
    // before ORDER BY, LIMIT or OFFSET, which puts it after an existing GROUP BY.
    addCondition(st, st.begin(), st.end(), QLatin1String("HAVING"),
                 {QLatin1String("ORDER"), QLatin1String("LIMIT"), QLatin1String("OFFSET"), QLatin1String("WINDOW"), QLatin1String("UNION")},
                 {QLatin1String("ORDER"), QLatin1String("LIMIT"), QLatin1String("OFFSET")}, c, edits);
    return applyEdits(sql, edits);
}

QString AddOrderBy(const QString &sql, const QString &order, bool first)
{
    // The order without its NOCASE words.
    const QVector<Token> ot = SqlLex::tokenize(order);
    // NOCASE words are taken out of the requested order and kept as a flag; every other token is
    // kept verbatim, so "Name NOCASE" gives keys "Name" with nocase set.
    bool nocase = false;
    QString keys;
    for (const Token &t : ot) {
        if (SqlLex::isWord(order, t, QLatin1String("NOCASE"))) {
            nocase = true;
            continue;
        }
        keys += SqlLex::text(order, t);
    }
    keys = keys.trimmed();
    if (keys.isEmpty())
        return sql;

    const StatementText st(sql);
    if (!st.found())
        return sql;
    QVector<Edit> edits;
    const int orderBy = st.findClause(st.begin(), st.end(), {QLatin1String("ORDER")});
    // The statement's end ignoring a NOCASE that is removed below.
    int last = st.lastSig(st.begin(), st.end());
    // With no ORDER BY, the clause goes after the last significant token, ahead of any trailing
    // semicolon or comment: "SELECT * FROM T;" with "Name NOCASE" gives "SELECT * FROM T ORDER BY
    // Name NOCASE;".
    if (orderBy < 0) {
        edits.append({st.endPos(last), 0, QStringLiteral(" ORDER BY ") + keys + (nocase ? QStringLiteral(" NOCASE") : QString())});
        return applyEdits(sql, edits);
    }
    // Each NOCASE outside brackets after ORDER BY is removed together with the blanks before it,
    // so that a single NOCASE can be written again at the end.
    for (int i = orderBy; i < st.end(); ++i)
        if (st.tok(i).depth == 0 && st.word(i, QLatin1String("NOCASE"))) {
            nocase = true;
            const int prev = st.lastSig(orderBy, i);
            edits.append({st.endPos(prev), st.endPos(i) - st.endPos(prev), QString()});
        }
    // `last` steps back over trailing NOCASE words, so new keys are inserted where those words
    // began.
    while (last > orderBy && st.word(last, QLatin1String("NOCASE")))
        last = st.lastSig(orderBy, last);
    // `by` is the BY token and firstKey is the first significant token after it.
    const int by = st.sig(orderBy + 1, st.end());
    const int firstKey = st.sig(by + 1, st.end());
    QString tail;
    if (firstKey > last) // "ORDER BY" with no keys yet
        tail = u' ' + keys;
    else if (first)
        edits.prepend({st.tok(firstKey).pos, 0, keys + u','});
    else
        tail = u',' + keys;
    if (nocase)
        tail += QStringLiteral(" NOCASE");
    if (!tail.isEmpty())
        edits.prepend({st.endPos(last), 0, tail});
    return applyEdits(sql, edits);
}

// ---- expressions and conditions --------------------------------------------------

QString ColumnExpression(const QString &sql, const QString &columnName)
{
    // Finds "AS columnName" in the SELECT text and returns the expression written before it, so a
    // condition can use the expression in places where the alias itself is not accepted, such as
    // WHERE.
    const QVector<Token> t = SqlLex::tokenize(sql);
    const QString quoted = u'"' + columnName + u'"';
    // Returns the first AS token, at any depth, whose next non-blank token is the name as a plain
    // word or, when inQuotes is set, as a double-quoted identifier; both comparisons ignore case.
    auto aliasAt = [&](bool inQuotes) {
        for (int i = 0; i < t.size(); ++i) {
            if (!SqlLex::isWord(sql, t[i], QLatin1String("AS")))
                continue;
            int n = i + 1;
            while (n < t.size() && SqlLex::isBlank(t[n]))
                ++n;
            if (n >= t.size())
                continue;
            const QStringView name = SqlLex::text(sql, t[n]);
            const bool match = inQuotes ? t[n].type == TokenType::QuotedIdent
                                              && name.compare(quoted, Qt::CaseInsensitive) == 0
                                        : t[n].type == TokenType::Word
                                              && name.compare(columnName, Qt::CaseInsensitive) == 0;
            if (match)
                return i;
        }
        return -1;
    };
    // Plain names are searched across the whole text before quoted ones.
    int as = aliasAt(false);
    if (as < 0)
        as = aliasAt(true);
    // With no alias, the name is returned as it stands and is used as a real column.
    if (as < 0)
        return columnName;
    int last = as - 1;
    while (last >= 0 && SqlLex::isBlank(t[last]))
        --last;
    if (last < 0)
        return columnName;
    // Read back over one operand: brackets count as one piece, and a blank or comma
    // outside them ends the expression.
    int j = last;
    // "T.Price*2 AS Total" gives "T.Price*2", and "COALESCE(a.b,0) AS c" jumps over the brackets
    // back to COALESCE and gives the whole call.
    for (;;) {
        // A closing bracket with a partner jumps straight to its opening bracket, so nothing
        // inside the brackets ends the walk.
        if (t[j].type == TokenType::CloseParen && t[j].match >= 0)
            j = t[j].match;
        if (j == 0)
            break;
        const Token &before = t[j - 1];
        if (SqlLex::isBlank(before) || before.type == TokenType::Comma || before.type == TokenType::OpenParen)
            break;
        --j;
    }
    return sql.mid(t[j].pos, t[last].pos + t[last].len - t[j].pos);
}

namespace {

// A number as the user typed it, in the user's locale or with ".", written back
// as SQL; false when it is no number.
bool userNumber(const QString &text, QString *sql, double *value = nullptr)
{
    if (text.isEmpty())
        return false;
    bool ok = false;
    // Whole integers are tried first and stay exact instead of passing through double, which keeps
    // a value like 12345678901234567 intact.
    const qint64 whole = text.toLongLong(&ok);
    if (ok) {
        if (sql)
            *sql = QString::number(whole);
        if (value)
            *value = double(whole);
        return true;
    }
    QLocale user;
    // Group separators are refused, so "1,234" is not read as 1234 in a locale that groups digits
    // with commas.
    user.setNumberOptions(user.numberOptions() | QLocale::RejectGroupSeparator);
    double d = 0;
    // The locale parse is tried only when the text contains the locale's decimal point.
    if (text.contains(user.decimalPoint()))
        d = user.toDouble(text, &ok);
    // The "." fallback lets "2.5" work in a locale whose decimal point is a comma.
    if (!ok && text.contains(u'.')) {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        d = c.toDouble(text, &ok);
    }
    if (!ok || !std::isfinite(d))
        return false;
    // SQLFloat writes the value back with "." whatever the user's locale.
    if (sql)
        *sql = SQLFloat(d);
    if (value)
        *value = d;
    return true;
}

} // namespace

QString NumericCriteria(const QString &columnExpression, const QString &criteria)
{
    QString text = criteria;
    // Spaces are removed first, so "> 5" and ">5" read the same.
    text.remove(u' ');
    text = text.trimmed();
    if (text.isEmpty())
        return QString();
    const auto invalid = [&]() {
        return EFriendlyException(QStringLiteral("\"") + criteria + QStringLiteral("\" is not a valid search criteria for a numeric field.|")
                                  + QStringLiteral("Invalid Criteria for ") + columnExpression);
    };
    // Where the decimal point is not a comma, commas separate items as semicolons do, so "1,2,5"
    // is three values. In comma-decimal locales "1,5" stays one number.
    if (QLocale().decimalPoint() != QStringLiteral(","))
        text.replace(u',', u';');

    QStringList values;
    QStringList conditions;
    for (const QString &rawItem : text.split(u';')) {
        const QString item = rawItem.trimmed();
        if (item.isEmpty())
            continue;
        QString a, b;
        // "1..10" becomes "col BETWEEN 1 AND 10"; both ends must parse as numbers or the whole
        // criteria is refused.
        const int range = item.indexOf(QStringLiteral(".."));
        if (range >= 0) {
            if (!userNumber(item.left(range).trimmed(), &a) || !userNumber(item.mid(range + 2).trimmed(), &b))
                throw invalid();
            conditions.append(columnExpression + QStringLiteral(" BETWEEN ") + a + QStringLiteral(" AND ") + b);
            continue;
        }
        bool compared = false;
        // ">=" and "<=" are tried before ">" and "<". Testing ">" first would leave "=5" as the
        // operand of ">=5", which is no number and would throw.
        for (const QString &op : {QStringLiteral(">="), QStringLiteral("<="), QStringLiteral(">"), QStringLiteral("<")}) {
            const int at = item.indexOf(op);
            if (at < 0)
                continue;
            // The operator must open the item, so "5>3" is refused.
            if (!item.startsWith(op[0]) || !userNumber(item.mid(at + op.size()).trimmed(), &a))
                throw invalid();
            conditions.append(columnExpression + op + a);
            compared = true;
            break;
        }
        if (compared)
            continue;
        // Equals signs are dropped, so "=5" and "5" both add 5 to a single IN list.
        QString single = item;
        single.remove(u'=');
        if (!userNumber(single.trimmed(), &a))
            throw invalid();
        values.append(a);
    }
    // "1;3;>10" gives "((col IN (1,3)) OR (col>10))": plain values come first as one IN, then each
    // comparison or range in its own brackets.
    QStringList parts;
    if (!values.isEmpty())
        parts.append(u'(' + columnExpression + QStringLiteral(" IN (") + values.join(u',') + QStringLiteral("))"));
    for (const QString &c : conditions)
        parts.append(u'(' + c + u')');
    // Criteria made only of separators gives an empty string, as empty criteria does.
    if (parts.isEmpty())
        return QString();
    return u'(' + parts.join(QStringLiteral(" OR ")) + u')';
}

QString QuickSearchCondition(const QVector<FieldDef> &columns, const QString &sql, const QString &text,
                             const QString &allowedColumns)
{
    if (text.isEmpty())
        return QString();
    const QLocale locale;
    // A date is tried first with the short format widened to four-digit years.
    QDate date = locale.toDate(text, ShortDateFormat(locale));
    if (!date.isValid()) {
        // Two-digit years as typed: the century that puts the date within fifty years of today.
        date = locale.toDate(text, QLocale::ShortFormat);
        if (date.isValid() && date.year() < QDate::currentDate().year() - 50)
            date = date.addYears(100);
    }
    bool isInteger = false;
    // The integer form is used only for integer columns and the general number only for float and
    // money columns, so "12.5" can match a money column but no integer column.
    const qint64 integer = text.trimmed().toLongLong(&isInteger);
    QString number;
    const bool isNumber = userNumber(text.trimmed(), &number);

    QStringList parts;
    for (const FieldDef &f : columns) {
        // An empty allowedColumns admits every column. Otherwise a column passes when its name
        // occurs in that text, ignoring case.
        if (!allowedColumns.isEmpty() && !allowedColumns.contains(f.name, Qt::CaseInsensitive))
            continue;
        switch (f.kind) {
        case FieldKind::String: {
            // The collation range in front lets an index ordered with the shared
            // case-free collation find the rows (U+FFFF sorts after every character),
            // so a prefix search does not read the whole table; the LIKE keeps the
            // match exactly as it always was.
            const QString e = ColumnExpression(sql, f.name);
            parts.append(QStringLiteral("((") + e + QStringLiteral(" COLLATE ambrovex_ci >= ") + SQLStr(text) + QStringLiteral(") AND (") + e
                         + QStringLiteral(" COLLATE ambrovex_ci < ") + SQLStr(text + QChar(0xFFFF)) + QStringLiteral(") AND (UPPER(") + e
                         + QStringLiteral(") LIKE ") + SQLStrUpper(text + u'%') + QStringLiteral("))"));
            break;
        }
        case FieldKind::Integer:
        case FieldKind::LargeInt:
            if (isInteger)
                parts.append(u'(' + ColumnExpression(sql, f.name) + u'=' + QString::number(integer) + u')');
            break;
        case FieldKind::Float:
        case FieldKind::Money:
            if (isNumber)
                parts.append(u'(' + ColumnExpression(sql, f.name) + u'=' + number + u')');
            break;
        case FieldKind::Date:
            // A date column is compared for equality with the quoted date literal.
            if (date.isValid())
                parts.append(u'(' + ColumnExpression(sql, f.name) + u'=' + SQLDate(date) + u')');
            break;
        case FieldKind::DateTime:
            // A half-open day: with BETWEEN, SQLite (comparing text) would leave out the
            // next midnight and PostgreSQL would take it in.
            if (date.isValid()) {
                const QString e = ColumnExpression(sql, f.name);
                parts.append(QStringLiteral("((") + e + QStringLiteral(" >= ") + SQLDate(date) + QStringLiteral(") AND (") + e + QStringLiteral(" < ")
                             + SQLDate(date.addDays(1)) + QStringLiteral("))"));
            }
            break;
        // Columns of other kinds are never searched.
        default:
            break;
        }
    }
    // When no column matches, the result is an empty string, which AddWhere treats as no
    // condition.
    return parts.join(QStringLiteral(" OR "));
}

namespace {

// Written with || and COALESCE, which mean the same on both engines; the line
// breaks are raw CR LF inside the literals.
QString addressBlock(const QString &p, const QString &alias, bool company)
{
    // The line break is a complete quoted SQL literal, ready to be concatenated.
    const QString crlf = QStringLiteral("'\r\n'");
    // Concatenating with NULL gives NULL, so a missing column drops out together with its
    // separator: a NULL Title gives '' and 'Mr' gives 'Mr '.
    auto optional = [&](const char *column, const QString &suffix) {
        return QStringLiteral("COALESCE(") + p + u'.' + QLatin1StringView(column) + QStringLiteral(" || ") + suffix + QStringLiteral(", '')");
    };
    // The last name never has a separator of its own, and a line break always follows the name
    // line.
    QString r = u'(' + optional("Title", QStringLiteral("' '")) + QStringLiteral(" || ") + optional("Firstname", QStringLiteral("' '")) + QStringLiteral(" || COALESCE(")
        + p + QStringLiteral(".Lastname, '') || ") + crlf;
    if (company)
        r += QStringLiteral(" || ") + optional("Company", crlf);
    // Each further line carries its own CR LF, so the block ends with a line break whenever
    // Country is set.
    for (const char *column : {"Address1", "Address2", "TownCity", "County", "Postcode", "Country"})
        r += QStringLiteral(" || ") + optional(column, crlf);
    r += u')';
    // `p` is the table prefix placed before each column; the AS alias is added only when one is
    // given.
    if (!alias.isEmpty())
        r += QStringLiteral(" AS ") + alias;
    return r;
}

} // namespace

QString AddressBlockSQL(const QString &p, const QString &alias)
{
    // The address block with a line for the company.
    return addressBlock(p, alias, true);
}

QString AddressBlockSQL2(const QString &p, const QString &alias)
{
    // The same block without the company line.
    return addressBlock(p, alias, false);
}

// ---- day counts ------------------------------------------------------------------

namespace {
// Day zero of the fractional day count: the whole part counts days from it and the fraction is the
// time of day.
const QDate kDayZero(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

// The day and the milliseconds into it; the time of a negative count is its
// fraction taken as positive, as the original date type has it.
bool splitDays(double days, QDate *date, qint64 *ms)
{
    // Counts beyond three million days either way are refused, which keeps the later conversions
    // to qint64 and QDate well inside their range.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return false;
    // trunc rounds toward zero, so -1.25 gives whole day -1 with a positive fraction of 0.25,
    // which is 06:00.
    const double whole = std::trunc(days);
    qint64 m = std::llround(std::fabs(days - whole) * double(kMsPerDay));
    QDate d = kDayZero.addDays(qint64(whole));
    // Rounding can reach a full day, as in 0.9999999999, which rounds to 86400000 ms; that is
    // carried into the next day at midnight.
    if (m >= kMsPerDay) {
        m = 0;
        d = d.addDays(1);
    }
    *date = d;
    *ms = m;
    return true;
}
} // namespace

double DateToDays(const QDate &date)
{
    return date.isValid() ? double(kDayZero.daysTo(date)) : 0.0;
}

double TimeToDays(const QTime &time)
{
    return time.isValid() ? double(time.msecsSinceStartOfDay()) / double(kMsPerDay) : 0.0;
}

double DateTimeToDays(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    const double days = DateToDays(dateTime.date());
    const double fraction = TimeToDays(dateTime.time());
    // This mirrors splitDays: before day zero the fraction is subtracted, so day -1 at 06:00 gives
    // -1.25, and DaysToDateTime(-1.25) returns the same value.
    return days >= 0 ? days + fraction : days - fraction;
}

QDate DaysToDate(double days)
{
    QDate d;
    qint64 ms;
    // Every DaysTo function returns an invalid value when splitDays refuses the count.
    return splitDays(days, &d, &ms) ? d : QDate();
}

QTime DaysToTime(double days)
{
    QDate d;
    qint64 ms;
    return splitDays(days, &d, &ms) ? QTime::fromMSecsSinceStartOfDay(int(ms)) : QTime();
}

QDateTime DaysToDateTime(double days)
{
    QDate d;
    qint64 ms;
    if (!splitDays(days, &d, &ms))
        return QDateTime();
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// ---- date helpers ----------------------------------------------------------------

QString ShortDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // A two-digit year is widened, so "d/M/yy" becomes "d/M/yyyy"; a format that already has
    // "yyyy" is left alone.
    if (format.contains(QStringLiteral("yy")) && !format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

QString DateText(const QDate &date, bool shortForm)
{
    const QLocale locale;
    if (shortForm)
        return locale.toString(date, ShortDateFormat(locale));
    // Qt's long formats often start with the weekday already; it is written once.
    static const QRegularExpression weekday(QStringLiteral("^\\s*dddd[,\\s]*|[,\\s]*dddd\\s*$"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    // The short weekday name is always written in front, so after the long weekday is removed the
    // weekday appears once.
    return locale.toString(date, QStringLiteral("ddd")) + u' ' + locale.toString(date, format);
}

QString TimeText(const QTime &time, bool shortForm)
{
    if (shortForm)
        return QLocale().toString(time, QLocale::ShortFormat);
    // The long form is a fixed 24-hour hours:minutes, whatever the locale.
    return time.toString(QStringLiteral("HH:mm"));
}

QString DateTimeText(const QDateTime &dateTime, bool shortForm)
{
    return DateText(dateTime.date(), shortForm) + u' ' + TimeText(dateTime.time(), shortForm);
}

QDateTime CombineDateTime(const QDateTime &timeSource, const QDateTime &dateSource)
{
    // The time comes from the first argument and the date from the second.
    return QDateTime(dateSource.date(), timeSource.time());
}

QDate StartOfWeek(const QDate &date)
{
    // Qt numbers weekdays Monday 1 to Sunday 7, so a Wednesday (3) moves back two days to its
    // Monday.
    return date.addDays(1 - date.dayOfWeek());
}

QDate EndOfWeek(const QDate &date)
{
    return date.addDays(7 - date.dayOfWeek());
}

QDateTime StartOfWeek(const QDateTime &dateTime)
{
    // A Monday keeps its own time; any other day gives the Monday at midnight.
    if (dateTime.date().dayOfWeek() == Qt::Monday)
        return dateTime;
    return QDateTime(StartOfWeek(dateTime.date()), QTime(0, 0));
}

QDateTime EndOfWeek(const QDateTime &dateTime)
{
    // A Sunday keeps its own time; any other day gives the Sunday at midnight, the start of that
    // day.
    if (dateTime.date().dayOfWeek() == Qt::Sunday)
        return dateTime;
    return QDateTime(EndOfWeek(dateTime.date()), QTime(0, 0));
}

QDate StartOfMonth(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}

QDate EndOfMonth(const QDate &date)
{
    return QDate(date.year(), date.month(), date.daysInMonth());
}

QDate StartOfYear(const QDate &date)
{
    return QDate(date.year(), 1, 1);
}

QDate EndOfYear(const QDate &date)
{
    return QDate(date.year(), 12, 31);
}

int WeekdayNumber(const QDate &date)
{
    // Monday is 0 and Sunday is 6, the same numbering that WeekdayName uses.
    return date.dayOfWeek() - 1;
}

QString WeekdayName(int weekdayNumber)
{
    static const char *names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    if (weekdayNumber < 0 || weekdayNumber > 6)
        return QString();
    return QString::fromLatin1(names[weekdayNumber]);
}

int DaysInMonth(int year, int month)
{
    // An invalid year or month makes an invalid QDate, whose daysInMonth is 0.
    return QDate(year, month, 1).daysInMonth();
}

int HourOf(const QDateTime &dateTime)
{
    return dateTime.time().hour();
}

int MinuteOf(const QDateTime &dateTime)
{
    return dateTime.time().minute();
}

int MonthOf(const QDate &date)
{
    return date.month();
}

int YearOf(const QDate &date)
{
    return date.year();
}

bool InRange(const QDateTime &value, const QDateTime &start, const QDateTime &end, bool inclusive)
{
    // The range is half-open, and `end` itself counts only when `inclusive` is set.
    return (value >= start && value < end) || (inclusive && value == end);
}

bool RangesOverlap(const QDateTime &start1, const QDateTime &end1, const QDateTime &start2,
                   const QDateTime &end2)
{
    // True when the second range starts inside the first, ends inside it, or encloses it. Ranges
    // that only touch, with end1 equal to start2, do not overlap.
    return (start2 >= start1 && start2 < end1) || (end2 > start1 && end2 <= end1)
        || (start2 < start1 && end2 > end1);
}

QDate MonthsAgo(int months, const QDate &today)
{
    // QDate::addMonths clamps the day to the target month's length, so the 31st one month back in
    // a 30-day month lands on the 30th.
    return today.addMonths(-months);
}

int MonthFromText(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const int number = t.toInt(&ok);
    if (ok && number >= 1 && number <= 12)
        return number;
    // Names need at least three characters; shorter text that is not a number 1 to 12 gives -1.
    if (t.size() < 3)
        return -1;
    static const char *names[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
    for (int m = 0; m < 12; ++m) {
        const QString name = QString::fromLatin1(names[m]);
        // The first letter must match and the text must occur in the name, so "sep" gives 9 while
        // "uly" fails; the first month in calendar order wins.
        if (name.startsWith(t[0], Qt::CaseInsensitive) && name.contains(t, Qt::CaseInsensitive))
            return m + 1;
    }
    return -1;
}

namespace {

struct YMD {
    int years;
    int months;
    int days;
};

// Differences of the calendar parts; a negative day count borrows a month of 31
// days, a negative month count a year.
YMD difference(const QDate &later, const QDate &earlier)
{
    // For day 5 of month 3 against day 20 of month 1, months 2 and days -15 become months 1 and
    // days 16. The loop repeats because borrowing for days can make the months negative.
    YMD d{later.year() - earlier.year(), later.month() - earlier.month(), later.day() - earlier.day()};
    while (d.days < 0 || d.months < 0) {
        if (d.days < 0) {
            --d.months;
            d.days += 31;
        }
        if (d.months < 0) {
            --d.years;
            d.months += 12;
        }
    }
    return d;
}

} // namespace

QString ElapsedText(const QDate &later, const QDate &earlier)
{
    const YMD d = difference(later, earlier);
    QStringList parts;
    if (d.years != 0)
        parts.append(QString::number(d.years) + (d.years > 1 ? QStringLiteral(" years") : QStringLiteral(" year")));
    if (d.months != 0)
        parts.append(QString::number(d.months) + (d.months > 1 ? QStringLiteral(" months") : QStringLiteral(" month")));
    // Zero parts are left out, but days are written when everything else is zero, so equal dates
    // give "0 days".
    if (d.days != 0 || (d.years == 0 && d.months == 0))
        parts.append(QString::number(d.days) + (d.days == 1 ? QStringLiteral(" day") : QStringLiteral(" days")));
    return parts.join(u' ');
}

QString AgeText(const QDate &birthDate, AgeForm form, const QDate &today)
{
    const YMD d = difference(today, birthDate);
    switch (form) {
    case AgeForm::Years:
        return QString::number(d.years);
    case AgeForm::YearsMonths:
        return QString::number(d.years) + QStringLiteral(" yrs ") + QString::number(d.months) + QStringLiteral(" mnths");
    case AgeForm::Full:
        break;
    }
    return QString::number(d.years) + QStringLiteral(" years, ") + QString::number(d.months) + QStringLiteral(" months, ")
        + QString::number(d.days) + QStringLiteral(" days");
}

QString DTDateToStrUni(const QDate &date)
{
    // Day, month and year always in this order with dashes, whatever the locale; DTStrToDateUni
    // reads it back.
    return QString::asprintf("%02d-%02d-%04d", date.day(), date.month(), date.year());
}

QDate DTStrToDateUni(const QString &text)
{
    const QStringList parts = text.split(u'-');
    if (parts.size() == 3) {
        bool okDay, okMonth, okYear;
        const int day = parts[0].trimmed().toInt(&okDay);
        const int month = parts[1].trimmed().toInt(&okMonth);
        const int year = parts[2].trimmed().toInt(&okYear);
        const QDate date(year, month, day);
        // A part that fails to parse makes its number 0, so the date is also invalid; either case
        // ends in the throw below.
        if (okDay && okMonth && okYear && date.isValid())
            return date;
    }
    throw EAmbrovexError(QStringLiteral("DTStrToDateUni failed - Invalid universal date : ") + text);
}

// ---- reversible string cipher ------------------------------------------------------

namespace {

// Builds the working key from the two random bytes stored at both ends of the body.
quint8 keyFromBytes(quint8 first, quint8 last)
{
    return quint8((first * 31) ^ (last * 17) ^ 0xA5);
}

// The checksum covers the hex text, not the raw bytes, and its four hex digits open the output so
// DecryptString can refuse altered or truncated input.
quint16 checkValue(const QByteArray &body)
{
    quint16 crc = 0xFFFF; // CRC-16/CCITT
    for (const char c : body) {
        crc ^= quint16(quint8(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

QByteArray hex2(quint8 b)
{
    // Two uppercase hex digits per byte, so 10 becomes "0A".
    return QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
}

} // namespace

QString EncryptString(const QString &text, int key)
{
    const QByteArray bytes = text.toUtf8();
    // A negative key selects random mode. Otherwise only the low eight bits of key are used, so 1
    // and 257 encode alike.
    const bool random = key < 0;
    quint8 first = 0, last = 0, k = quint8(key);
    if (random) {
        // bounded(1, 256) yields 1 to 255, so neither framing byte is zero.
        first = quint8(QRandomGenerator::global()->bounded(1, 256));
        last = quint8(QRandomGenerator::global()->bounded(1, 256));
        k = keyFromBytes(first, last);
    }
    QByteArray body;
    body.reserve(bytes.size() * 2 + 4);
    // Random mode lays out checksum, first byte, data, last byte; with a fixed key it is checksum
    // then data.
    if (random)
        body += hex2(first);
    // Bytes are written last to first. Since written is byte XOR k, the update k ^= written leaves
    // k equal to the plain byte just handled: with k 0x10 and byte 0x41, 0x51 is written and k
    // becomes 0x41.
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        const quint8 written = quint8(bytes[i]) ^ k;
        body += hex2(written);
        k ^= written;
    }
    if (random)
        body += hex2(last);
    return QString::fromLatin1(QByteArray::number(checkValue(body), 16).rightJustified(4, '0').toUpper() + body);
}

QString DecryptString(const QString &hex, int key)
{
    // Failures return a message text instead of throwing.
    if (hex.size() % 2 != 0)
        return QStringLiteral("Invalid string length to unencrypt (") + QString::number(hex.size()) + u')';
    const QString failed = QStringLiteral("String failed encrypt algorithm");
    const bool random = key < 0;
    // The minimum is the four checksum digits, plus the two framing bytes in random mode.
    if (hex.size() < (random ? 8 : 4))
        return failed;
    for (QChar c : hex)
        if (!c.isDigit() && !(c.toUpper() >= u'A' && c.toUpper() <= u'F'))
            return failed;
    const QByteArray all = hex.toLatin1().toUpper();
    const QByteArray body = all.mid(4);
    // The checksum is compared with the uppercased body, which matches the uppercase output of
    // EncryptString.
    if (all.left(4).toUInt(nullptr, 16) != checkValue(body))
        return failed;
    QByteArray inner = body;
    quint8 k = quint8(key);
    if (random) {
        // In random mode the framing bytes rebuild the key and are then stripped from the data.
        k = keyFromBytes(quint8(body.left(2).toUInt(nullptr, 16)), quint8(body.right(2).toUInt(nullptr, 16)));
        inner = body.mid(2, body.size() - 4);
    }
    QByteArray bytes(inner.size() / 2, '\0');
    // Hex pairs are read in order and the output is filled from the end, which undoes the reversed
    // writing; the key advances by the written byte exactly as in EncryptString.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 written = quint8(inner.mid(i * 2, 2).toUInt(nullptr, 16));
        bytes[bytes.size() - 1 - i] = char(written ^ k);
        k ^= written;
    }
    return QString::fromUtf8(bytes);
}
