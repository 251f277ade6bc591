// The function slots of a port. Each accepts a callable that leaves out what it does not need.
#pragma once

#include "platform/vorn/ports/cltpctxt.hpp"

#include <concepts>
#include <functional>
#include <optional>

namespace vorn {

/// Takes a callable with all of the arguments or with none. An empty handler does nothing.
template <class... Args>
class Handler {
public:
    Handler() = default;

    template <class F>
    requires(!std::same_as<F, Handler> && (std::invocable<F&, Args...> || std::invocable<F&>)) Handler(F function) {
        if constexpr (std::invocable<F&, Args...>)
            mFunction = std::move(function);
        else
            mFunction = [function = std::move(function)](Args...) mutable { function(); };
    }

    explicit operator bool() const { return static_cast<bool>(mFunction); }

    void operator()(Args... args) const {
        if (mFunction)
            mFunction(args...);
    }

private:
    std::function<void(Args...)> mFunction;
};

/// Takes a callable of the getter's inputs, with or without the asking context in front, that returns a T,
/// or an optional T where it can fail. An empty getter fails.
template <class T, class... Inputs>
class Getter {
public:
    Getter() = default;

    template <class F>
    requires(!std::same_as<F, Getter> &&
             (std::invocable<F&, const cltpctxt&, Inputs...> || std::invocable<F&, Inputs...>)) Getter(F function) {
        if constexpr (std::invocable<F&, const cltpctxt&, Inputs...>)
            mFunction = std::move(function);
        else
            mFunction = [function = std::move(function)](const cltpctxt&, Inputs... inputs) mutable {
                return function(inputs...);
            };
    }

    std::optional<T> operator()(const cltpctxt& client, Inputs... inputs) const {
        return mFunction ? mFunction(client, inputs...) : std::nullopt;
    }

private:
    std::function<std::optional<T>(const cltpctxt&, Inputs...)> mFunction;
};

/// A member function as a handler: `.start = vorn::method(this, &Ipm::start)`.
template <class Object, class Member>
auto method(Object* object, Member member) {
    return [object, member]<class... Args>(Args&&... args) -> std::invoke_result_t<Member, Object*, Args...> {
        return (object->*member)(std::forward<Args>(args)...);
    };
}

} // namespace vorn
