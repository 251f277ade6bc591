// The way from a port's handlers into a script. Each `ut_` function makes the handler that calls one method.
#pragma once

#include "platform/vorn/ports/cltpctxt.hpp"
#include "python/runtime/values.hpp"

#include <functional>

namespace python {

/// The client context object of an accepted client, otherwise None.
template <>
Ref handlerArgument(const vorn::cltpctxt& client);
template <>
Ref handlerArgument(const Ref& object);

/// A value on its way to a handler, which is converted only once the interpreter lock is held.
class Argument {
public:
    template <class T>
    Argument(const T& value)
        : mValue(&value), mConvert([](const void* known) { return handlerArgument(*static_cast<const T*>(known)); }) {}

    Ref convert() const { return mConvert(mValue); }

private:
    const void* mValue;
    Ref (*mConvert)(const void*);
};

/// Needs the interpreter lock.
Ref tupleOf(std::initializer_list<Argument> values);

/// The handler object, whose methods a port calls, and the owner object, which each of them gets first. All copies
/// together hold one reference to the handler and none to the owner.
class Script {
public:
    /// Nobody: calls do nothing.
    Script() = default;
    Script(PyObject* owner, PyObject* handler);

    /// On any thread. An exception of the method, or of `takeResult`, is printed and goes no further. Does nothing
    /// once the interpreter or the owner has gone.
    void call(const char* method, std::initializer_list<Argument> arguments,
              const std::function<void(PyObject*)>& takeResult = {}) const;

private:
    struct Objects;

    std::shared_ptr<const Objects> mObjects;
};

/// Raises the KeyboardInterrupt or SystemExit that has left a handler, if any. Those two are meant for the script
/// as a whole, so they are kept for the main loop instead of being printed.
void raiseInterrupt();

/// A client's callback: `method(owner, values...)`.
template <class... T>
auto ut_cb(Script script, const char* method) {
    return [=](const T&... values) { script.call(method, {values...}); };
}

/// A server's request or notice: `method(owner, context, values...)`.
template <class... T>
auto ut_set(Script script, const char* method) {
    return ut_cb<vorn::cltpctxt, T...>(std::move(script), method);
}

/// A server's getter: `method(owner, context)`, or zero if that fails.
template <class T>
auto ut_get(Script script, const char* method) {
    return [=](const vorn::cltpctxt& client) {
        T value{};
        script.call(method, {client}, [&](PyObject* result) { handlerResult(result, value); });
        return value;
    };
}

/// Makes the client's context object and, if the script accepts the client, keeps it in the client's data. The port
/// releases that after `detach`.
std::function<bool(const vorn::cltpctxt&)> ut_attachreq(Script script);

} // namespace python
