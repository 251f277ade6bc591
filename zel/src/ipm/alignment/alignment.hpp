// The component that cuts one camera's endless stream of lines into formats, in step with the other
// channels, and hands their images to the format buffer. It is the frame of ports, attributes and
// states around the pipeline in AlgFmRep; docs/alignment.md describes the whole.
#pragma once

#include "ifaces/zel_ifc/ialgctrl.hpp"
#include "ifaces/zel_ifc/ialgsync.hpp"
#include "ifaces/zel_ifc/izelformat.hpp"
#include "platform/vorn/fsm/vornfsm.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "zel/src/ipm/alignment/alg_debug_port.hpp"
#include "zel/src/ipm/alignment/alg_fm_rep.hpp"

namespace zel::alignment {

class Alignment : public frmw::ZelComp, private IFormatCtrlCallb {
public:
    // The numbers that "spAlgCtrl" speaks. Its AlgState is 0 until the first format, then a SyncState.
    enum CtrlState : int16_t { Stopped = 0, Running = 1 };
    enum RefState : int16_t { NoReference = 0, Untrained = 1, Trained = 2 };
    enum RefCommand : int16_t { Refresh = 2 };

    explicit Alignment(const std::string& name);
    ~Alignment() override;

    /// The ports open only while this connection to the format buffer is open.
    void connect(FormatCtrlSvrPort& formatBuffer);

private:
    using AlgSvrRep = frmw::Representative<ialgsync::Client>;

    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stConfigureComponents, stFailure, stOperational,
        stCheck, stIdle, stWaitStart, stWaitShift, stWaitAnchor, stWaitRefCmd, stWaitRefSet,
    };
    enum Event {
        evRscReady, evRscFault, evRscChange, evAbort, evDetach, evStart, evStop, evSyncOpen,
        evShift, evAnchor, evRefCmd, evRefSet, evShiftDone, evAnchorDone, evRefCmdDone, evRefSetDone,
    };
    // clang-format on

    /// The control request being carried out. There is at most one, since the queue is halted meanwhile.
    struct Request {
        vorn::cltpctxt client;
        Token token = 0;
        double startOffset = 0.0;
        vorn::Dpnt shift;
        vorn::Drect anchor;
        int16_t refCmd = 0;
        vorn::Mrcrd refSet;
    };

    /// What lasts as long as the ports are open.
    struct Operation {
        Request request;
        vorn::cltpctxt starter; ///< the processing stops when this client leaves
        bool detachPending = false;
        bool projDisabled = false;
        vorn::Drect acceptedAnchor;
        vorn::Dpnt shiftSum; ///< since that anchor was accepted
        vorn::Drect anchor;  ///< where it lies now
    };

    /// What a change of the attributes calls for.
    struct Changes {
        bool reconfigure = false;
        bool workAttr = false;
    };

    // alignment.cpp: attributes and states
    bool checkAttributes(const frmw::ZelAttributes& proposed) const override;
    void cbAttributes(const frmw::ZelAttributes& previous) override;
    std::optional<Changes> calcAttributes();
    void printAttributes() const;
    void cbOpen(const FormatCtrlSvrPort&) override;
    void cbClose(const FormatCtrlSvrPort&) override;
    vorn::Tables tables();
    bool check_rsc() const { return m_RscOk && m_FormatCtrl.isOpen(); }
    bool check_all_sync_open() const { return mcpAlgSync.isopen(); }
    void configure();
    void enter_stOperational();
    void leave_stOperational();
    void trace(std::string_view text) const;

    // alignment_control.cpp: "spAlgCtrl"
    ialgctrl::Server::Handlers controlHandlers();
    void start(const vorn::cltpctxt& client, double offset);
    void stop(const vorn::cltpctxt& client);
    void executeCmd(const char* command, Event event, Request request);
    void execute(Event event, Request request);
    void releaseClient(const vorn::cltpctxt& client, Event event);
    void respondCmd(int16_t code);
    void handle_start();
    void handle_stop();
    void handle_detach();
    void stopProcessing();
    bool doShift();
    bool doAnchor();
    bool doRefCmd();
    bool doRefSet();
    void processFmInfo(const FmInfo& info, Token token);
    void finishCommand(const FmInfo& info, Token token, Event done);
    void shiftAnchor();
    void acceptAnchor();
    void changeAlgState(int16_t state);
    void changeRefState(RefState state);

    // alignment_outputs.cpp: the peers, and the other ports
    void processOutput(const FmOutput& output, Token token);
    ialgsync::Client::Handlers peerHandlers(AlgSvrRep& peer);
    void onSyncOpenClose(const AlgSvrRep& peer, bool open);
    void setProjState(const vorn::cltpctxt& client, bool disabled);
    FmCmd projStateCmd() const { return {.m_Cmd = FmCmd::ProjState, .m_On = !m_Op.projDisabled}; }
    FmCmd debugCmd() const { return {.m_Cmd = FmCmd::SetDebug, .m_On = m_Debug.isDebugEnabled()}; }
    /// Adds log lines for the comings and goings of clients.
    template <class Handlers>
    Handlers traced(const std::string& port, Handlers handlers) const {
        handlers.attachackn = [=, this] { trace("attachreq " + port + "()"); };
        handlers.detach = [=, this] { trace("detach " + port + "()"); };
        handlers.abort = [=, this] { trace("abort " + port + "()"); };
        return handlers;
    }

    const AlgAttributes m_Attr{this};
    FmWorkAttr m_WorkAttr;
    double m_OffsX = 0.0; ///< tool x of the sheet's centre: the start's offset plus all shifts
    vorn::Mstrpair m_SyncPeers;
    bool m_RscOk = false;
    bool m_CfgFailure = false;

    Operation m_Op;
    Token m_NextToken = firstClientToken;
    CtrlState m_CtrlState = Stopped;
    int16_t m_AlgState = 0;
    RefState m_RefState = NoReference;
    vorn::Mrcrd m_Reference;
    vorn::Mrcrd m_BalancedFmtOut{izelformat::rdfFormatInfo(), 1};

    FormatCtrlCltPort m_FormatCtrl{this};
    AlgFmRep m_FmRep;
    vorn::vornfsm m_Fsm{tables()};

    frmw::ServerPort<ialgctrl::Server> spAlgCtrl{this, "spAlgCtrl", controlHandlers()};
    frmw::ServerPort<ialgsync::Server> spAlgSync{this, "spAlgSync", traced("spAlgSync", ialgsync::Server::Handlers{})};
    frmw::ServerPort<izelformat::Server> spFormat{
        this, "spFormat",
        traced("spFormat", izelformat::Server::Handlers{.getFormatInfo = [this] { return m_BalancedFmtOut; }})};
    frmw::ServerPort<idigout::Server> spDisableProj{
        this, "spDisableProj",
        traced("spDisableProj", idigout::Server::Handlers{.getState = [this] { return m_Op.projDisabled; },
                                                          .setState = vorn::method(this, &Alignment::setProjState)})};
    AlgDebugPort m_Debug{*this, [this] { m_FmRep.put(debugCmd()); }};
    frmw::MultiClientPort<ialgsync::Client> mcpAlgSync{this, "mcpAlgSync",
                                                       vorn::method(this, &Alignment::peerHandlers)};
};

} // namespace zel::alignment
