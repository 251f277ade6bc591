// The base of every plug-in class: an object with attributes and ports, resources that decide whether it
// is ready, one request queue and a state machine. docs/writing-a-plugin.md shows how to derive from it.
#pragma once

#include "platform/vorn/fsm/fsm.hpp"
#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/objects/attribute.hpp"
#include "platform/vorn/objects/module.hpp"
#include "platform/vorn/objects/port_attributes.hpp"
#include "platform/vorn/objects/trace.hpp"

#include <functional>

namespace vorn {

/// Tells one operator panel from the others; it is the same at every object.
using PanelKey = std::int32_t;
inline constexpr PanelKey allPanels = 0;

/// A condition of the class's own on which its readiness depends.
class Resource {
public:
    explicit Resource(applobjct* owner, bool ready = false);
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;
    ~Resource();

    /// Reporting the same thing again does nothing.
    void report(bool ready);
    bool ready() const { return ready_; }

private:
    applobjct& owner_;
    bool ready_;
};

/// A member function bound to its object; see `applobjct::on`. Its type depends on the signature alone, so
/// that handlers of one signature share their `std::function` code.
template <class Member>
struct BoundMember {
    applobjct* object;
    Member member;

    template <class... Arguments>
    auto operator()(Arguments&&... arguments) const -> std::invoke_result_t<Member, applobjct*, Arguments...> {
        return (object->*member)(std::forward<Arguments>(arguments)...);
    }
};

class applobjct {
public:
    using TraceSink = std::function<void(const Str& line)>;

    applobjct(const applobjct&) = delete;
    applobjct& operator=(const applobjct&) = delete;
    virtual ~applobjct();

    /// Empty inside the constructor.
    const Str& name() const { return name_; }
    /// The name under which the module offers the class; empty inside the constructor.
    const Str& className() const { return className_; }

    /// Writes one trace line, prefixed with the object's name, if tracing is on. `format` is printf's.
    template <class... Values>
    void diagn(std::string_view format, const Values&... values) const {
        if (tracing())
            trace(format, {TraceValue(values)...});
    }
    /// Worth asking before computing something only for `diagn`.
    bool tracing() const { return traceSink_ != nullptr; }

    /// Handles the event inside the call, or queues it if the machine is in a step.
    void fsm_event(Symbol event);
    bool fsm_in(Symbol state) const { return machine_ && machine_->in(state); }
    std::string_view stateName() const { return machine_ ? machine_->stateName() : "stNull"; }

    /// Whether all required attributes, ports and own resources are ready.
    bool rsc_check() const;
    /// Raises `evRscChange`; during an update, once and at its end.
    void rsc_change();

    /// Lets requests to the object's server ports through, or holds them.
    void run();
    void halt();

    /// Opens or closes all server ports and panel elements.
    void svrp_open();
    void svrp_close();

    /// A handler that calls a member function of this object: `.cbResult = on(&zelalarm::scpResult_cbResult)`.
    template <class Function, class Class>
    BoundMember<Function applobjct::*> on(Function Class::*member) {
        return {this, static_cast<Function applobjct::*>(member)};
    }

    /// The same with a first argument, which is kept by reference: `.cbDone = on(&motprst::Device_cbDone, channel)`.
    template <class Member, class First>
    auto on(Member member, First& first) {
        using Call = decltype(on(member));
        return
            [call = on(member), &first]<class... Rest>(Rest&&... rest) -> std::invoke_result_t<Call, First&, Rest...> {
                return call(first, std::forward<Rest>(rest)...);
            };
    }

    /// A handler that raises `event`, whatever its arguments.
    auto raise(Symbol event) {
        return [this, event](const auto&...) { fsm_event(event); };
    }

    /// A `cbRespond` handler that raises `done`, or `failed` for a negative status.
    auto raise(Symbol done, Symbol failed) {
        return [this, done, failed](int status) { fsm_event(status < 0 ? failed : done); };
    }

    /// A `cbRespond` handler that traces the status first: `traced(".scpLamp_cbRespond %d\n", raise(evLampRsp))`.
    template <class Next>
    auto traced(const char* format, Next next) {
        return [this, format, next](std::int16_t status) {
            diagn(format, status);
            next(status);
        };
    }

    /// A panel with this key starts to use one of the object's elements; false refuses it.
    virtual bool session_request(PanelKey) { return true; }
    /// Follows once for every granted request.
    virtual void session_release(PanelKey) {}

    /// For the host: names the object and its class, and switches tracing on if there is a sink.
    void introduce(Str name, Str className, TraceSink traceSink);
    Attribute* attribute(std::string_view name) const;
    Mstr attributeNames() const;
    /// The first half of an update. Throws std::invalid_argument, with nothing changed, if a value does not fit or
    /// the class refuses; otherwise `commit` or `withdraw` follows.
    void prepare(std::span<const Setting> settings);
    void commit();
    void withdraw();
    /// Starts the state machine, after the first update.
    void start();
    /// Runs the exit actions of the active states. The host calls it before it destroys the object.
    void stop();

protected:
    template <class T>
    using Attr = vorn::Attr<T>;
    /// `Port<ilamp::Client>` or `Port<ilamp::Server>`.
    template <class End>
    using Port = std::conditional_t<std::is_base_of_v<Cltp, End>, ClientPort<End>, ServerPort<End>>;
    template <class Client, class Data = std::monostate>
    using MultiPort = MultiClientPort<Client, Data>;
    using Resource = vorn::Resource;
    using enum Role;
    using enum FrameworkEvent;

    applobjct();

    /// The state machine, which starts in the first state of its table.
    virtual Tables tables() = 0;

    /// Judges the attributes' `next()` values; false refuses the whole update. A commit need not follow.
    virtual bool attr_check() { return true; }
    /// Runs before the new values are stored.
    virtual void attr_preupd() {}
    /// Runs after they are stored; attributes tell whether they `changed()`, and their `previous()` value.
    virtual void attr_postupd() {}

private:
    friend Attribute;
    friend Resource;
    friend ServerAddress;
    friend void trackReadiness(applobjct*, Handler<>&, Handler<>&);

    void trace(std::string_view format, std::initializer_list<TraceValue> values) const;
    /// Raises `evRscReady` or `evRscFault` if readiness differs from what the machine was last told.
    void announceReadiness();

    Str name_;
    Str className_;
    TraceSink traceSink_;
    std::vector<Attribute*> attributes_;
    std::vector<Resource*> resources_;
    commque requests_;
    std::optional<fsm> machine_;
    bool announcedReady_ = false;
    bool updating_ = false;
    bool changeWanted_ = false; ///< `evRscChange` is due at the end of the update
};

} // namespace vorn
