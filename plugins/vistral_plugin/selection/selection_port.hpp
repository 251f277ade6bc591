// The port to the process coordination of a class that follows the operator's selection: the value of a named event,
// which is the name of the camera (or motor) that the operator works with. The class registers, registers the event
// and reads the selection from that answer; later notifications of the event change it.
//
//     SelectionPort CopCtrl{this, "CopCtrl", required, evCopRsp, ".CopCtrl_cbRespond %d\n",
//                           {.cbNotify = on(&vlcamdisplay::CopCtrl_cbNotify)}};
//
//     void enter_stCopReg() { CopCtrl.sendRegister(); }
//     void enter_stCopRegSelEvt() { CopCtrl.sendEventRegister(*SelectEvt); }
//     {stCopRegSelEvt, evCopRsp, stFault,       when(refused<&T::CopCtrl>)},
//     {stCopRegSelEvt, evCopRsp, stOperational, then([](T& self) { self.CopCtrl.readSelection(*self.DefSelect); })},
//
//     void CopCtrl_cbNotify() {
//         if (CopCtrl.takeNotice(*DefSelect))
//             ... CopCtrl.selected() ...
//     }
#pragma once

#include "platform/vorn/fsm/chart.hpp"
#include "plugins/common/coordination/cop_port.hpp"

namespace vistral {

class SelectionPort : public CopPort {
public:
    /// Every answer is traced with `respondTrace` (a format with one `%d`, the status) and raises `answered`.
    SelectionPort(vorn::applobjct* owner, vorn::Str name, vorn::Role role, vorn::Symbol answered,
                  const char* respondTrace, Handlers handlers = {});

    /// Takes the result of sending a request: one that could not be sent raises `answered` at once, and counts as
    /// refused until the next answer comes.
    int send(int sent);
    int sendRegister() { return send(register_()); }
    /// With a `value`, the event takes it and the event's other clients are told.
    int sendEventRegister(const vorn::Str& event, const vorn::Str& value = {}) {
        return send(event_register(event, value));
    }
    /// The latest answer was negative, or the latest request could not be sent.
    bool refused() const { return unsent_ || retval() < 0; }

    /// After the answer to the event registration: the event's handle, and its value as the selection, unless
    /// `fixed` is set, which then is the selection.
    const vorn::Str& readSelection(const vorn::Str& fixed = {});
    /// In `cbNotify`: whether the notice is about the selection event and names another selection, which it then is.
    /// Nothing changes while `fixed` is set.
    bool takeNotice(const vorn::Str& fixed = {});

    const vorn::Str& selected() const { return selected_; }
    /// For a class that announces a selection itself.
    void select(vorn::Str selection) { selected_ = std::move(selection); }
    std::int32_t eventHandle() const { return eventHandle_; }

private:
    Handlers answering(Handlers handlers, vorn::applobjct* owner, vorn::Symbol answered, const char* respondTrace);

    vorn::applobjct* owner_;
    vorn::Symbol answered_;
    bool unsent_ = false;
    std::int32_t eventHandle_ = 0;
    vorn::Str selected_;
};

/// The guard "the port refused": `when(refused<&vlcamsel::CopCtrl>)`.
template <auto port>
inline constexpr auto refused = [](auto& owner) -> bool { return (owner.*port).refused(); };

} // namespace vistral
