// The central control: serves `izelctrl` as if all image-processing processes were one, and switches the line camera
// round their start and stop. See docs/central-control.md.
#pragma once

#include "ifaces/trigger_ifc/ilinecam.hpp"
#include "ifaces/zel_ifc/izelctrl.hpp"
#include "platform/vorn/fsm/vornfsm.hpp"
#include "zel/src/frmw/ports.hpp"

#include <set>

namespace zel::ccm {

class Ccm : public frmw::ZelComp {
public:
    explicit Ccm(const std::string& name);
    ~Ccm() override;

private:
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stFailure,
        stCheckIpms, stLinecamTurnOff, stCheckOff, stStopAllValid, stWaitAllOff,
        stCcmOpen, ZelOff, ZelOn,
        ZelPrepareUnaligned, stLinecamResetCnt, stLinecamResetRev, stStartIpms, stLinecamTurnOn, ZelUnaligned,
        ZelPrepareStabilized, ZelStabilized, ZelPrepareFormatAligned, ZelFormatAligned,
        ZelPrepareSubformatAligned, ZelSubformatAligned, ZelPrepareInspecting, ZelInspecting,
        ZelPrepareOff, stStopLinecamTurnOff, stStopWaitOff, stStopped,
    };
    enum Event {
        evFormatShift, evRscReady, evRscFault, evRscChg, evFailure, evStart, evStop, evLinecamRsp,
        evFormatStabilize, evFormatTrain, evSubformatTrain, evInspectionStart, evSetAnchor,
        evAllOff, evAllUnaligned, evAllStabilized, evAllFormatAligned, evAllSubformatAligned, evAllInspecting,
        evAllResponded,
    };
    // clang-format on

    /// What a process has last reported. The reference outlasts a lost connection.
    struct Reports {
        int16_t state = izelctrl::State::Off;
        vorn::Mrcrd reference;
    };
    using CcmSvrRep = frmw::Representative<izelctrl::Client, Reports>;

    /// A request that goes to every process as it comes.
    struct Command {
        const char* name;
        Event event;
        std::function<int(izelctrl::Client&)> send;
        std::string detail = {}; ///< its argument, for the log
    };

    void cbAttributes(const frmw::ZelAttributes& previous) override;

    // commands.cpp: the clients' requests
    izelctrl::Server::Handlers makeHandlers();
    void start(const vorn::cltpctxt& client, double xoffs);
    void stop(const vorn::cltpctxt& client);
    void format_shift(const vorn::cltpctxt& client, const vorn::Dpnt& shift);
    void setAnchor(const vorn::cltpctxt& client, const vorn::Drect& anchor);
    void reference_query(const vorn::cltpctxt& client);
    void forgetClient(const vorn::cltpctxt& client, const char* operation);
    bool isRunning() const;
    bool admit(const vorn::cltpctxt& client, const char* request, bool allowed) const;
    void forward(const vorn::cltpctxt& client, const Command& command);
    void setActiveCtxt(const vorn::cltpctxt& client, Event event);
    void answerActiveCtxt(int16_t status);

    // ccm.cpp: the processes and the line camera
    izelctrl::Client::Handlers handlersOf(CcmSvrRep& rep);
    ilinecam::Client::Handlers makeLinecamHandlers();
    void send(CcmSvrRep& rep, const Command& command);
    void abortAllSvr();
    void onSvrOpen(CcmSvrRep& rep);
    void onSvrClose(CcmSvrRep& rep);
    void onSvrRespond(CcmSvrRep& rep, int16_t status);
    void onSvrState(CcmSvrRep& rep, int16_t state);
    void onSvrAnchor(const CcmSvrRep& rep, const vorn::Drect& anchor);
    void onSvrReference(CcmSvrRep& rep, const vorn::Mrcrd& reference);
    void combineReferences(uint32_t formatId);
    void cbLinecamOpen();
    void cbLinecamClose();
    void cbLinecamRespond(int16_t status);

    // states.cpp: the machine
    vorn::Tables tables();
    bool checkAllOpen() const;
    bool checkStatesMatch(int16_t state) const;
    bool checkStatesOr(int16_t state1, int16_t state2) const;
    bool checkAllOff() const;
    bool checkWaitAllOff() const;
    template <int16_t state>
    bool checkAllRunningIn() const;
    bool checkNobodyAwaited() const;
    void changeState(int16_t state);
    template <int16_t state>
    void setState();
    template <tools::TLogLevel level>
    void traceEntry();
    template <int16_t state>
    void enterZel();
    void leave_stRscReady();
    void enter_stCcmOpen();
    void leave_stCcmOpen();
    void startIpms();
    void stopAllValid();
    void awaitInternally(const char* operation);
    void finishStartCmd();
    void finishStopCmd();
    ilinecam::Client& freeLinecam(const char* step);
    void resetLinecamCnt();
    void resetLinecamRev();
    void turnLinecamOn();
    void turnLinecamOff();

    frmw::Attr<std::string> mJobDataBase{this, "JobDataBase"};
    frmw::Attr<std::string> mScpMalCtrl{this, "scpMalCtrl"}; ///< accepted and not used

    int16_t mCommonState = izelctrl::State::Off;
    /// Set until a start has completed with this line camera: processes found running are then stopped, not adopted.
    bool mRestart = true;
    double mStartXoffs = 0.0;
    vorn::Drect mAnchor;
    vorn::Mrcrd mCombinedReference;

    vorn::cltpctxt mActiveCtxt;           ///< whose request is being served
    std::set<const CcmSvrRep*> mWaitlist; ///< who owes an answer
    bool mInternalRequest = false;        ///< the machine has asked them, so their answers end no client's request
    int16_t mCollectedRsp = 0;

    frmw::ServerPort<izelctrl::Server> spZelCtrl{this, "spZelCtrl", makeHandlers()};
    frmw::ClientPort<ilinecam::Client> scpLinecam{this, "scpLinecam", makeLinecamHandlers()};
    frmw::MultiClientPort<izelctrl::Client, Reports> mcpIpmCtrl{this, "mcpIpmCtrl",
                                                                vorn::method(this, &Ccm::handlersOf)};
    vorn::vornfsm mFsm{tables()};
};

} // namespace zel::ccm
