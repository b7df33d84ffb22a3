#include "shell/ui/application.h"

#include "base/exceptions.h"
#include "shell/ui/controller.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

void TApplication::SetProgramIdentity()
{
    // Qt appends the display name to every title that does not end with it; an empty
    // one is the ending of every title.
    QGuiApplication::setApplicationDisplayName(QString());
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    return NotifyGuarded([&] { return QApplication::notify(receiver, event); });
}

bool TApplication::NotifyGuarded(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (...) {
        if (Globals::Controller) {
            Globals::Controller->HandleException(std::current_exception());
            return false;
        }
        // Before the controller exists (start-up) or after it is gone.
        try {
            throw;
        } catch (const ESilentAbort &) {
        } catch (const EFriendlyException &e) {
            ShowMessageText(e.message(), TMsgDlgType::Warning);
        } catch (const EAmbrovexError &e) {
            ShowError(e.message());
        } catch (const std::exception &e) {
            ShowError(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            ShowError(QStringLiteral("Unknown exception"));
        }
        return false;
    }
}
