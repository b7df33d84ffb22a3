#pragma once
#include <QString>
#include <stdexcept>

// Base of the program's own errors. The text of a program error is
// class name + "." + operation + " failed : " + reason.
class EAmbrovexError : public std::runtime_error {
public:
    explicit EAmbrovexError(const QString &message);
    EAmbrovexError(const QString &className, const QString &operation, const QString &reason);
    QString message() const { return m_message; }
    virtual QString className() const { return QStringLiteral("Exception"); }
    // Call stack captured where the error was raised (empty when none could be had).
    QString callStack() const { return m_stack; }

private:
    QString m_message;
    QString m_stack;
};

// An error meant for the user: "text|caption". Never written to the error log.
class EFriendlyException : public EAmbrovexError {
public:
    using EAmbrovexError::EAmbrovexError;
    QString className() const override { return QStringLiteral("EFriendlyException"); }
    QString text() const;    // part before the first "|"
    QString caption() const; // part after the first "|", empty when there is none
};

// Cancels an operation without any message.
class ESilentAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

// Splits "text|caption" at the first "|"; the caption is empty when there is no "|".
void splitMessage(const QString &message, QString &text, QString &caption);
