/*
 * Gives the program's exceptions their message texts and call stacks. Each EAmbrovexError keeps
 * its message as a QString and records a backtrace as it is built. The friendly exception gets its
 * text and caption by splitting that same message at the first bar.
 */
#include "base/exceptions.h"

#include <execinfo.h>
#include <cstdlib>

namespace {

QString captureStack()
{
    void *frames[48];
    // At most 48 frames are taken; on a deeper stack the outermost callers are lost.
    const int n = backtrace(frames, 48);
    char **symbols = backtrace_symbols(frames, n);
    // backtrace_symbols returns one allocated block: a failed call gives an empty stack, and a
    // successful one is freed with a single free.
    if (!symbols)
        return {};
    QString text;
    // Skip this helper and the exception constructor.
    for (int i = 2; i < n; ++i)
        text += QString::fromLocal8Bit(symbols[i]) + QLatin1Char('\n');
    std::free(symbols);
    return text;
}

} // namespace

EAmbrovexError::EAmbrovexError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message), m_stack(captureStack())
{
}

// For example "TdmDB", "Open" and "no file" give "TdmDB.Open failed : no file".
EAmbrovexError::EAmbrovexError(const QString &className, const QString &operation, const QString &reason)
    : EAmbrovexError(className + QLatin1Char('.') + operation + QStringLiteral(" failed : ") + reason)
{
}

void splitMessage(const QString &message, QString &text, QString &caption)
{
    // Only the first bar splits: "Save|Error|x" gives text "Save" and caption "Error|x".
    const int bar = message.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        text = message;
        caption.clear();
    } else {
        text = message.left(bar);
        caption = message.mid(bar + 1);
    }
}

QString EFriendlyException::text() const
{
    QString t, c;
    splitMessage(message(), t, c);
    return t;
}

QString EFriendlyException::caption() const
{
    QString t, c;
    splitMessage(message(), t, c);
    return c;
}
