// The monitors of the video mixer as coordinated procedures, one per monitor, for the tools that put pictures on them.
// A tool begins a procedure per monitor at the process coordination; to show a picture it runs it, waits for the
// grant, saves what the monitor showed and sets its own view; to give the monitor up it puts the saved view back and
// halts the procedure. Each channel is in the list of its state; the state machine takes the work in the order run,
// query, set, restore, halt. A tool fills the channels' new views in its `stChnSetImage` and lists the shared rows of
// `MonitorRows` in its tables.
#pragma once

#include "ifaces/vistral_ifc/ipixer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/common/coordination/cop_port.hpp"

#include <array>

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
    template <ChnState state>
    bool has() const {
        return listed(state);
    }
    template <ChnState state>
    bool lacks() const {
        return !listed(state);
    }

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

namespace detail {

template <class Row, size_t n>
constexpr auto asArray(const Row (&rows)[n]) {
    return std::to_array(rows);
}
template <class Row, size_t n>
constexpr auto asArray(const std::array<Row, n>& rows) {
    return rows;
}
template <class Row, size_t n, size_t m, size_t... i, size_t... j>
constexpr std::array<Row, n + m> concat(const std::array<Row, n>& a, const std::array<Row, m>& b,
                                        std::index_sequence<i...>, std::index_sequence<j...>) {
    return {a[i]..., b[j]...};
}
template <class Row, size_t n, size_t m>
constexpr std::array<Row, n + m> concat(const std::array<Row, n>& a, const std::array<Row, m>& b) {
    return concat(a, b, std::make_index_sequence<n>(), std::make_index_sequence<m>());
}

} // namespace detail

/// The rows of several tables as one, in their order.
template <class First, class... Rest>
constexpr auto join(const First& first, const Rest&... rest) {
    if constexpr (sizeof...(rest) == 0)
        return detail::asArray(first);
    else
        return detail::concat(detail::asArray(first), join(rest...));
}

/// The shared rows, for a tool `T` whose states carry the shared names. `continuation` follows the registration.
template <class T, auto continuation>
struct MonitorRows {
    using State = decltype(continuation);
    using Step = vorn::rows::StateRow<T, State>;
    using Row = vorn::rows::Transition<T, State>;
    template <ChnState state>
    static constexpr auto has = [](T& self) { return self.template has<state>(); };
    template <ChnState state>
    static constexpr auto lacks = [](T& self) { return self.template lacks<state>(); };

