#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <QVector>

#include "data/dbengine.h"

// Rewrites the program's historical SQL dialect into text the given engine
// accepts. Called on every statement right before it runs, so it is a single
// pass over the text; string literals and quoted identifiers are never touched,
// and a statement that is already valid comes back byte-identical.
QString translateSql(const QString &sql, SqlEngineKind kind);

// The tokenizer behind translateSql, shared with the clause helpers so that both
// agree on what is a literal, a comment or a bracket.
namespace SqlLex {

enum class TokenType : quint8 {
    Space,
    Comment,     // -- line or /* block */
    Word,        // identifier or keyword
    Number,
    String,      // '...', E'...', $tag$...$tag$
    QuotedIdent, // "...", `...`, [...]
    Param,       // :name, ?, $1, @name
    CharCode,    // #13: a character given by its code
    Operator,
    OpenParen,
    CloseParen,
    Comma,
    Semicolon,
};

struct Token {
    TokenType type;
    int pos;
    int len;
    int depth; // bracket depth; a bracket has the depth of its surroundings
    int match; // for brackets, the index of the other one (-1 when unbalanced)
};

QVector<Token> tokenize(QStringView sql);

inline bool isBlank(const Token &t) { return t.type == TokenType::Space || t.type == TokenType::Comment; }
bool isWord(QStringView sql, const Token &t, QLatin1StringView word); // case-insensitive
bool isOperator(QStringView sql, const Token &t, QLatin1StringView op);
inline QStringView text(QStringView sql, const Token &t) { return sql.mid(t.pos, t.len); }

} // namespace SqlLex
