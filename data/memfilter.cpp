/*
 * Turns a filter text into a tree of Node values once, then tests table rows against it. tokenize
 * splits the text into tokens ending with an End token, and Parser builds the tree by recursive
 * descent: OR binds loosest, then AND, then NOT and single comparisons. Any parse error throws
 * from the constructor through fail. eval walks the tree for one row, reading fields from the
 * table and ordering values with compare; FilteredCopy applies it to every row.
 */
#include "data/memfilter.h"

#include "base/exceptions.h"
#include "data/currency.h"

#include <QDate>
#include <QDateTime>

#include <optional>
#include <vector>

// And and Or use both children, Not only left; Compare keeps its operator in op and its operands
// in left and right; Field carries only name, Constant only value.
struct TMemFilter::Node {
    enum Kind { And, Or, Not, Compare, Field, Constant } kind;
    QString op;      // comparison operator
    QString name;    // field name
    QVariant value;  // constant
    std::unique_ptr<Node> left, right;
};

namespace {

[[noreturn]] void fail(const QString &why)
{
    throw EAmbrovexError(QStringLiteral("TMemFilter"), QStringLiteral("Create"), why);
}

struct Token {
    enum Kind { Name, Number, Text, Op, Open, Close, End } kind;
    QString text;
};

std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> out;
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('(')) {
            out.push_back({Token::Open, QStringLiteral("(")});
            ++i;
        } else if (c == QLatin1Char(')')) {
            out.push_back({Token::Close, QStringLiteral(")")});
            ++i;
        } else if (c == QLatin1Char('\'')) {
            // A doubled quote stands for one, so 'O''Neil' gives O'Neil; reaching the end before
            // the closing quote fails.
            QString text;
            ++i;
            for (;;) {
                if (i >= n)
                    fail(QStringLiteral("unterminated text in ") + s);
                if (s[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i++];
            }
            out.push_back({Token::Text, text});
        } else if (c.isDigit() || (c == QLatin1Char('-') && i + 1 < n && s[i + 1].isDigit())) {
            // A minus starts a number only before a digit. Digits and any number of dots are
            // taken, so 1.2.3 is one token that fails only when parseOperand converts it.
            int j = i + 1;
            while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.')))
                ++j;
            out.push_back({Token::Number, s.mid(i, j - i)});
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_') || s[j] == QLatin1Char('.')))
                ++j;
            out.push_back({Token::Name, s.mid(i, j - i)});
            i = j;
        } else if (c == QLatin1Char('=')) {
            out.push_back({Token::Op, QStringLiteral("=")});
            ++i;
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
            // The two-character operators are <=, >= and <>; the ++i inside takes the second
            // character. Anything else, such as !, fails below.
            QString op(c);
            if (i + 1 < n && (s[i + 1] == QLatin1Char('=') || (c == QLatin1Char('<') && s[i + 1] == QLatin1Char('>'))))
                op += s[++i];
            out.push_back({Token::Op, op});
            ++i;
        } else {
            fail(QStringLiteral("unexpected \"%1\" in %2").arg(c).arg(s));
        }
    }
    out.push_back({Token::End, {}});
    return out;
}

using NodePtr = std::unique_ptr<TMemFilter::Node>;

class Parser {
public:
    Parser(const QString &text) : m_text(text), m_tokens(tokenize(text)) {}

