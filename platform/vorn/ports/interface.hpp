// The run-time description of an interface, as the interface compiler writes it. Ports and transports
// work from these tables alone, so their logic exists once for all interfaces.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

namespace vorn {

class Reader;
class Writer;

/// A value of a type that only the interface's generated code knows. Null stands for the zero value.
using Box = std::shared_ptr<const void>;

template <class T>
Box box(T value) {
    return std::make_shared<T>(std::move(value));
}

template <class T>
const T& unbox(const Box& value) {
    static const T zero{};
    return value ? *static_cast<const T*>(value.get()) : zero;
}

/// Carries one kind of Box between processes. Both are null where there is nothing to carry, and
/// throughout an interface that is not remote.
struct Codec {
    void (*write)(Writer&, const Box&) = nullptr;
    Box (*read)(Reader&) = nullptr; ///< throws WireError
};

struct GetterInfo {
    std::string_view name;
    Codec value;
};

struct RequestInfo {
    enum class Answer {
        Status,  ///< nothing but the status
        Results, ///< results, unless the status is negative
        Outputs, ///< the `out` arguments that the server has written, whatever the status
    };

    std::string_view name;
    Answer answer = Answer::Status;
    bool queued = false; ///< may be sent behind another request and never makes the port busy
    Codec arguments;
    Codec results;
    bool unheld = false; ///< passes a halted queue
};

struct CallbackInfo {
    enum class Kind { Void, Value, Data };

    std::string_view name;
    Kind kind = Kind::Void;
    std::size_t source = 0; ///< the getter of a value callback, the slot of a data callback
    bool keep = false;      ///< the payload stays in its slot after the callback
    Codec payload;
};

struct Interface {
    std::string_view name;
    bool remote = false;  ///< opens across processes
    bool refresh = false; ///< every callback renews all cached getters of a remote client
    std::span<const GetterInfo> getters;
    std::span<const RequestInfo> requests;
    std::span<const CallbackInfo> callbacks;
    std::size_t slots = 0;
};

/// What `<library>_getmodule` of an interface library returns.
struct InterfaceModule {
    std::string_view name;
    std::span<const Interface* const> interfaces;
};

} // namespace vorn
