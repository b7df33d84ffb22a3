#pragma once

#include <QString>

#include "data/dbengine.h"

// Rewrites the program's historical SQL dialect into text the given engine
// accepts. Called on every statement right before it runs, so it is a single
// pass over the text; string literals and quoted identifiers are never touched,
// and a statement that is already valid comes back byte-identical.
QString translateSql(const QString &sql, SqlEngineKind kind);
