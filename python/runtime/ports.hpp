// The ports that a script owns, for any interface's `Client` and `Server` class.
#pragma once

#include "platform/vorn/ports/generated.hpp"
#include "python/runtime/bridge.hpp"
#include "python/runtime/held_record.hpp"

namespace python {

/// A callback object or a servant. It only supplies a new port's handlers, so it may serve many and go first.
template <class Port>
class HandlerSource {
public:
    virtual ~HandlerSource() = default;
    virtual typename Port::Handlers handlers(const Script& script) const = 0;
};

/// As a port's first base, this lets the handler object go after the port has ended: its clean-up code may do
/// anything.
struct ScriptHolder {
    const Script script;
};

template <class Client>
class Connector : private ScriptHolder, public Client {
public:
    using CallbType = HandlerSource<Client>;

    /// Without a callback object, callbacks are dropped.
    explicit Connector(const CallbType* callbacks, const Script& script = {})
        : ScriptHolder{script},
          Client(callbacks ? callbacks->handlers(script) : typename Client::Handlers{}),
          mHeld(this->interface().slots) {}

    template <class T>
    PyObject* heldRecord(std::size_t slot, const char* type) const {
        return mHeld[slot].template pointer<T>(type).release();
    }

private:
    void onCallback(std::size_t callback, const vorn::Box& data) override {
        const vorn::CallbackInfo& info = this->interface().callbacks[callback];
        if (info.kind != vorn::CallbackInfo::Kind::Data)
            return Client::onCallback(callback, data);
        const auto alive = this->lifetime();
        const vorn::Box outer = mHeld[info.source].show(data);
        Client::onCallback(callback, data);
        if (!info.keep && !alive.expired())
            mHeld[info.source].show(outer);
    }

    mutable std::vector<HeldRecord> mHeld;
};

template <class Server>
class Acceptor : private ScriptHolder, public Server {
public:
    using ServcType = HandlerSource<Server>;
    using QueType = vorn::commque;

    Acceptor(const ServcType& servant, QueType& queue, const Script& script = {})
        : ScriptHolder{script}, Server(queue, servant.handlers(script)) {}
};

} // namespace python
