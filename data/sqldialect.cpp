#include "data/sqldialect.h"

#include "data/schema.h"

#include <QHash>
#include <QVarLengthArray>

#include <vector>

namespace SqlLex {

namespace {

// ASCII letters and "_" start a word. "u | 0x20" folds upper case to lower, so one range test
// covers both 'A'..'Z' and 'a'..'z'. Past ASCII, any Unicode letter counts.
bool isWordStart(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 128)
        return u == u'_' || ((u | 0x20) >= u'a' && (u | 0x20) <= u'z');
    return c.isLetter();
}

// Digits and "$" may continue a word, so "a$1" is one word, while a "$1" that starts a token is a
// parameter.
bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 128)
        return u == u'_' || u == u'$' || (u >= u'0' && u <= u'9') || ((u | 0x20) >= u'a' && (u | 0x20) <= u'z');
    return c.isLetterOrNumber();
}

bool isSpace(QChar c)
{
    // The ASCII range '\t'..'\r' covers tab, newline, vertical tab, form feed and carriage return.
    const char16_t u = c.unicode();
    if (u < 128)
        return u == u' ' || (u >= u'\t' && u <= u'\r');
    return c.isSpace();
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Index just past a literal opened at `open` by `quote`; a doubled quote is one
// character, and with `backslash` a backslash escapes the next character.
int skipQuoted(QStringView s, int open, QChar quote, bool backslash)
{
    const int n = s.size();
    int i = open + 1;
    // Example: for 'it''s' the doubled quote is stepped over as one character, and the index
    // returned is the one just past the last quote.
    while (i < n) {
        const QChar c = s[i];
        if (backslash && c == u'\\') {
            // The escaped character is skipped even when it is the quote. At the very end i may
            // pass n; the loop then stops and n is returned.
            i += 2;
            continue;
        }
        if (c == quote) {
            if (i + 1 < n && s[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return n; // unterminated: the rest of the text belongs to the literal
}

} // namespace

// Every character of the input falls in exactly one token, in order, so joining the tokens' text
// gives back the input. Each token also records how many brackets were open at its start, and the
// index of its partner bracket, or -1.
QVector<Token> tokenize(QStringView s)
{
    QVector<Token> out;
    // About one token per three characters is reserved; the vector grows beyond that when needed.
    out.reserve(s.size() / 3 + 4);
    // Indexes of the "(" tokens not yet closed, innermost last.
    QVarLengthArray<int, 32> open;
    const int n = s.size();
    int i = 0;
    // push builds the token from start up to the current i, so each branch first moves i past the
    // token and only then calls it.
    auto push = [&](TokenType type, int start) {
        out.append(Token{type, start, i - start, int(open.size()), -1});
    };
    while (i < n) {
        const int start = i;
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (isSpace(c)) {
            while (i < n && isSpace(s[i]))
                ++i;
            push(TokenType::Space, start);
        } else if (c == u'-' && next == u'-') {
            while (i < n && s[i] != u'\n' && s[i] != u'\r')
                ++i;
            push(TokenType::Comment, start);
        } else if (c == u'/' && next == u'*') {
            const int close = s.indexOf(u"*/", i + 2);
            i = close < 0 ? n : close + 2;
            push(TokenType::Comment, start);
        } else if (c == u'\'') {
            i = skipQuoted(s, i, u'\'', false);
            push(TokenType::String, start);
        } else if ((c == u'E' || c == u'e') && next == u'\'' && (i == 0 || !isWordChar(s[i - 1]))) {
            i = skipQuoted(s, i + 1, u'\'', true);
            push(TokenType::String, start);
        } else if (c == u'"' || c == u'`') {
            i = skipQuoted(s, i, c, false);
            push(TokenType::QuotedIdent, start);
        } else if (c == u'[') {
            const int close = s.indexOf(u']', i + 1);
            i = close < 0 ? n : close + 1;
            push(TokenType::QuotedIdent, start);
        } else if (c == u'$' && isDigit(next)) {
            ++i;
            while (i < n && isDigit(s[i]))
                ++i;
            push(TokenType::Param, start);
        } else if (c == u'$') {
            // $tag$ ... $tag$ (PostgreSQL function bodies)
            int j = i + 1;
            while (j < n && (s[j] == u'_' || s[j].isLetterOrNumber()))
                ++j;
            // $tag$ opens a body that only the same tag closes; with an empty tag this is $$. The
            // whole body, tags included, becomes one String token, so nothing inside it is
            // rewritten. Without a second "$", the "$" is a lone operator.
            if (j < n && s[j] == u'$') {
                const QStringView tag = s.mid(i, j - i + 1);
                const int close = s.indexOf(tag, j + 1);
                i = close < 0 ? n : close + tag.size();
                push(TokenType::String, start);
            } else {
                ++i;
                push(TokenType::Operator, start);
            }
        } else if ((c == u':' || c == u'@') && isWordStart(next)) {
            ++i;
            while (i < n && isWordChar(s[i]))
                ++i;
            push(TokenType::Param, start);
        } else if (c == u'?') {
            ++i;
            push(TokenType::Param, start);
        } else if (c == u'#' && isDigit(next)) {
            ++i;
            while (i < n && isDigit(s[i]))
                ++i;
            push(TokenType::CharCode, start);
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(s[i]))
                ++i;
            push(TokenType::Word, start);
        } else if (isDigit(c) || (c == u'.' && isDigit(next))) {
            while (i < n && isDigit(s[i]))
                ++i;
            // A "." is taken into a number only when no second "." follows: "1..2" reads as 1, the
            // operator ".", then .2.
            if (i < n && s[i] == u'.' && !(i + 1 < n && s[i + 1] == u'.')) {
                ++i;
                while (i < n && isDigit(s[i]))
                    ++i;
            }
            // An exponent is taken only when digits follow the e, after an optional sign. 1e5 and
            // 2E-3 are each one number; in "1e" the e is left to start a word.
            if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                int j = i + 1;
                if (j < n && (s[j] == u'+' || s[j] == u'-'))
                    ++j;
                if (j < n && isDigit(s[j])) {
                    i = j;
                    while (i < n && isDigit(s[i]))
                        ++i;
                }
            }
            push(TokenType::Number, start);
        } else if (c == u'(') {
            ++i;
            push(TokenType::OpenParen, start);
            // The "(" is pushed first, so its index is the last one in out; it stays in open until
            // its ")" arrives.
            open.append(out.size() - 1);
        } else if (c == u')') {
            ++i;
            // A matched ")" and its "(" point at each other through match. An unmatched ")" keeps
            // -1, and so does any "(" still open when the text ends.
            if (!open.isEmpty()) {
                const int o = open.back();
                open.removeLast();
                push(TokenType::CloseParen, start);
                out[o].match = out.size() - 1;
                out.last().match = o;
            } else {
                push(TokenType::CloseParen, start);
            }
        } else if (c == u',') {
            ++i;
            push(TokenType::Comma, start);
        } else if (c == u';') {
            ++i;
            push(TokenType::Semicolon, start);
        } else {
            // Two-character operators are taken whole, so "<=" is one token and isOperator can
            // compare it as a unit. Any other character is a one-character operator.
            static constexpr char16_t pairs[][2] = {{u'<', u'>'}, {u'<', u'='}, {u'>', u'='}, {u'!', u'='},
                                                    {u'|', u'|'}, {u'=', u'='}, {u':', u':'}};
            i += 1;
            for (const auto &p : pairs)
                if (c == QChar(p[0]) && next == QChar(p[1])) {
                    i += 1;
                    break;
                }
            push(TokenType::Operator, start);
        }
    }
    return out;
}

namespace {
// Keywords are ASCII; a plain loop is much cheaper than a Unicode-aware comparison.
bool equalsAsciiKeyword(QStringView text, QLatin1StringView word)
{
    if (text.size() != word.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char16_t w = char16_t(uchar(word[i].toLatin1()));
        // A character matches when it is equal, or when it is ASCII and equals the keyword's
        // letter ignoring case. Folding applies only when the keyword character is a letter, which
        // keeps apart pairs such as '_' and DEL that agree after "| 0x20".
        if (c != w && !(c < 128 && (c | 0x20) == (w | 0x20) && (w | 0x20) >= u'a' && (w | 0x20) <= u'z'))
            return false;
    }
    return true;
}
} // namespace

bool isWord(QStringView sql, const Token &t, QLatin1StringView word)
{
    // Only Word tokens match, so a keyword written inside double quotes stays a name.
    return t.type == TokenType::Word && t.len == word.size() && equalsAsciiKeyword(sql.mid(t.pos, t.len), word);
}

bool isOperator(QStringView sql, const Token &t, QLatin1StringView op)
{
    // Operators compare exactly: "<>" and "!=" are different texts.
    return t.type == TokenType::Operator && sql.mid(t.pos, t.len) == op;
}

} // namespace SqlLex

namespace {

using namespace SqlLex;

// Must equal the case-insensitive collation that the schema creates, because ORDER BY ... NOCASE
// is rewritten to COLLATE with this name.
const QLatin1StringView kCollation = QLatin1String("ambrovex_ci");

// Words that end an operand rather than being one.
bool isStopWord(QStringView w)
{
    static const QLatin1StringView words[] = {
        QLatin1String("SELECT"), QLatin1String("FROM"),   QLatin1String("WHERE"),     QLatin1String("AND"),      QLatin1String("OR"),      QLatin1String("NOT"),     QLatin1String("AS"),
        QLatin1String("ON"),     QLatin1String("JOIN"),   QLatin1String("INNER"),     QLatin1String("LEFT"),     QLatin1String("RIGHT"),   QLatin1String("FULL"),    QLatin1String("OUTER"),
        QLatin1String("CROSS"),  QLatin1String("GROUP"),  QLatin1String("ORDER"),     QLatin1String("BY"),       QLatin1String("HAVING"),  QLatin1String("UNION"),   QLatin1String("INTERSECT"),
        QLatin1String("EXCEPT"), QLatin1String("ALL"),    QLatin1String("DISTINCT"),  QLatin1String("INTO"),     QLatin1String("VALUES"),  QLatin1String("SET"),     QLatin1String("UPDATE"),
        QLatin1String("INSERT"), QLatin1String("DELETE"), QLatin1String("IS"),        QLatin1String("IN"),       QLatin1String("LIKE"),    QLatin1String("ILIKE"),   QLatin1String("GLOB"),
        QLatin1String("BETWEEN"), QLatin1String("THEN"),  QLatin1String("ELSE"),      QLatin1String("WHEN"),     QLatin1String("END"),     QLatin1String("ASC"),     QLatin1String("DESC"),
        QLatin1String("NOCASE"), QLatin1String("LIMIT"),  QLatin1String("OFFSET"),    QLatin1String("EXISTS"),   QLatin1String("ESCAPE"),  QLatin1String("COLLATE"), QLatin1String("USING"),
        QLatin1String("WITH"),   QLatin1String("TOP"),    QLatin1String("RETURNING"), QLatin1String("WINDOW"),   QLatin1String("OVER"),    QLatin1String("CREATE"),  QLatin1String("TABLE"),
        QLatin1String("DROP"),   QLatin1String("ALTER"),  QLatin1String("INDEX"),     QLatin1String("NATURAL"),  QLatin1String("ASCENDING"), QLatin1String("DESCENDING"),
    };
    // Every listed word has 2 to 10 letters, so a word of any other length skips the scan.
    if (w.size() < 2 || w.size() > 10)
        return false;
    for (const auto &word : words)
        if (equalsAsciiKeyword(w, word))
            return true;
    return false;
}

// HAVING ends only a GROUP BY list. Every other listed word ends either kind of list at its own
// level.
bool isClauseEnd(QStringView w, bool group)
{
    static const QLatin1StringView common[] = {QLatin1String("LIMIT"), QLatin1String("OFFSET"), QLatin1String("UNION"), QLatin1String("INTERSECT"), QLatin1String("EXCEPT"),
                                               QLatin1String("WINDOW"), QLatin1String("FOR"), QLatin1String("FETCH"), QLatin1String("TOP"), QLatin1String("ORDER")};
    for (const auto &word : common)
        if (equalsAsciiKeyword(w, word))
            return true;
    return group && equalsAsciiKeyword(w, QLatin1String("HAVING"));
}

// A "\MEMORY\Name" identifier: the original engine's in-memory tables, which are
// session-private temporary tables here. Returns the bare name, or empty.
QStringView memoryTableName(QStringView quoted)
{
    static const QLatin1StringView prefix = QLatin1String("\"\\MEMORY\\");
    // There must be at least one name character between the prefix, which includes the opening
    // quote, and the closing quote.
    if (quoted.size() <= prefix.size() + 1 || !quoted.startsWith(prefix, Qt::CaseInsensitive) || !quoted.endsWith(u'"'))
        return {};
    const QStringView name = quoted.mid(prefix.size(), quoted.size() - prefix.size() - 1);
    // The name must be an ASCII identifier so it can be written without quotes: "\MEMORY\Tmp1"
    // gives Tmp1, "\MEMORY\1x" gives nothing. The result is a view into quoted.
    if (!(name[0] == u'_' || (name[0].isLetter() && name[0].unicode() < 128)))
        return {};
    for (QChar c : name)
        if (!(c == u'_' || (c.isLetterOrNumber() && c.unicode() < 128)))
            return {};
    return name;
}

// A half-open span [b, e) of token indexes, not of text positions.
struct Range {
    int b;
    int e;
};

// Holds views of the text and the tokens, so both must outlive it. atomEnd and chainAt measure
// operands; render writes each range and copies with raw whatever it does not rewrite, which keeps
// blanks and comments as they were.
class Translator {
public:
    Translator(QStringView sql, const QVector<Token> &tokens, SqlEngineKind kind)
        : s(sql), t(tokens), sqlite(kind == SqlEngineKind::Sqlite), stopCache(size_t(tokens.size()), -1)
    {
    }

    QString run()
    {
        QString out;
        out.reserve(s.size() + 64);
        render(out, 0, t.size());
        return out;
    }

private:
    QStringView s;
    const QVector<Token> &t;
    bool sqlite;
    mutable std::vector<signed char> stopCache; // operands are looked at more than once

    bool stop(int i) const
    {
        // -1 means not yet tested. Each token's stop-word test then runs at most once, and later
        // calls read the stored 0 or 1.
        if (stopCache[size_t(i)] < 0)
            stopCache[size_t(i)] = isStopWord(tx(i)) ? 1 : 0;
        return stopCache[size_t(i)] == 1;
    }

    QStringView tx(int i) const { return text(s, t[i]); }
    bool word(int i, QLatin1StringView w) const { return isWord(s, t[i], w); }
    bool op(int i, QLatin1StringView o) const { return isOperator(s, t[i], o); }

    // First non-blank token at or after i, or e when there is none.
    int sig(int i, int e) const
    {
        while (i < e && isBlank(t[i]))
            ++i;
        return i;
    }
    // Last non-blank token before i, or a value below b when there is none; callers compare the
    // result with b.
    int prevSig(int i, int b) const
    {
        --i;
        while (i >= b && isBlank(t[i]))
            --i;
        return i;
    }
    // Drops blank tokens at both ends; for an all-blank range, b == e comes back.
    Range trimmed(int b, int e) const
    {
        b = sig(b, e);
        while (e > b && isBlank(t[e - 1]))
            --e;
        return {b, e};
    }
    // Copies the text from the first token's start to the last token's end, so blanks and comments
    // in between keep their exact spelling.
    void raw(QString &out, int b, int e) const
    {
        if (b < e)
            out += s.mid(t[b].pos, t[e - 1].pos + t[e - 1].len - t[b].pos);
    }
    QString rendered(int b, int e)
    {
        QString r;
        const Range r0 = trimmed(b, e);
        render(r, r0.b, r0.e);
        return r;
    }

    // Splits [b, e) at the commas of its own level.
    QVector<Range> splitAtCommas(int b, int e) const
    {
        // Brackets are jumped over whole through match, so "f(a, b), c" splits into "f(a, b)" and
        // "c". An empty range gives one empty part, and a trailing comma gives an empty last part.
        QVector<Range> parts;
        int start = b;
        for (int i = b; i < e; ++i) {
            // match > i holds only for a matched "(", so an unmatched bracket is stepped over like
            // any other token.
            if (t[i].type == TokenType::OpenParen && t[i].match > i) {
                i = t[i].match;
                continue;
            }
            if (t[i].type == TokenType::Comma) {
                parts.append({start, i});
                start = i + 1;
            }
        }
        parts.append({start, e});
        return parts;
    }

    int findWordAtLevel(int b, int e, QLatin1StringView w) const
    {
        for (int i = b; i < e; ++i) {
            if (t[i].type == TokenType::OpenParen && t[i].match > i) {
                i = t[i].match;
                continue;
            }
            if (word(i, w))
                return i;
        }
        return -1;
    }

    // ---- operands ----------------------------------------------------------------

    int qualifiedEnd(int i, int e) const
    {
        // Extends a name over ".name" steps, so p.Lastname, s.t.c and p.* are each one operand. No
        // blank may stand around the dot, because the tokens must be next to each other.
        int j = i + 1;
        while (j + 1 < e && op(j, QLatin1String("."))
               && (t[j + 1].type == TokenType::Word || t[j + 1].type == TokenType::QuotedIdent
                   || op(j + 1, QLatin1String("*"))))
            j += 2;
        return j;
    }

    int caseEnd(int i, int e) const
    {
        // Counts CASE and END at this level, so a nested CASE closes at its own END. Returns -1
        // when the END does not arrive before e.
        int nesting = 0;
        for (int j = i; j < e; ++j) {
            if (t[j].type == TokenType::OpenParen && t[j].match > j) {
                j = t[j].match;
                continue;
            }
            if (word(j, QLatin1String("CASE")))
                ++nesting;
            else if (word(j, QLatin1String("END")) && --nesting == 0)
                return j + 1;
        }
        return -1;
    }

    // End of the operand starting at token i, or -1 when i does not start one.
    int atomEnd(int i, int e) const
    {
        switch (t[i].type) {
        case TokenType::String:
        case TokenType::Number:
        case TokenType::Param:
        case TokenType::CharCode:
            return i + 1;
        case TokenType::QuotedIdent:
            return qualifiedEnd(i, e);
        case TokenType::OpenParen:
            // A bracket is one operand only when its partner lies inside the range.
            return t[i].match > i && t[i].match < e ? t[i].match + 1 : -1;
        case TokenType::Word: {
            if (word(i, QLatin1String("CASE")))
                return caseEnd(i, e);
            // A stop word such as AND or FROM ends operands rather than being one.
            if (stop(i))
                return -1;
            const int j = sig(i + 1, e);
            // A word followed by "(" is a call, and blanks may come between: COUNT (*) runs to the
            // matching ")".
            if (j < e && t[j].type == TokenType::OpenParen)
                return t[j].match > j && t[j].match < e ? t[j].match + 1 : -1;
            // The string must touch the word with no blank between, as in X'...'.
            if (j < e && t[j].type == TokenType::String && j == i + 1)
                return j + 1; // typed literal: DATE '...', X'...'
            return qualifiedEnd(i, e);
        }
        default:
            return -1;
        }
    }

    bool isFunctionCall(int i, int end, int &paren) const
    {
        if (t[i].type != TokenType::Word)
            return false;
        paren = sig(i + 1, end);
        // On true, paren holds the index of the call's "(".
        return paren < end && t[paren].type == TokenType::OpenParen && t[paren].match > paren;
    }

    // Whether the operand [i, end) certainly yields text, which makes "+" a join.
    bool stringish(int i, int end) const
    {
        // False means "not known to be text", not "numeric". A bare column never counts, so "a +
        // b" between two columns stays addition.
        switch (t[i].type) {
        case TokenType::String:
        case TokenType::CharCode:
            return true;
        case TokenType::OpenParen:
            // A bracketed operand is text when an operand of the "+" chain that starts inside it
            // is text.
            return rangeStringish(i + 1, t[i].match);
        case TokenType::Word:
            break;
        default:
            return false;
        }
        // A CASE is text when any THEN or ELSE at its level starts with a text operand; the WHEN
        // conditions are not looked at.
        if (word(i, QLatin1String("CASE"))) {
            for (int j = i + 1; j < end; ++j) {
                if (t[j].type == TokenType::OpenParen && t[j].match > j) {
                    j = t[j].match;
                    continue;
                }
                if (word(j, QLatin1String("THEN")) || word(j, QLatin1String("ELSE"))) {
                    const int k = sig(j + 1, end);
                    const int a = k < end ? atomEnd(k, end) : -1;
                    if (a > 0 && stringish(k, a))
                        return true;
                }
            }
            return false;
        }
        int paren;
        if (!isFunctionCall(i, end, paren))
            return false;
        const QStringView name = tx(i);
        static const QLatin1StringView textFunctions[] = {QLatin1String("UPPER"),   QLatin1String("LOWER"),  QLatin1String("TRIM"),    QLatin1String("LTRIM"),
                                                          QLatin1String("RTRIM"),   QLatin1String("SUBSTRING"), QLatin1String("SUBSTR"), QLatin1String("REPLACE"),
                                                          QLatin1String("CONCAT"),  QLatin1String("CHR"),    QLatin1String("CHAR")};
        for (const auto &f : textFunctions)
            if (name.compare(f, Qt::CaseInsensitive) == 0)
                return true;
        const QVector<Range> args = splitAtCommas(paren + 1, t[paren].match);
        auto argStringish = [&](int index) {
            if (index >= args.size())
                return false;
            const Range r = trimmed(args[index].b, args[index].e);
            return r.b < r.e && rangeStringish(r.b, r.e);
        };
        // The arguments at positions 1 and 2 are the ones that can become the result of IF, IIF or
        // IFNULL, so only they decide.
        if (name.compare(QLatin1String("IF"), Qt::CaseInsensitive) == 0 || name.compare(QLatin1String("IIF"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("IFNULL"), Qt::CaseInsensitive) == 0)
            return argStringish(1) || argStringish(2);
        if (name.compare(QLatin1String("COALESCE"), Qt::CaseInsensitive) == 0) {
            for (int a = 0; a < args.size(); ++a)
                if (argStringish(a))
                    return true;
            return false;
        }
        // Text when the type after the last AS at the call's level starts with CHAR, VARCHAR or
        // TEXT; VARCHAR(20) matches by its first word.
        if (name.compare(QLatin1String("CAST"), Qt::CaseInsensitive) == 0) {
            const int as = lastWordAtLevel(paren + 1, t[paren].match, QLatin1String("AS"));
            const int type = as < 0 ? -1 : sig(as + 1, t[paren].match);
            return type >= 0 && type < t[paren].match
                && (word(type, QLatin1String("CHAR")) || word(type, QLatin1String("VARCHAR")) || word(type, QLatin1String("TEXT")));
        }
        return false;
    }

    // The last match rather than the first: in CAST the type follows the final AS at the call's
    // own level.
    int lastWordAtLevel(int b, int e, QLatin1StringView w) const
    {
        int found = -1;
        for (int i = b; i < e; ++i) {
            if (t[i].type == TokenType::OpenParen && t[i].match > i) {
                i = t[i].match;
                continue;
            }
            if (word(i, w))
                found = i;
        }
        return found;
    }

    // The operands of a "+" chain starting at token i (one element when there is no chain).
    QVector<Range> chainAt(int i, int e) const
    {
        // "a + b + c" yields three ranges. The chain stops at the first "+" not followed by an
        // operand, so "a + SELECT" yields only a. Returns empty when i starts no operand.
        QVector<Range> atoms;
        int a = atomEnd(i, e);
        if (a < 0)
            return atoms;
        atoms.append({i, a});
        for (;;) {
            // Blanks may stand around "+", unlike around ".".
            const int plus = sig(a, e);
            if (plus >= e || !op(plus, QLatin1String("+")))
                break;
            const int next = sig(plus + 1, e);
            const int nextEnd = next < e ? atomEnd(next, e) : -1;
            if (nextEnd < 0)
                break;
            atoms.append({next, nextEnd});
            a = nextEnd;
        }
        return atoms;
    }

    bool rangeStringish(int b, int e) const
    {
        // Only the "+" chain at the start of the range is looked at; anything after it is ignored.
        const int i = sig(b, e);
        if (i >= e)
            return false;
        for (const Range &r : chainAt(i, e))
            if (stringish(r.b, r.e))
                return true;
        return false;
    }

    // An arithmetic operator next to a chain keeps its "+" as addition: in "2 * a + 'x'" the chain
    // a + 'x' has "*" before it and is not joined.
    bool isArithmetic(int i) const
    {
        return op(i, QLatin1String("-")) || op(i, QLatin1String("*")) || op(i, QLatin1String("/")) || op(i, QLatin1String("%"));
    }

    // ---- rendering ------------------------------------------------------------------

    void renderCharCode(QString &out, int i) const
    {
        // The "#" is dropped and the digits become the argument: #65 gives char(65) on SQLite and
        // chr(65) on PostgreSQL.
        out += sqlite ? QStringLiteral("char(") : QStringLiteral("chr(");
        out += tx(i).mid(1);
        out += u')';
    }

    // "a + 'b' + c" in the original joins text and treats NULL as empty.
    void renderJoin(QString &out, const QVector<Range> &atoms)
    {
        // PostgreSQL gets the whole chain as concat(a, b, ...), which skips NULL arguments. On
        // SQLite the operands are joined with "||", and each operand that is not a literal is
        // wrapped in COALESCE(x, ''), since one NULL would make the whole "||" result NULL.
        // Example on SQLite: Lastname + ', ' + #65 gives COALESCE(Lastname, '') || ', ' ||
        // char(65).
        if (!sqlite)
            out += QStringLiteral("concat(");
        for (int k = 0; k < atoms.size(); ++k) {
            if (k > 0)
                out += sqlite ? QStringLiteral(" || ") : QStringLiteral(", ");
            const Range r = atoms[k];
            const TokenType type = t[r.b].type;
            if (type == TokenType::CharCode) {
                renderCharCode(out, r.b);
            } else if (type == TokenType::String || type == TokenType::Number || !sqlite) {
                renderAtom(out, r.b, r.e);
            } else {
                out += QStringLiteral("COALESCE(");
                renderAtom(out, r.b, r.e);
                out += QStringLiteral(", '')");
            }
        }
        if (!sqlite)
            out += u')';
    }

    void renderAtom(QString &out, int i, int end)
    {
        const Token &k = t[i];
        switch (k.type) {
        case TokenType::OpenParen:
            out += u'(';
            // The inside of a bracket is rendered as its own level, with its own statement state.
            render(out, i + 1, k.match);
            out += u')';
            return;
        case TokenType::CharCode:
            renderCharCode(out, i);
            return;
        case TokenType::QuotedIdent:
        case TokenType::Word:
            break;
        default:
            raw(out, i, end);
            return;
        }
        // CASE and END are copied and the body between them is rendered, so rewrites also apply
        // inside the branches.
        if (word(i, QLatin1String("CASE"))) {
            raw(out, i, i + 1);
            render(out, i + 1, end - 1);
            raw(out, end - 1, end);
            return;
        }
        int paren;
        // A call is rewritten as a call only when it spans the whole operand; otherwise its parts
        // are copied below.
        if (isFunctionCall(i, end, paren) && t[paren].match + 1 == end) {
            renderCall(out, i, paren);
            return;
        }
        // A name, possibly qualified; in-memory table names become temporary tables.
        for (int j = i; j < end; ++j) {
            const QStringView mem = t[j].type == TokenType::QuotedIdent ? memoryTableName(tx(j)) : QStringView();
            if (mem.isEmpty()) {
                raw(out, j, j + 1);
            } else if (j + 1 < end && op(j + 1, QLatin1String("."))) {
                out += mem;
            } else {
                out += sqlite ? QStringLiteral("temp.") : QStringLiteral("pg_temp.");
                out += mem;
            }
        }
    }

    void renderCall(QString &out, int name, int paren)
    {
        const int close = t[paren].match;
        const QStringView fn = tx(name);
        // Each special form returns false when its arguments do not fit, and the call then falls
        // through to being copied with only its arguments rendered.
        if (fn.compare(QLatin1String("IF"), Qt::CaseInsensitive) == 0 && renderIf(out, paren))
            return;
        if (fn.compare(QLatin1String("IFNULL"), Qt::CaseInsensitive) == 0 && renderIfNull(out, paren))
            return;
        if (fn.compare(QLatin1String("CAST"), Qt::CaseInsensitive) == 0 && renderCast(out, name, paren))
            return;
        if (sqlite && fn.compare(QLatin1String("TRIM"), Qt::CaseInsensitive) == 0 && renderTrim(out, paren))
            return;
        if (sqlite && fn.compare(QLatin1String("EXTRACT"), Qt::CaseInsensitive) == 0 && renderExtract(out, paren))
            return;
        raw(out, name, paren + 1);
        render(out, paren + 1, close);
        raw(out, close, close + 1);
    }

    bool renderIf(QString &out, int paren)
    {
        const QVector<Range> args = splitAtCommas(paren + 1, t[paren].match);
        // IF(c, a, b) becomes CASE WHEN c THEN a ELSE b END; any other argument count is left as
        // written.
        if (args.size() != 3)
            return false;
        out += QStringLiteral("CASE WHEN ") + rendered(args[0].b, args[0].e) + QStringLiteral(" THEN ") + rendered(args[1].b, args[1].e)
            + QStringLiteral(" ELSE ") + rendered(args[2].b, args[2].e) + QStringLiteral(" END");
        return true;
    }

    // The original's IFNULL(x, ifNull, otherwise); the two-argument form is COALESCE.
    bool renderIfNull(QString &out, int paren)
    {
        const QVector<Range> args = splitAtCommas(paren + 1, t[paren].match);
        // With two arguments, SQLite keeps the call because it has IFNULL itself; PostgreSQL gets
        // COALESCE.
        if (args.size() == 2) {
            if (sqlite)
                return false;
            out += QStringLiteral("COALESCE(") + rendered(args[0].b, args[0].e) + QStringLiteral(", ") + rendered(args[1].b, args[1].e)
                + u')';
            return true;
        }
        if (args.size() != 3)
            return false;
        const Range test = trimmed(args[0].b, args[0].e);
        QString x = rendered(test.b, test.e);
        // A test made of more than one operand is put in brackets, so it keeps its grouping when
        // IS NULL follows it.
        if (test.b >= test.e || atomEnd(test.b, test.e) != test.e)
            x = u'(' + x + u')';
        out += QStringLiteral("CASE WHEN ") + x + QStringLiteral(" IS NULL THEN ") + rendered(args[1].b, args[1].e) + QStringLiteral(" ELSE ")
            + rendered(args[2].b, args[2].e) + QStringLiteral(" END");
        return true;
    }

    bool renderCast(QString &out, int name, int paren)
    {
        const int close = t[paren].match;
        const int as = lastWordAtLevel(paren + 1, close, QLatin1String("AS"));
        // With no AS, type is close and the cast is left as written.
        const int type = as < 0 ? close : sig(as + 1, close);
        if (type >= close || t[type].type != TokenType::Word)
            return false;
        // Only when the type word stands alone before ")": DATE becomes date(x), TIME time(x), and
        // TIMESTAMP or DATETIME datetime(x).
        if (sqlite) {
            static const std::pair<QLatin1StringView, QLatin1StringView> timeKinds[] = {
                {QLatin1String("DATE"), QLatin1String("date")}, {QLatin1String("TIME"), QLatin1String("time")}, {QLatin1String("TIMESTAMP"), QLatin1String("datetime")},
                {QLatin1String("DATETIME"), QLatin1String("datetime")}};
            // SQLite would give a time stamp numeric affinity (2005 for '2005-03-07');
            // its date functions keep the ISO text form the columns hold.
            for (const auto &[kind, function] : timeKinds)
                if (word(type, kind) && sig(type + 1, close) == close) {
                    out += function + u'(' + rendered(paren + 1, as) + u')';
                    return true;
                }
        }
        QString replacement;
        // LARGEINT becomes each engine's 64-bit integer type. MONEY changes only on PostgreSQL, to
        // the NUMERIC(19,4) that the schema declares for money columns there. Any other type
        // leaves the cast as written.
        if (word(type, QLatin1String("LARGEINT")))
            replacement = sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
        else if (!sqlite && word(type, QLatin1String("MONEY")))
            replacement = QStringLiteral("NUMERIC(19,4)");
        else
            return false;
        // Only the type word is replaced. AS, the blanks and anything after the type, such as a
        // length in brackets, are copied in place.
        raw(out, name, paren + 1);
        render(out, paren + 1, as);
        raw(out, as, type);
        out += replacement;
        raw(out, type + 1, close + 1);
        return true;
    }

    // TRIM(BOTH|LEADING|TRAILING [chars] FROM x), which SQLite lacks.
    bool renderTrim(QString &out, int paren)
    {
        const int close = t[paren].match;
        const int from = findWordAtLevel(paren + 1, close, QLatin1String("FROM"));
        // Without FROM it is a plain TRIM(x) or TRIM(x, chars), which SQLite has, so it is left
        // alone.
        if (from < 0)
            return false;
        int first = sig(paren + 1, close);
        QString function = QStringLiteral("TRIM");
        // BOTH, LEADING and TRAILING choose TRIM, LTRIM and RTRIM, and the keyword is skipped;
        // trimmed below drops the blank after it.
        if (word(first, QLatin1String("BOTH"))) {
            ++first;
        } else if (word(first, QLatin1String("LEADING"))) {
            function = QStringLiteral("LTRIM");
            ++first;
        } else if (word(first, QLatin1String("TRAILING"))) {
            function = QStringLiteral("RTRIM");
            ++first;
        }
        const Range chars = trimmed(first, from);
        out += function + u'(' + rendered(from + 1, close);
        // The characters are passed only when given and not just ' ', since a single-argument trim
        // removes spaces. TRIM(LEADING 'x' FROM a) gives LTRIM(a, 'x'), and TRIM(BOTH FROM a)
        // gives TRIM(a).
        if (chars.b < chars.e && !(chars.e == chars.b + 1 && tx(chars.b) == u"' '"))
            out += QStringLiteral(", ") + rendered(chars.b, chars.e);
        out += u')';
        return true;
    }

    bool renderExtract(QString &out, int paren)
    {
        const int close = t[paren].match;
        const int field = sig(paren + 1, close);
        const int from = field < close ? sig(field + 1, close) : close;
        // The field must be followed directly by FROM, blanks aside. An unlisted field leaves the
        // call as written. strftime returns text, so the result is cast to INTEGER: EXTRACT(YEAR
        // FROM d) gives CAST(strftime('%Y', d) AS INTEGER).
        if (from >= close || !word(from, QLatin1String("FROM")))
            return false;
        static const std::pair<QLatin1StringView, QLatin1StringView> fields[] = {
            {QLatin1String("YEAR"), QLatin1String("%Y")},   {QLatin1String("MONTH"), QLatin1String("%m")},  {QLatin1String("DAY"), QLatin1String("%d")}, {QLatin1String("HOUR"), QLatin1String("%H")},
            {QLatin1String("MINUTE"), QLatin1String("%M")}, {QLatin1String("SECOND"), QLatin1String("%S")}, {QLatin1String("DOW"), QLatin1String("%w")}, {QLatin1String("DOY"), QLatin1String("%j")}};
        for (const auto &[name, format] : fields)
            if (word(field, name)) {
                out += QStringLiteral("CAST(strftime('") + format + QStringLiteral("', ") + rendered(from + 1, close) + QStringLiteral(") AS INTEGER)");
                return true;
            }
        return false;
    }

    // ---- ORDER BY / GROUP BY ... NOCASE ----------------------------------------------

    struct SortKey {
        // The key's own tokens, without the direction, NULLS or NOCASE words that followed it.
        Range expr;
        QString direction; // " DESC", " ASC NULLS LAST", ...
        bool nocase = false;
    };

    struct Alias {
        // Unquoted, for comparing with a key; ref keeps any quotes so it can be written back.
        QString name; // as compared with a key
        QString ref;  // as written
        Range expr;
    };

    // Like raw, but returns the text as a string instead of appending it.
    QString source(const Range &r) const
    {
        if (r.b >= r.e)
            return {};
        return s.mid(t[r.b].pos, t[r.e - 1].pos + t[r.e - 1].len - t[r.b].pos).toString();
    }

    // Output columns written "expr AS name" in the first SELECT at this level, up to its FROM.
    // Items of fewer than three tokens, or without AS just before the name, are skipped. A
    // double-quoted alias keeps its quotes in ref but not in name.
    QVector<Alias> selectAliases(int stmtBegin, int stmtEnd) const
    {
        QVector<Alias> aliases;
        const int select = findWordAtLevel(stmtBegin, stmtEnd, QLatin1String("SELECT"));
        if (select < 0)
            return aliases;
        const int from = findWordAtLevel(select + 1, stmtEnd, QLatin1String("FROM"));
        int b = sig(select + 1, stmtEnd);
        if (b < stmtEnd && (word(b, QLatin1String("DISTINCT")) || word(b, QLatin1String("ALL"))))
            ++b;
        for (const Range &item : splitAtCommas(b, from < 0 ? stmtEnd : from)) {
            const Range r = trimmed(item.b, item.e);
            if (r.e - r.b < 3)
                continue;
            const int last = r.e - 1;
            const int as = prevSig(last, r.b);
            if (as <= r.b || !word(as, QLatin1String("AS")))
                continue;
            QString name;
            if (t[last].type == TokenType::Word)
                name = tx(last).toString();
            else if (t[last].type == TokenType::QuotedIdent && tx(last).startsWith(u'"'))
                name = tx(last).mid(1, t[last].len - 2).toString();
            else
                continue;
            // expr is the text before AS, with blanks trimmed.
            aliases.append({name, tx(last).toString(), trimmed(r.b, as)});
        }
        return aliases;
    }

    // ORDER BY 2 names a result column by position; such a key never gets the case-free
    // expression.
    bool isOrdinal(const Range &r) const { return r.e == r.b + 1 && t[r.b].type == TokenType::Number; }

    // A column written plainly (Lastname, p.Lastname) whose name is text in every
    // table that has it: the collation can then apply to it directly, which is what
    // lets a case-free index serve the ordering.
    bool isTextColumnRef(const Range &r) const
    {
        int name = -1;
        // Only "name" or "qualifier.name" with no blanks qualify, and a stop word is never a
        // column.
        if (r.e == r.b + 1)
            name = r.b;
        else if (r.e == r.b + 3 && t[r.b].type == TokenType::Word && op(r.b + 1, QLatin1String(".")))
            name = r.b + 2;
        if (name < 0 || t[name].type != TokenType::Word || stop(name))
            return false;
        return isSchemaTextColumn(tx(name));
    }

    static bool isSchemaTextColumn(QStringView name)
    {
        // Lower-case column name -> text in every table that has it.
        static const QHash<QString, bool> columns = [] {
            QHash<QString, bool> all;
            for (const TableDef &table : schemaTables())
                for (const ColumnDef &c : table.columns) {
                    // A name found in several tables ends true only if it is text in all of them;
                    // one non-text column makes it false.
                    auto it = all.find(c.name.toLower());
                    if (it == all.end())
                        all.insert(c.name.toLower(), c.isText());
                    else
                        *it = *it && c.isText();
                }
            return all;
        }();
        // A name the schema does not know, such as an alias, counts as not text.
        return columns.value(name.toString().toLower(), false);
    }

    // The key ordered without regard to case on PostgreSQL, whatever the key's type:
    // text goes through the collation first, every key then sorts as itself.
    QString pgCaseFreeKey(const QString &key, const QString &direction) const
    {
        // Example: for Lastname with " DESC", the first key is the value cast to text under the
        // collation when its type is text, and NULL otherwise. The second key is "Lastname DESC",
        // which orders non-text values and breaks ties between texts that differ only in case.
        return QStringLiteral("(CASE WHEN pg_typeof(") + key + QStringLiteral(") IN ('text'::regtype, 'character varying'::regtype, "
                                                      "'character'::regtype) THEN (")
            + key + QStringLiteral(")::text END) COLLATE ") + kCollation + direction + QStringLiteral(", ") + key + direction;
    }

    // Returns the index after the clause, having written it.
    int renderCaseFreeClause(QString &out, int keyword, int by, int clauseEnd, bool group, int stmtBegin,
                             int selectOut)
    {
        // keyword is the ORDER or GROUP token and by the BY token; clauseEnd is the first token
        // after the list. selectOut is where the statement's SELECT begins in out, and a wrap
        // needs it.
        QVector<SortKey> keys;
        for (const Range &part : splitAtCommas(by + 1, clauseEnd)) {
            SortKey key;
            Range r = trimmed(part.b, part.e);
            // Trailing NOCASE, direction and NULLS placement, in any order DBISAM allowed.
            QStringList tail;
            // Words are peeled off the key's end in any order: "Lastname DESC NOCASE" and
            // "Lastname NOCASE DESC" both give nocase and " DESC". NULLS FIRST or NULLS LAST is
            // taken as two words.
            for (;;) {
                const int last = r.e - 1;
                if (last < r.b)
                    break;
                if (word(last, QLatin1String("NOCASE"))) {
                    key.nocase = true;
                } else if (word(last, QLatin1String("DESC")) || word(last, QLatin1String("DESCENDING"))) {
                    tail.prepend(QStringLiteral("DESC"));
                } else if (word(last, QLatin1String("ASC")) || word(last, QLatin1String("ASCENDING"))) {
                    tail.prepend(QStringLiteral("ASC"));
                } else if ((word(last, QLatin1String("FIRST")) || word(last, QLatin1String("LAST"))) && prevSig(last, r.b) >= r.b
                           && word(prevSig(last, r.b), QLatin1String("NULLS"))) {
                    tail.prepend(QStringLiteral("NULLS ") + tx(last).toString().toUpper());
                    r.e = prevSig(last, r.b) + 1;
                } else {
                    break;
                }
                r.e = prevSig(r.e - 1, r.b) + 1;
            }
            key.expr = r;
            if (!tail.isEmpty())
                key.direction = u' ' + tail.join(u' ');
            // A key with nothing left once its trailing words are peeled off is not kept.
            if (r.b < r.e)
                keys.append(key);
        }
        // NOCASE at the end applies to the whole list, as in the original; after an
        // inner key it applies to the keys it follows.
        bool innerNocase = false;
        // Example: in "a, b NOCASE" both keys become case-free, while in "a NOCASE, b" only a
        // does.
        for (int k = 0; k + 1 < keys.size(); ++k)
            innerNocase = innerNocase || keys[k].nocase;
        if (!innerNocase && !keys.isEmpty() && keys.last().nocase)
            for (SortKey &k : keys)
                k.nocase = true;

        // Whatever follows the last key, blanks included, is copied back unchanged.
        const int tailStart = trimmed(by + 1, clauseEnd).e;
        // With no keys left, the clause is copied as written.
        if (keys.isEmpty()) {
            raw(out, keyword, clauseEnd);
            return clauseEnd;
        }
        QStringList parts;
        // SQLite takes the collation on any key, so each case-free key simply gains COLLATE. A
        // GROUP BY on PostgreSQL keeps its keys and loses only the NOCASE words.
        if (sqlite || group) {
            for (const SortKey &k : keys) {
                QString p = rendered(k.expr.b, k.expr.e);
                if (k.nocase && sqlite)
                    p += QStringLiteral(" COLLATE ") + kCollation;
                parts.append(p + k.direction);
            }
            raw(out, keyword, by + 1);
            out += u' ' + parts.join(QStringLiteral(", "));
            raw(out, tailStart, clauseEnd);
            return clauseEnd;
        }

        // PostgreSQL ORDER BY: collations apply to text only and expressions cannot
        // name output aliases, DISTINCT columns or UNION results; so either the aliases
        // are replaced by what they stand for, or the query is wrapped and its result
        // columns sorted.
        bool wrap = false;
        // Wrapping is needed for a DISTINCT right after the first SELECT, or for UNION, INTERSECT
        // or EXCEPT at this level before the clause. It is possible only when the SELECT's
        // position in out is known.
        const int select = findWordAtLevel(stmtBegin, keyword, QLatin1String("SELECT"));
        if (select >= 0) {
            const int afterSelect = sig(select + 1, keyword);
            wrap = afterSelect < keyword && word(afterSelect, QLatin1String("DISTINCT"));
        }
        for (int i = stmtBegin; i < keyword && !wrap; ++i) {
            if (t[i].type == TokenType::OpenParen && t[i].match > i) {
                i = t[i].match;
                continue;
            }
            wrap = word(i, QLatin1String("UNION")) || word(i, QLatin1String("INTERSECT")) || word(i, QLatin1String("EXCEPT"));
        }
        wrap = wrap && selectOut >= 0;
        const QVector<Alias> aliases = selectAliases(stmtBegin, keyword);
        for (const SortKey &k : keys) {
            QString key = rendered(k.expr.b, k.expr.e);
            Range keyExpr = k.expr; // what the key stands for, in the statement's own terms
            const bool single = k.expr.e == k.expr.b + 1;
            if (wrap) {
                // Sort the wrapped result by its column names.
                const QString plain = source(k.expr);
                QString mapped;
                for (const Alias &a : aliases)
                    if (source(a.expr).compare(plain, Qt::CaseInsensitive) == 0) {
                        mapped = a.ref;
                        break;
                    }
                if (mapped.isEmpty() && k.expr.e == k.expr.b + 3 && op(k.expr.b + 1, QLatin1String(".")))
                    mapped = tx(k.expr.b + 2).toString();
                if (!mapped.isEmpty())
                    key = mapped;
            } else if (single && t[k.expr.b].type == TokenType::Word) {
                // A bare key naming an unquoted alias is replaced by the alias's expression, so
                // that the collation or pg_typeof works on the expression itself.
                for (const Alias &a : aliases)
                    if (a.name.compare(tx(k.expr.b), Qt::CaseInsensitive) == 0 && a.ref == a.name) {
                        key = rendered(a.expr.b, a.expr.e);
                        keyExpr = a.expr;
                        break;
                    }
            }
            // A plain text column takes the collation directly; other case-free keys get the
            // two-key form; the rest keep key and direction.
            if (k.nocase && !wrap && isTextColumnRef(keyExpr))
                parts.append(key + QStringLiteral(" COLLATE ") + kCollation + k.direction);
            else if (k.nocase && !isOrdinal(k.expr))
                parts.append(pgCaseFreeKey(key, k.direction));
            else
                parts.append(key + k.direction);
        }
        if (wrap) {
            // Trailing blanks are cut so ") AS" follows the query directly. "SELECT * FROM (" goes
            // in at the recorded SELECT, so text before it stays outside, and the ORDER word
            // itself is replaced by the one appended here.
            while (out.endsWith(u' ') || out.endsWith(u'\n') || out.endsWith(u'\r') || out.endsWith(u'\t'))
                out.chop(1);
            out.insert(selectOut, QStringLiteral("SELECT * FROM ("));
            out += QStringLiteral(") AS ambrovex_sorted ORDER BY ");
        } else {
            raw(out, keyword, by + 1);
            out += u' ';
        }
        out += parts.join(QStringLiteral(", "));
        raw(out, tailStart, clauseEnd);
        return clauseEnd;
    }

    // ---- one bracket level ---------------------------------------------------------

    void render(QString &out, int b, int e)
    {
        bool inSet = false;   // "SET a = NULL" assigns; it is no comparison
        int stmtBegin = b;    // first token of the current statement
        int selectOut = -1;   // where its first SELECT was written
        // Brackets are entered through renderAtom, which calls render again for the inside, so
        // each level keeps its own statement state.
        int i = b;
        while (i < e) {
            const Token &k = t[i];
            if (isBlank(k)) {
                raw(out, i, i + 1);
                ++i;
                continue;
            }
            if (k.type == TokenType::Semicolon) {
                raw(out, i, i + 1);
                ++i;
                // A ";" starts a new statement: the SELECT position and the SET state are reset.
                stmtBegin = i;
                selectOut = -1;
                inSet = false;
                continue;
            }
            if (k.type == TokenType::Word) {
                // After SET, "= NULL" is an assignment, and it stays one until WHERE, FROM or
                // RETURNING ends the list.
                if (word(i, QLatin1String("SET"))) {
                    inSet = true;
                } else if (word(i, QLatin1String("WHERE")) || word(i, QLatin1String("FROM")) || word(i, QLatin1String("RETURNING"))) {
                    inSet = false;
                } else if (word(i, QLatin1String("SELECT")) && selectOut < 0) {
                    // Only a statement's first SELECT is recorded; its position in out is where a
                    // wrap or a CREATE TEMP TABLE goes.
                    selectOut = out.size();
                } else if (word(i, QLatin1String("INTO")) && selectOut >= 0) {
                    // SELECT ... INTO "\MEMORY\T" FROM ... makes a temporary table.
                    const int target = sig(i + 1, e);
                    const QStringView mem = target < e && t[target].type == TokenType::QuotedIdent
                                                ? memoryTableName(tx(target))
                                                : QStringView();
                    // SELECT a INTO "\MEMORY\T" FROM x becomes CREATE TEMP TABLE T AS SELECT a
                    // FROM x. The prefix is inserted at the SELECT, INTO and its target are
                    // skipped, and trailing spaces are cut so no double blank is left.
                    if (!mem.isEmpty()) {
                        const QString create = QStringLiteral("CREATE TEMP TABLE ") + mem.toString() + QStringLiteral(" AS ");
                        out.insert(selectOut, create);
                        // selectOut moves past the inserted prefix, so a later wrap goes inside
                        // the CREATE ... AS.
                        selectOut += create.size();
                        while (out.endsWith(u' '))
                            out.chop(1);
                        i = target + 1;
                        continue;
                    }
                } else if (word(i, QLatin1String("ORDER")) || word(i, QLatin1String("GROUP"))) {
                    const int by = sig(i + 1, e);
                    if (by < e && word(by, QLatin1String("BY"))) {
                        const bool group = word(i, QLatin1String("GROUP"));
                        // The list ends at a ";", at a ")" closing the enclosing bracket, or at a
                        // clause-ending word, all at this level. Only a NOCASE inside that span
                        // sends the clause to renderCaseFreeClause; otherwise it is rendered like
                        // any other text.
                        int end = by + 1;
                        bool nocase = false;
                        for (; end < e; ++end) {
                            if (t[end].type == TokenType::OpenParen && t[end].match > end) {
                                end = t[end].match;
                                continue;
                            }
                            if (t[end].type == TokenType::Semicolon || t[end].type == TokenType::CloseParen)
                                break;
                            if (t[end].type == TokenType::Word && isClauseEnd(tx(end), group))
                                break;
                            nocase = nocase || word(end, QLatin1String("NOCASE"));
                        }
                        if (nocase) {
                            i = renderCaseFreeClause(out, i, by, end, group, stmtBegin, selectOut);
                            continue;
                        }
                    }
                }
            }
            // "= NULL" becomes "IS NULL", and "<>" or "!=" NULL becomes "IS NOT NULL". Only the
            // operator is replaced; the NULL word is written on a later pass. A blank is added
            // before IS if missing, and after it when NULL touched the operator: "a=NULL" gives "a
            // IS NULL".
            if ((op(i, QLatin1String("=")) || op(i, QLatin1String("<>")) || op(i, QLatin1String("!="))) && !inSet) {
                const int n = sig(i + 1, e);
                if (n < e && word(n, QLatin1String("NULL"))) {
                    if (!out.isEmpty() && !out.back().isSpace())
                        out += u' ';
                    out += op(i, QLatin1String("=")) ? QStringLiteral("IS") : QStringLiteral("IS NOT");
                    if (n == i + 1)
                        out += u' ';
                    ++i;
                    continue;
                }
            }
            const int a = atomEnd(i, e);
            if (a > 0) {
                const QVector<Range> chain = chainAt(i, e);
                // A "+" chain becomes a text join only when no arithmetic operator touches it and
                // at least one operand is certainly text. Otherwise just the first operand is
                // rendered, and the "+" is copied on a later pass. Firstname + ' ' + Lastname
                // joins; Price + 1 stays addition.
                bool join = chain.size() > 1;
                if (join) {
                    const int before = prevSig(i, b);
                    const int after = sig(chain.last().e, e);
                    join = !(before >= b && isArithmetic(before)) && !(after < e && isArithmetic(after));
                }
                if (join) {
                    join = false;
                    for (const Range &r : chain)
                        join = join || stringish(r.b, r.e);
                }
                if (join) {
                    renderJoin(out, chain);
                    i = chain.last().e;
                } else {
                    renderAtom(out, i, a);
                    i = a;
                }
                continue;
            }
            // Anything else, operators and unmatched brackets included, is copied unchanged.
            raw(out, i, i + 1);
            ++i;
        }
    }
};

// Whether anything in the text needs translating; most statements need nothing.
bool needsTranslation(QStringView s, const QVector<Token> &t, bool sqlite)
{
    // Returns true at the first token that may need rewriting. A "+" counts only together with a
    // string literal somewhere in the text, in either order, even when the two are unrelated.
    bool plus = false;
    bool literal = false;
    for (int i = 0; i < t.size(); ++i) {
        const Token &k = t[i];
        switch (k.type) {
        case TokenType::CharCode:
            return true;
        case TokenType::String:
            literal = true;
            break;
        case TokenType::QuotedIdent:
            if (!memoryTableName(text(s, k)).isEmpty())
                return true;
            break;
        case TokenType::Operator:
            if (isOperator(s, k, QLatin1String("+"))) {
                plus = true;
            } else if (isOperator(s, k, QLatin1String("=")) || isOperator(s, k, QLatin1String("<>")) || isOperator(s, k, QLatin1String("!="))) {
                int j = i + 1;
                while (j < t.size() && isBlank(t[j]))
                    ++j;
                if (j < t.size() && isWord(s, t[j], QLatin1String("NULL")))
                    return true;
            }
            break;
        case TokenType::Word:
            if (isWord(s, k, QLatin1String("NOCASE")) || isWord(s, k, QLatin1String("IF")) || isWord(s, k, QLatin1String("IFNULL"))
                || isWord(s, k, QLatin1String("LARGEINT")))
                return true;
            // TRIM, EXTRACT and CAST need work only on SQLite, and MONEY only on PostgreSQL.
            if (sqlite && (isWord(s, k, QLatin1String("TRIM")) || isWord(s, k, QLatin1String("EXTRACT")) || isWord(s, k, QLatin1String("CAST"))))
                return true;
            if (!sqlite && isWord(s, k, QLatin1String("MONEY")))
                return true;
            break;
        default:
            break;
        }
        if (plus && literal)
            return true;
    }
    return false;
}

} // namespace

QString translateSql(const QString &sql, SqlEngineKind kind)
{
    const QVector<Token> tokens = tokenize(sql);
    const bool sqlite = kind == SqlEngineKind::Sqlite;
    // Statements with nothing to rewrite come back here unchanged.
    if (!needsTranslation(sql, tokens, sqlite))
        return sql;
    QString out = Translator(sql, tokens, kind).run();
    // When the rewrite changed nothing, the input QString itself is returned rather than an equal
    // copy.
    return out == sql ? sql : out;
}