    // clang-format off
    static constexpr std::array states{
        Step{T::stCopReg,       T::stRscReady,    vorn::rows::leaf, [](T& self) { self.enter_stCopReg(); }},
        Step{T::stChnProcBegin, T::stRscReady,    vorn::rows::leaf, [](T& self) { self.enter_stChnProcBegin(); }},
        Step{T::stChnProcSave,  T::stRscReady,    vorn::rows::leaf, [](T& self) { self.enter_stChnProcSave(); }},
        Step{T::stChnSetImage,  T::stOperational, vorn::rows::leaf, [](T& self) { self.enter_stChnSetImage(); }},
        Step{T::stChnActivate,  T::stOperational, vorn::rows::leaf, [](T& self) { self.enter_stChnActivate(); }},
        Step{T::stChkList,      T::stOperational, vorn::rows::leaf},
        Step{T::stChnProcRun,   T::stOperational, vorn::rows::leaf, [](T& self) { self.enter_stChnProcRun(); }},
        Step{T::stChnQuery,     T::stOperational, vorn::rows::leaf, [](T& self) { self.enter_stChnQuery(); }},
        Step{T::stChnSet,       T::stOperational, vorn::rows::leaf, [](T& self) { self.enter_stChnSet(); }},
        Step{T::stChnRestore,   T::stOperational, vorn::rows::leaf, [](T& self) { self.enter_stChnRestore(); }},
        Step{T::stChnProcHalt,  T::stOperational, vorn::rows::leaf, [](T& self) { self.enter_stChnProcHalt(); }},
    };
    static constexpr auto copFailed = [](T& self) { return self.copFailed(); };
    static constexpr auto mixFailed = [](T& self) { return self.mixFailed(); };
    static constexpr std::array registration{
        Row{T::stCopReg,       evCopRsp,     T::stRscFault,      vorn::rows::when(copFailed)},
        Row{T::stCopReg,       evCopRsp,     T::stChnProcBegin,  vorn::rows::when([](T& self) { return self.firstChannel(); })},
        Row{T::stCopReg,       evCopRsp,     continuation},
        Row{T::stChnProcBegin, evCopRsp,     T::stRscFault,      vorn::rows::when(copFailed)},
        Row{T::stChnProcBegin, evCopRsp,     T::stChnProcSave},
        Row{T::stChnProcSave,  vorn::FrameworkEvent::evTrans, T::stChnProcBegin, vorn::rows::when([](T& self) { return self.nextChannel(); })},
        Row{T::stChnProcSave,  vorn::FrameworkEvent::evTrans, continuation},
    };
    /// The first rows of `stChkList`; a tool may add its own checks behind them, before `dispatchEnd`.
    static constexpr std::array dispatch{
        Row{T::stChkList,      vorn::FrameworkEvent::evTrans, T::stChnProcRun,  vorn::rows::when(has<ChnState::Run>)},
        Row{T::stChkList,      vorn::FrameworkEvent::evTrans, T::stChnQuery,    vorn::rows::when(has<ChnState::Query>)},
        Row{T::stChkList,      vorn::FrameworkEvent::evTrans, T::stChnSet,      vorn::rows::when(has<ChnState::Set>)},
        Row{T::stChkList,      vorn::FrameworkEvent::evTrans, T::stChnRestore,  vorn::rows::when(has<ChnState::Restore>)},
        Row{T::stChkList,      vorn::FrameworkEvent::evTrans, T::stChnProcHalt, vorn::rows::when(has<ChnState::Halt>)},
    };
    static constexpr std::array dispatchEnd{
        Row{T::stChkList,      vorn::FrameworkEvent::evTrans, T::stIdle},
        Row{T::stChnSetImage,  vorn::FrameworkEvent::evTrans, T::stChnActivate},
        Row{T::stChnActivate,  vorn::FrameworkEvent::evTrans, T::stChkList},
        Row{T::stChnProcRun,   evCopRsp,     T::stChkList,       vorn::rows::when(lacks<ChnState::Wait>)},
        Row{T::stChnProcRun,   evCopRsp,     T::stChnProcRun,    vorn::rows::when(has<ChnState::Run>)},
        Row{T::stChnProcRun,   evProcRun,    T::stChkList,       vorn::rows::when(lacks<ChnState::Wait>)},
        Row{T::stChnQuery,     evMixPortRsp, T::stRscFault,      vorn::rows::when(mixFailed)},
        Row{T::stChnQuery,     evMixPortRsp, T::stChkList,       vorn::rows::when(lacks<ChnState::Query>)},
        Row{T::stChnSet,       evMixPortRsp, T::stRscFault,      vorn::rows::when(mixFailed)},
        Row{T::stChnSet,       evMixPortRsp, T::stChkList,       vorn::rows::when(lacks<ChnState::Set>)},
        Row{T::stChnRestore,   evMixPortRsp, T::stRscFault,      vorn::rows::when(mixFailed)},
        Row{T::stChnRestore,   evMixPortRsp, T::stChkList,       vorn::rows::when(lacks<ChnState::Restore>)},
        Row{T::stChnProcHalt,  evCopRsp,     T::stRscFault,      vorn::rows::when(copFailed)},
        Row{T::stChnProcHalt,  evCopRsp,     T::stChnProcHalt,   vorn::rows::when(has<ChnState::Halt>)},
        Row{T::stChnProcHalt,  evCopRsp,     T::stChkList},
    };
    // clang-format on
};

} // namespace monitors