    // Every token must be used: A=1=2 parses A=1, stops at the second = and fails here.
    NodePtr parse()
    {
        NodePtr n = parseOr();
        if (peek().kind != Token::End)
            fail(QStringLiteral("unexpected \"%1\" in %2").arg(peek().text, m_text));
        return n;
    }

private:
    const Token &peek() const { return m_tokens[m_pos]; }
    bool keyword(const char *word) const
    {
        return peek().kind == Token::Name && peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    static NodePtr binary(TMemFilter::Node::Kind kind, NodePtr l, NodePtr r)
    {
        auto n = std::make_unique<TMemFilter::Node>();
        n->kind = kind;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }

    // Precedence comes from the call chain: A=1 OR B=2 AND C=3 parses as A=1 OR (B=2 AND C=3), and
    // the loop folds to the left.
    NodePtr parseOr()
    {
        NodePtr l = parseAnd();
        while (keyword("OR")) {
            ++m_pos;
            l = binary(TMemFilter::Node::Or, std::move(l), parseAnd());
        }
        return l;
    }
    NodePtr parseAnd()
    {
        NodePtr l = parseNot();
        while (keyword("AND")) {
            ++m_pos;
            l = binary(TMemFilter::Node::And, std::move(l), parseNot());
        }
        return l;
    }
    NodePtr parseNot()
    {
        // Recursing allows NOT NOT A=1; the operand goes in left and right stays empty.
        if (keyword("NOT")) {
            ++m_pos;
            return binary(TMemFilter::Node::Not, parseNot(), nullptr);
        }
        if (peek().kind == Token::Open) {
            // A bracket opens either a condition or, rarely, an operand; conditions
            // are all the filters use, so a bracket always holds one.
            ++m_pos;
            NodePtr inner = parseOr();
            if (peek().kind != Token::Close)
                fail(QStringLiteral("missing \")\" in ") + m_text);
            ++m_pos;
            return inner;
        }
        // Outside brackets exactly one comparison is required, so a bare field such as Active
        // fails with "comparison expected".
        NodePtr l = parseOperand();
        if (peek().kind != Token::Op)
            fail(QStringLiteral("comparison expected in ") + m_text);
        const QString op = peek().text;
        ++m_pos;
        auto n = binary(TMemFilter::Node::Compare, std::move(l), parseOperand());
        n->op = op;
        return n;
    }
    NodePtr parseOperand()
    {
        const Token t = peek();
        auto n = std::make_unique<TMemFilter::Node>();
        n->kind = TMemFilter::Node::Constant;
        switch (t.kind) {
        case Token::Number: {
            bool ok = false;
            // A dot makes a double, otherwise a qint64; a number too large for qint64 fails as a
            // bad number.
            if (t.text.contains(QLatin1Char('.')))
                n->value = t.text.toDouble(&ok);
            else
                n->value = t.text.toLongLong(&ok);
            if (!ok)
                fail(QStringLiteral("bad number \"%1\" in %2").arg(t.text, m_text));
            break;
        }
        case Token::Text:
            n->value = t.text;
            break;
        case Token::Name:
            // TRUE, FALSE and NULL match without regard to case, and NULL is an invalid QVariant.
            // Any other name becomes a Field, checked against the table only when a row is
            // evaluated.
            if (keyword("TRUE") || keyword("FALSE"))
                n->value = keyword("TRUE");
            else if (keyword("NULL"))
                n->value = QVariant();
            else if (keyword("AND") || keyword("OR") || keyword("NOT"))
                fail(QStringLiteral("operand expected before \"%1\" in %2").arg(t.text, m_text));
            else {
                n->kind = TMemFilter::Node::Field;
                n->name = t.text;
            }
            break;
        default:
            fail(QStringLiteral("operand expected in ") + m_text);
        }
        ++m_pos;
        return n;
    }

    QString m_text;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
};

bool isNumeric(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Bool:
        return true;
    default:
        return v.metaType() == QMetaType::fromType<Currency>();
    }
}

double asNumber(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toDouble();
    return v.toDouble();
}

