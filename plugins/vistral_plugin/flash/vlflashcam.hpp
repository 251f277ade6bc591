// A camera of the flash and iris selection: its lamps and flash combinations, the lamps still to be set, its flash
// and iris processes at the coordinator and the iris channel, and a small machine that follows its iris from waiting
// for the coordinator to halting the iris process.
#pragma once

#include "platform/vorn/fsm/fsm.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/ports/multi_client.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/vistral_plugin/flash/vlflashcombi.hpp"

namespace vistral {

using IrisChannel = vorn::MultiClient<imotor::Client>::Channel;

class vlflashcam {
public:
    /// What the selection tells the camera's machine.
    enum class Trigger {
        WaitRun,       ///< its iris process is to run
        Abort,         ///< the selection stops working
        Cancel,        ///< its iris preset is no longer wanted
        Fail,          ///< the iris refused or failed
        ProcRunning,   ///< the coordinator lets its iris process run
        IrisStarted,   ///< the iris took the preset
        IrisDone,      ///< the iris has arrived
        IrisCancelled, ///< the iris has answered the stop
        ProcHalted,    ///< its iris process is halted
        IrisClosed,    ///< its iris channel has closed
        IrisStopped,   ///< the iris has come to a standstill
    };

    /// Its traces go to `owner`'s. The machine starts idle.
    vlflashcam(vorn::Str name, const vorn::applobjct& owner);
    vlflashcam(const vlflashcam&) = delete;
    vlflashcam& operator=(const vlflashcam&) = delete;

    bool link_flash(vlflashchn& lamp) { return lamps.link(lamp.camera) || lamps.find(lamp.camera); }
    /// Adds the lamp with that id to the combination of that name, which is made at its first member; false when the
    /// camera has no such lamp.
    bool add_combi_member(const vorn::Str& combination, const vorn::Str& lampId, double intensity);
    /// False when the camera has no such combination.
    bool set_combi_iris(const vorn::Str& combination, double iris);
    void remove_combi(const vorn::Mstr& combinations);
    /// The types of its lamps, in link order.
    vorn::Mstr build_flashlist() const;
    vlflashchn* find_chn_name(const vorn::Str& id) const;
    vlflashchn* find_chn_type(const vorn::Str& type) const;

    /// The first combination whose lamps are exactly the lit ones, or null.
    vlflashcombi* search_combi();
    /// The combination that toggling the lamp of that type yields: the largest whose lamps are all lit then, and that
    /// holds the lamp when it is switched on; null for none or for a tie.
    vlflashcombi* check_combi(const vorn::Str& type);
    /// Every lamp's target is 0, then the combination's lamps get their intensities.
    void prep_combi(vlflashcombi& combination);
    /// The lamps whose target differs from their value: those that go dark first, in reverse link order, then the
    /// others, in link order.
    void build_worklist();
    void clear_worklist() {
        work_.clear();
        workPos_ = 0;
    }
    vlflashchn* first_workflash();
    vlflashchn* next_workflash();

    /// The current combination's iris, if there is one.
    std::optional<double> calc_iris() const;
    /// An iris moved while the camera is idle becomes the current combination's.
    bool refresh_iris(double position);

    void trigger_event(Trigger trigger);
    bool is_idle() const { return machine_.in(stIdle); }
    bool wait_istart() const { return machine_.in(stWaitIrisStart); }
    bool wait_icancel() const { return machine_.in(stWaitIrisCancelled); }
    bool wait_phalt() const { return machine_.in(stWaitProcHalt); }

    template <class... Values>
    void diagn(std::string_view format, const Values&... values) const {
        owner_.diagn(format, values...);
    }
    std::string_view stateName() const { return machine_.stateName(); }

    vorn::assoc<vlflashcam, vlflashchn> lamps{this};
    vorn::objctreg<vorn::Str, vlflashcombi> combis; ///< by name
    const vorn::Str name;                           ///< the camera's id
    IrisChannel* iris = nullptr;
    CopProcess irisProc;
    CopProcess flashProc;
    std::int16_t irisLevel = icopctrl::Level::lvNone;
    std::int16_t flashLevel = icopctrl::Level::lvNone;
    vlflashcombi* current = nullptr;
    bool failed = false;     ///< a lamp setting or a toggle failed
    bool irisMoving = false; ///< as the iris last reported
    vorn::Str pending;       ///< the lamp type that the operator toggled, not yet handled

private:
    // clang-format off
    enum State {
        stOperational, stIdle, stWaitProcRun, stWaitIrisStart, stWaitIrisFinished, stWaitIrisCancelled,
        stWaitIrisStopped, stWaitProcHalt
    };
    enum Event {
        evWaitRun, evCancel, evProcRunning, evFail, evAbort, evIrisStarted, evIrisDone, evIrisCancelled, evIrisClosed,
        evProcHalted, evIrisStopped
    };
    // clang-format on

    vorn::Tables tables();
    bool check_irislevel_fail() const { return irisLevel != icopctrl::Level::lvRun; }
    bool check_iris_stopped() const { return !irisMoving; }
    void action_abort() {
        pending.clear();
        failed = false;
    }

    const vorn::applobjct& owner_;
    std::vector<vlflashchn*> work_;
    std::size_t workPos_ = 0;
    vorn::fsm machine_{tables()};
};

} // namespace vistral
