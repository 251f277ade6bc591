// The monitors of the video mixer as coordinated procedures, one per monitor, for the tools that put pictures on them.
// A tool begins a procedure per monitor at the process coordination; to show a picture it runs it, waits for the
// grant, saves what the monitor showed and sets its own view; to give the monitor up it puts the saved view back and
// halts the procedure. Each channel is in the list of its state; the state machine takes the work in the order run,
// query, set, restore, halt. The base gives the entries, guards and actions of the procedure's states; each tool lists
// those states and their rows in its own tables, and fills the channels' new views in its `stChnSetImage`.
#pragma once

#include "ifaces/vistral_ifc/ipixer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/common/coordination/cop_port.hpp"

namespace monitors {

/// Where a picture of `size` pixels lies on a monitor of `monitor` pixels, in monitor units: centred at its own size,
/// and cut to the monitor where it is larger (the aspect ratio is then not kept).
vorn::Drect placement(vorn::Lpnt size, vorn::Lpnt monitor);

/// A monitor channel's part in its procedure; the trace texts name them chnIdle to chnHalt.
enum class ChnState : int16_t { Idle, Run, Wait, Query, Set, Active, Restore, Halt };

/// What a tool keeps of one monitor.
struct dovpixerchn {
    ChnState state = ChnState::Idle;
    uint64_t since = 0;                  ///< when it entered its state: the first of a list is the oldest
    int16_t level = 0;                   ///< the procedure's level as last told, for the traces
    vorn::Mrcrd savedView, savedPicture; ///< what the monitor showed before the tool took it
    vorn::Mrcrd newView, newPicture;     ///< what the tool wants; no rows for nothing
    CopProcess process;
};

/// The events of the procedure, the same in every tool.
enum MonitorEvent { evCopRsp, evProcRun, evProcLevel, evMixPortRsp, evSelect };

class MonitorTool : public vorn::applobjct {
protected:
    using Mixers = MultiPort<ipixer::Client, dovpixerchn>;
    using Channel = Mixers::Channel;

    /// `procedure` names the attribute of the procedure name; `key` starts the source key of every picture.
    MonitorTool(vorn::Str procedure, vorn::Str key);

    Attr<vorn::Mstrpair> CamMonAss{this, "CamMonAss"}; ///< camera key, monitor name
    Attr<vorn::Str> ViewName{this, "ViewName"};
    Attr<vorn::Str> procName;
    CopPort scpCopCtrl;
    Mixers mcpMix;

    // What a tool adds to the procedure.
    /// After a channel's new level is stored; true when the tool took it as a selection lock, which raises `evSelect`
    /// in place of `evProcLevel`.
    virtual bool channelLevel(Channel&) { return false; }
    /// The channel shows the tool's view.
    virtual void channelActive(Channel&) {}
    /// The goto procedure of the browser tools, whose answers and callbacks are not a channel's.
    virtual const CopProcess* gotoProcess() const { return nullptr; }

    /// The monitor of `camera`'s pair, when it is connected.
    Channel* monitorOf(const vorn::Str& camera) const;
    /// Fills the channel's new view and picture with `picture`; an empty one is placed too, as an empty view.
    void show(Channel& channel, const vorn::image& picture);
    /// The channel shall show nothing of the tool's.
    void clear(Channel& channel);
    /// The monitor of every `CamMonAss` pair is one of the configured mixers.
    bool monitorsConfigured() const;
    bool anyLevelNone() const;

    // Entries, exits, guards and actions of the shared states.
    void enter_stCopReg();
    void enter_stChnProcBegin();
    void enter_stChnProcSave();
    void enter_stChnActivate();
    void enter_stChnProcRun();
    void enter_stChnQuery();
    void enter_stChnSet();
    void enter_stChnRestore();
    void enter_stChnProcHalt();
    /// On leaving `stRscReady`: every channel idle and forgotten; saved views are not put back.
    void leaveMonitors();
    bool copFailed() const { return scpCopCtrl.retval() < 0; }
    bool mixFailed() const { return mixCode < 0; }
    bool firstChannel();
    bool nextChannel();
    bool hasChannels() const { return mcpMix.size() > 0; }
    bool listed(ChnState state) const;
    // Whether some channel is in the list of a state.
    bool anyRun() const { return listed(ChnState::Run); }
    bool anyWait() const { return listed(ChnState::Wait); }
    bool anyQuery() const { return listed(ChnState::Query); }
    bool anySet() const { return listed(ChnState::Set); }
    bool anyRestore() const { return listed(ChnState::Restore); }
    bool anyHalt() const { return listed(ChnState::Halt); }

    int32_t pending = 0;           ///< the handle of the last run or halt sent
    int16_t mixCode = 0;           ///< of the latest mixer answer
    bool procLevelChanged = false; ///< set by every level callback, cleared by the activation
    int16_t gotoLevel = 0;         ///< the goto procedure's level as last told, for the traces

private:
    void move(Channel& channel, ChnState to, bool traced);
    Channel* first(ChnState state) const;
    Channel* byHandle(int32_t handle) const;
    void scpCopCtrl_cbRespond(int16_t code);
    void scpCopCtrl_cbProcRun();
    void scpCopCtrl_cbProcLevel();
    /// Stores a channel's new level and lets the tool react; true for a selection lock.
    bool levelNotice(Channel& channel);
    void mcpMix_cbRespond(Channel& channel, int16_t code);

    vorn::Str key_;
    Channel* cursor_ = nullptr;
    size_t cursorIndex_ = 0;
    uint64_t moves_ = 0;
};

} // namespace monitors
