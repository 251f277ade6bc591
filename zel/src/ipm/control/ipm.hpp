// The single point of control of a camera channel. It turns the central control's commands into requests to the
// alignment and the inspection, and reports how far the channel has come.
#pragma once

#include "ifaces/zel_ifc/ialgctrl.hpp"
#include "ifaces/zel_ifc/iipmenable.hpp"
#include "ifaces/zel_ifc/izelctrl.hpp"
#include "platform/vorn/fsm/vornfsm.hpp"
#include "zel/src/frmw/ports.hpp"

#include <deque>

namespace zel::ipm {

/// A command's answer says that it was taken; only the state says that it has had its effect.
class Ipm : public frmw::ZelComp {
public:
    explicit Ipm(const std::string& name);
    ~Ipm() override;

private:
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady,
        ZelPrepareOff, stStopAlg, stStopIsp, stWaitAllOff, ZelOff,
        ZelOn, ZelPrepareUnaligned, stStartAlg, ZelUnaligned,
        ZelPrepareStabilized, ZelStabilized,
        ZelPrepareFormatAligned, stTrainFormat, stWaitFormatAligned,
        ZelFormatAligned, stFormatAlignedIdle, stFormatAlignedShift,
        ZelPrepareSubformatAligned, stTrainSubformat, stWaitSubformatAligned, ZelSubformatAligned,
        ZelPrepareInspecting, stStartIsp, stWaitInspecting, ZelInspecting,
    };
    enum Event {
        evRscReady, evRscFault, evStateChg, evRefStateChg, evAlgRsp, evIspRsp,
        evStart, evStop, evFormatStabilize, evFormatTrain, evSubformatTrain, evInspectionStart, evShift,
    };
    // clang-format on

    struct AlgRequest {
        std::function<void()> send;
        bool anchor = false; ///< answered straight to the client; any other is the machine's
    };

    // The machine: ipm_states.cpp
    vorn::Tables tables();
    bool checkRsc() const { return scpAlgCtrl.isopen() && scpIspActive.isopen(); }
    bool checkAllOff() const;
    bool checkIspActive() const;
    bool checkFormatAligned() const;
    void enter_stRscReady();
    void leave_stRscReady();
    template <int16_t state>
    void report();
    void changeState(int16_t state);
    void startAlg();
    void stopAlg();
    void startIsp();
    void stopIsp();
    void trainFormat();
    void trainSubformat();
    void shift();

    // The ports: ipm.cpp
    izelctrl::Server::Handlers controlHandlers();
    ialgctrl::Client::Handlers alignmentHandlers();
    iipmenable::Client::Handlers inspectionHandlers();
    bool isOn() const;
    void processCtrl(const vorn::cltpctxt& client, const char* cmd, bool allowed, Event event);
    void beginCmd(const vorn::cltpctxt& client);
    void finishCmd();
    void setAnchor(const vorn::cltpctxt& client, const vorn::Drect& anchor);
    void askAlignment(AlgRequest request);
    void cbAlgRespond(int16_t status);
    void cbOpenOrClose();

    int16_t mState = izelctrl::State::Off;
    vorn::cltpctxt mCmdCtxt; ///< the queue is halted until it is answered
    int16_t mCmdStatus = 0;  ///< its answer
    double mXOffset = 0;     ///< mm
    vorn::Dpnt mShift;       ///< mm

    /// The first is outstanding. `start` is answered early, so a stop or an anchor may have to wait behind it.
    std::deque<AlgRequest> mAlgRequests;

    // As last reported.
    int16_t mAlgCtrlState = 0;
    int16_t mAlgRefState = 0;
    int16_t mIspState = 0;
    vorn::Drect mAnchor;
    vorn::Mrcrd mReference{izelctrl::rdfRefdata()};

    frmw::ServerPort<izelctrl::Server> spZelCtrl{this, "spZelCtrl", controlHandlers()};
    frmw::ClientPort<ialgctrl::Client> scpAlgCtrl{this, "scpAlgCtrl", alignmentHandlers()};
    frmw::ClientPort<iipmenable::Client> scpIspActive{this, "scpIspActive", inspectionHandlers()};
    vorn::vornfsm mFsm{tables()};
};

} // namespace zel::ipm
