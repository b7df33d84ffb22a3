#pragma once
#include <QString>

#include <exception>

// The error log "Errors.txt" in the logs folder: newest entry first, cut to 500 lines.
namespace ErrorLog {

inline constexpr int kMaxLines = 500;

QString fileName();
// The class name the log and the error window give an exception.
QString exceptionClassName(const std::exception &e);
// The entry for one error: dashes, time and build, "class : message", and the call
// stack between empty lines (just the two empty lines when there is none).
QString entryText(const QString &className, const QString &message, const QString &callStack);
// Puts the entry in front of the log. Failures to read or write the file are ignored:
// logging an error must never raise another one.
void write(const QString &className, const QString &message, const QString &callStack);
void write(const std::exception &e);

} // namespace ErrorLog
