// The base of every component of the inspection programs: a name, attributes, ports, the rule that
// says when it is ready, and optionally a statechart (fsm.hpp). docs/components.md is the guide.
#pragma once

#include "platform/vorn/ports/commque.hpp"
#include "zel/src/frmw/attribute_holder.hpp"
#include "zel/src/tools/log.hpp"

#include <memory>

namespace boost::statechart {
class event_base;
}

namespace zel::frmw {

namespace fsm {
class ZelCompFsm;
struct stRscReadyDflt;
} // namespace fsm

/// A server port, as its component and the program see it.
class CommAcpt {
public:
    virtual void setAddress(const std::string& address) = 0;
    virtual void providePort() = 0;
    virtual void finishPort() = 0;
    virtual void setOpen(bool open) = 0;

protected:
    ~CommAcpt() = default;
};

/// A client port, as its component and the program see it.
class CommCnct {
public:
    virtual void setAddress(const std::string& address) = 0;
    virtual void attachPort() = 0;
    virtual void detachPort() = 0;

protected:
    ~CommCnct() = default;
};

/// Everything here runs on the main thread, except `name` and `guarded`.
class ZelComp : public AttributeHolder {
public:
    ~ZelComp() override;

    const std::string& name() const { return mName; }

    /// Whether the attributes are workable and every Resource is up.
    bool isRscOk() const { return mAttributesOk && mResourcesDown == 0; }

    /// The requests of all server ports. A state that is busy with one halts it, and the idle state runs it again.
    vorn::commque& queue() { return mQueue; }

    /// Ports enter themselves; a later port replaces one of the same name.
    void addPort(const std::string& name, CommAcpt& port);
    void addPort(const std::string& name, CommCnct& port);

    /// The program's start-up and shut-down steps, on all ports in the order of their names.
    void providePorts();
    void attachPorts();
    void detachPorts();
    void finishPorts();

    void openServerPorts();
    void closeServerPorts();

    /// Runs `body`. An exception is logged as "<name>.<operation>(): An exception occurred (<text>)." and
    /// gives false.
    template <class Body>
    bool guarded(std::string_view operation, Body&& body,
                 tools::SourceLocation where = tools::SourceLocation::current()) const {
        try {
            body();
            return true;
        } catch (...) {
            logCurrentException(operation, where);
            return false;
        }
    }
    void logCurrentException(std::string_view operation,
                             tools::SourceLocation where = tools::SourceLocation::current()) const;

    /// Runs the event, and all that it posts, to completion. An event sent from inside the machine is queued
    /// behind the current one; without a running machine it is dropped. An exception ends the machine.
    void process_event(const boost::statechart::event_base& event);
    /// Whether the machine is in that state, at any depth. Defined in fsm.hpp.
    template <class State>
    bool isInState() const;

protected:
    explicit ZelComp(std::string name);

    /// Applies the checks of the declared attributes, and logs the verdict.
    bool checkAttributes(const ZelAttributes& proposed) const override;
    /// Accepts the attributes. An override ends in `acceptAttributes` or `faultAttributes`.
    void cbAttributes(const ZelAttributes& previous) override;

    /// The attributes are workable: evRscReady if that makes the component ready, or evRscChange if it was
    /// ready and `restart` is set. A component that names what it logs when neither happens gets `unchanged`
    /// logged then, also while it stays ready; otherwise only a component that stays unready logs "still fault".
    void acceptAttributes(bool restart = false, const char* unchanged = nullptr);
    /// The attributes passed the check but cannot be worked with: evRscFault.
    void faultAttributes();

    /// Starts the statechart, as the constructor's last step. Defined in fsm.hpp.
    template <class ReadyState = fsm::stRscReadyDflt>
    void initiate();
    /// Leaves all states. A component that calls `initiate` begins its destructor with this, so that the exit
    /// actions still find its members.
    void terminate();

private:
    friend class Resource;

    void setPortName(const std::string& port, const std::string& address) final;
    void startMachine(std::unique_ptr<fsm::ZelCompFsm> machine);

    const std::string mName;
    vorn::commque mQueue;
    std::map<std::string, CommAcpt*> mAcptPorts;
    std::map<std::string, CommCnct*> mCnctPorts;
    std::unique_ptr<fsm::ZelCompFsm> mMachine;
    int mResourcesDown = 0;
    bool mAttributesOk = false;
};

/// A member for something without which the component is not ready; down at first. Required ports have one.
class Resource {
public:
    explicit Resource(ZelComp* component);
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    /// Going down sends evRscFault; coming up sends evRscReady if nothing else is missing.
    void set(bool up);
    bool isUp() const { return mUp; }

private:
    ZelComp& mComponent;
    bool mUp = false;
};

} // namespace zel::frmw
