// An application object's port to the process coordination. It owns the notification buffer, and keeps the handles
// and levels of the object's processes up to date.
//
//     CopPort scpCopCtrl{this, "scpCopCtrl", required, {.cbRespond = raise(evCopRsp), .cbProcLevel = raise(evLevel)}};
//     CopProcess gotoProc;
//
//     void enter_stCopReg() { scpCopCtrl.register_(); }
//     void enter_stCopBegin() { scpCopCtrl.begin(gotoProc, {*GotoProc, ""}); }
//     void enter_stCopRun() { scpCopCtrl.run(gotoProc); }
//     void enter_stCopHalt() { scpCopCtrl.halt(gotoProc); }
#pragma once

#include "ifaces/copman_ifc/icopctrl.hpp"
#include "platform/vorn/objects/port_attributes.hpp"

#include <map>

/// What the owner knows of one of its processes. Copies stay up to date too, and any may be destroyed at any time.
class CopProcess {
public:
    /// From the answer to `begin` until `end`, an abort or the port's close.
    bool begun() const { return handle() != 0; }
    /// 0 unless begun.
    std::int32_t handle() const { return entry_.expired() ? 0 : entry_.lock()->handle; }
    /// An `icopctrl::Level`; `lvNone` unless begun.
    std::int16_t level() const { return begun() ? entry_.lock()->level : icopctrl::Level::lvNone; }
    bool mayRun() const { return level() == icopctrl::Level::lvRun; }

private:
    friend class CopPort;

    struct Entry {
        std::int32_t handle = 0;
        std::int16_t level = icopctrl::Level::lvNone;
    };

    std::weak_ptr<const Entry> entry_;
};

struct CopBegin {
    bool run = false;  ///< also run the process
    bool wait = false; ///< with `run`: the answer waits until it may
    vorn::Str argument;
};

/// The owner's handlers find its processes already updated. Each request returns -1 if the port is closed or busy.
class CopPort : public vorn::ClientPort<icopctrl::Client> {
public:
    CopPort(vorn::applobjct* owner, vorn::Str name, vorn::Role role, Handlers handlers = {});

    int register_() { return Client::register_(&notice_); }

    /// A positive answer makes `process` begun.
    int begin(CopProcess& process, const vorn::Strpair& name, const CopBegin& how = {});
    /// With `wait` the answer comes when the process may run; without, `cbProcRun` says so.
    int run(const CopProcess& process, bool wait = true) { return proc_run(process.handle(), wait); }
    int susp(const CopProcess& process) { return proc_susp(process.handle()); }
    int halt(const CopProcess& process) { return proc_halt(process.handle()); }
    int end(const CopProcess& process);

    /// Also ends all processes and event connections of this port; it stays registered.
    void abort();

    /// What the latest callback, or the answer to a begin or an event registration, was about.
    const icopctrl::Coordination& notice() const { return notice_; }
    /// Inside `cbProcLevel` and `cbProcRun`: whether the callback is about this process.
    bool concerns(const CopProcess& process) const { return process.begun() && process.handle() == notice_.Handle; }

private:
    Handlers tracking(Handlers handlers);
    void finishBegin(std::int16_t status);
    void readLevel();
    void forgetProcesses();

    icopctrl::Coordination notice_;
    std::map<std::int32_t, std::shared_ptr<CopProcess::Entry>> processes_; ///< by handle
    std::shared_ptr<CopProcess::Entry> beginning_;
};

/// The camera that the operator has selected, as an event of the coordination tells it: the event's connection and
/// text come with the answer to its registration, a new text with each of its notices.
class CameraSelection {
public:
    /// With the answer to the event's registration.
    void registered(const CopPort& port) {
        handle_ = port.notice().Handle;
        camera_ = port.notice().Text;
    }
    /// Inside `cbNotify`: whether the notice is of this event, whose text is then the selected camera.
    bool notified(const CopPort& port) {
        if (port.notice().Handle != handle_)
            return false;
        camera_ = port.notice().Text;
        return true;
    }
    const vorn::Str& camera() const { return camera_; }

private:
    std::int32_t handle_ = 0;
    vorn::Str camera_;
};