// <0, 0, >0; nullopt when the values cannot be ordered (NULL on either side).
std::optional<int> compare(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return std::nullopt;
    // If either side is a Bool both reduce to true or false, any nonzero number reading as true,
    // so stored 1 and 2 both equal TRUE.
    const bool aBool = a.metaType().id() == QMetaType::Bool, bBool = b.metaType().id() == QMetaType::Bool;
    if (aBool || bBool) {
        // Booleans stored as 0/1 (the embedded engine) compare with TRUE and FALSE.
        const bool x = aBool ? a.toBool() : asNumber(a) != 0;
        const bool y = bBool ? b.toBool() : asNumber(b) != 0;
        return int(x) - int(y);
    }
    if (isNumeric(a) && isNumeric(b)) {
        const double x = asNumber(a), y = asNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // With one numeric side the other is read as a number from its text: a text field holding 12
    // against 9 orders as 12 > 9. Text that is no number falls through.
    if (isNumeric(a) || isNumeric(b)) {
        bool ok = false;
        const double other = (isNumeric(a) ? b : a).toString().toDouble(&ok);
        if (ok) {
            const double x = isNumeric(a) ? asNumber(a) : other, y = isNumeric(a) ? other : asNumber(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    }
    // Dates are ordered only when the left side is a date or date-time; if either conversion is
    // invalid the texts are compared.
    if (a.metaType().id() == QMetaType::QDate || a.metaType().id() == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        if (x.isValid() && y.isValid())
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    return a.toString().compare(b.toString(), Qt::CaseInsensitive);
}

} // namespace

TMemFilter::TMemFilter(const QString &text)
{
    // A text of only spaces leaves m_root null, so every row is kept.
    if (!text.trimmed().isEmpty())
        m_root = Parser(text).parse();
}

// Defined here because unique_ptr<Node> needs Node complete to delete it.
TMemFilter::~TMemFilter() = default;
TMemFilter::TMemFilter(TMemFilter &&) noexcept = default;
TMemFilter &TMemFilter::operator=(TMemFilter &&) noexcept = default;

namespace {

QVariant evalOperand(const TMemFilter::Node &n, const TMemTable &t, int row)
{
    // fieldByName throws for an unknown field only when a row is evaluated, so on an empty table,
    // or where && or || skips that side, a misspelt field goes unnoticed.
    if (n.kind == TMemFilter::Node::Field)
        return t.value(row, t.fieldByName(n.name));
    return n.value;
}

bool eval(const TMemFilter::Node &n, const TMemTable &t, int row)
{
    switch (n.kind) {
    case TMemFilter::Node::And:
        return eval(*n.left, t, row) && eval(*n.right, t, row);
    case TMemFilter::Node::Or:
        return eval(*n.left, t, row) || eval(*n.right, t, row);
    case TMemFilter::Node::Not:
        return !eval(*n.left, t, row);
    case TMemFilter::Node::Compare: {
        const QVariant a = evalOperand(*n.left, t, row), b = evalOperand(*n.right, t, row);
        // = holds only when both sides are NULL, <> when exactly one is, and every ordering is
        // false: with Deleted NULL, Deleted<TRUE is false.
        if (a.isNull() || b.isNull()) {
            const bool same = a.isNull() && b.isNull();
            if (n.op == QLatin1String("="))
                return same;
            if (n.op == QLatin1String("<>"))
                return !same;
            return false;
        }
        // compare returns nullopt only for a NULL side, handled above, so this always has a value.
        const int c = *compare(a, b);
        if (n.op == QLatin1String("="))
            return c == 0;
        if (n.op == QLatin1String("<>"))
            return c != 0;
        if (n.op == QLatin1String("<"))
            return c < 0;
        if (n.op == QLatin1String("<="))
            return c <= 0;
        if (n.op == QLatin1String(">"))
            return c > 0;
        // The tokenizer makes no other operator, so what remains is >=.
        return c >= 0;
    }
    default:
        return false; // an operand alone is not a condition; the parser never builds one
    }
}

} // namespace

bool TMemFilter::matches(const TMemTable &table, int row) const
{
    return !m_root || eval(*m_root, table, row);
}

TMemTable FilteredCopy(const TMemTable &source, const QString &filter)
{
    // An empty filter returns source whole. Otherwise the copy starts from source's FieldDefs in
    // typed stores even where source's columns hold QVariants; appendRowOf bridges the two.
    const TMemFilter f(filter);
    if (f.isEmpty())
        return source;
    TMemTable out;
    out.setColumns(source.columns());
    for (int r = 0; r < source.rowCount(); ++r)
        if (f.matches(source, r))
            out.appendRowOf(source, r);
    return out;
}
