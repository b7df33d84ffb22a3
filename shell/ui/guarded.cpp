/*
 * Wraps a void command for NotifyGuarded; true means it finished.
 */
#include "shell/ui/guarded.h"

#include "shell/ui/application.h"

bool RunGuarded(const std::function<void()> &command)
{
    return TApplication::NotifyGuarded([&] {
        command();
        return true;
    });
}
