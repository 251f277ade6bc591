// The skeleton of the classes that tie a device to the level of one process of their own: they register with the
// process coordination, begin the process and then follow its level, which says whether it may run.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/common/coordination/cop_port.hpp"

namespace vistral {

class ProcessFollower : public vorn::applobjct {
protected:
    enum FollowerEvent { evCopRsp = 100, evLevel };

    ProcessFollower(vorn::Str portName, vorn::Role role)
        : CopCtrl(this, portName, role,
                  {.cbRespond =
                       [this](std::int16_t status) {
                           diagn(".%s_cbRespond(): %d\n", CopCtrl.address().name(), status);
                           unsent = false;
                           fsm_event(evCopRsp);
                       },
                   .cbProcLevel = [this] { cbProcLevel(); }}) {}

    /// A new level of the own process; `level` is still the one taken before.
    virtual void levelChanged(std::int16_t now) = 0;
    /// Any level callback, whichever process it concerns.
    virtual void anyLevel(std::int16_t) {}

    void copctrl_register() {
        diagn(".register()\n");
        sent(CopCtrl.register_());
    }
    void copctrl_begin(const vorn::Strpair& name) {
        diagn(".begin()\n");
        sent(CopCtrl.begin(process, name));
    }
    void copctrl_run() { sent(CopCtrl.run(process)); }
    void copctrl_halt() { sent(CopCtrl.halt(process)); }
    void copctrl_abort() { CopCtrl.abort(); }
    /// Takes the level that the begun process has.
    void read_hndl() {
        level = process.level();
        diagn(".read_hndl(): %p level=%d\n", process.handle(), level);
    }

    /// The latest answer was negative, or the latest request could not be sent.
    bool coprsp_fail() const { return unsent || CopCtrl.retval() < 0; }
    bool coprsp_ok() const { return !coprsp_fail(); }
    bool mayRun() const { return level == icopctrl::Level::lvRun; }

    CopPort CopCtrl;
    CopProcess process;
    std::int16_t level = icopctrl::Level::lvNone; ///< the level last taken

private:
    /// A request that the port cannot send is refused in the same step.
    void sent(int status) {
        unsent = status < 0;
        if (unsent)
            fsm_event(evCopRsp);
    }

    void cbProcLevel() {
        anyLevel(CopCtrl.notice().Level);
        if (!CopCtrl.concerns(process))
            return;
        const std::int16_t now = CopCtrl.notice().Level;
        diagn(".defproclevel before %d after %d \n", level, now);
        if (now != level)
            levelChanged(now);
    }

    bool unsent = false;
};

} // namespace vistral
