#pragma once
#include <QObject>

#include <functional>
#include <type_traits>
#include <utility>

// Qt's own code is not written for exceptions: one that leaves a slot unwinds through
// the signal machinery and the event loop. Every slot a user's action starts therefore
// runs guarded, and an exception ends in the controller's handler (the error window or
// the friendly message) right where it was raised.

// Runs the command; an exception from it is handed to the central handler. False when
// it raised.
bool RunGuarded(const std::function<void()> &command);

namespace GuardedDetail {

// Calls f with the signal's arguments when it takes them, else with none.
template <typename F, typename... Args>
void invoke(F &f, Args &&...args)
{
    if constexpr (std::is_invocable_v<F &, Args...>)
        std::invoke(f, std::forward<Args>(args)...);
    else
        std::invoke(f);
}

} // namespace GuardedDetail

// connect() for a functor slot that runs guarded. The functor may take the signal's
// arguments or none; it is dropped with context.
template <typename Sender, typename Signal, typename Functor>
    requires(!std::is_member_function_pointer_v<Functor>)
QMetaObject::Connection connectGuarded(const Sender *sender, Signal signal, const QObject *context, Functor functor)
{
    return QObject::connect(sender, signal, context, [f = std::move(functor)](auto &&...args) mutable {
        RunGuarded([&] { GuardedDetail::invoke(f, std::forward<decltype(args)>(args)...); });
    });
}

// connect() for a member function slot of receiver that runs guarded. The slot may
// take the signal's arguments or none.
template <typename Sender, typename Signal, typename Receiver, typename Class, typename R, typename... Params>
    requires std::is_base_of_v<Class, Receiver>
QMetaObject::Connection connectGuarded(const Sender *sender, Signal signal, Receiver *receiver,
                                       R (Class::*slot)(Params...))
{
    Class *target = receiver;
    return connectGuarded(sender, signal, receiver, [target, slot](auto &&...args) {
        if constexpr (std::is_invocable_v<decltype(slot), Class *, decltype(args)...>)
            std::invoke(slot, target, std::forward<decltype(args)>(args)...);
        else
            std::invoke(slot, target);
    });
}
