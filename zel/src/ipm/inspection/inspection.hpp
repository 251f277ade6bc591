// The inspection coordinator of a camera channel. It passes each request on to the channel's strategies, one request
// at a time, and while it is active publishes their results in product coordinates.
#pragma once

#include "ifaces/zel_ifc/iipmenable.hpp"
#include "ifaces/zel_ifc/iipminspect.hpp"
#include "ifaces/zel_ifc/iipmmask.hpp"
#include "ifaces/zel_ifc/iipmstrategy.hpp"
#include "zel/src/frmw/ports.hpp"
#include "zel/src/ipm/result_port.hpp"
#include "zel/src/tools/profiler.hpp"
#include "zel/src/zel/geometry_config.hpp"

namespace zel::ipm::inspection {

/// Stands for one strategy, under that strategy's name.
using IspSvrRep = frmw::Representative<iipmstrategy::Client>;

/// A strategy that refuses a request leaves the strategies in an unknown state: the coordinator then closes for good.
class Inspection : public frmw::ZelComp {
public:
    explicit Inspection(const std::string& name);
    ~Inspection() override;

private:
    struct stRscReady;
    struct stInitMask;
    struct stOperational;
    struct stIdle;
    struct stRequest;
    struct stCheckActive;
    struct stActive;
    struct stInactive;
    struct stFailure;

    /// A client's request on its way through the strategies.
    struct Request {
        const char* state = "";                                    ///< what the log calls this kind of waiting
        std::string call;                                          ///< for the log: the operation and its arguments
        std::function<bool(IspSvrRep&)> send;                      ///< false for a strategy that is not concerned
        std::function<void(IspSvrRep&)> merge = [](IspSvrRep&) {}; ///< takes that strategy's answer
        std::function<void()> respond;                             ///< after the last answer
    };
    struct ImageQuery;
    struct Enable;

    // Attributes and states: inspection.cpp
    bool checkAttributes(const frmw::ZelAttributes& proposed) const override;
    void cbAttributes(const frmw::ZelAttributes& previous) override;
    iipmenable::Server::Handlers activeHandlers();
    void setActive(bool active);
    void fanOut(Request request);
    void cbRespond(IspSvrRep& rep, int16_t status);
    void cbResult(const IspSvrRep& rep, const iipmresult::Result& result);

    // What the strategies report about themselves: strategies.cpp. An update returns whether the value has changed.
    iipmstrategy::Client::Handlers strategyHandlers(IspSvrRep& rep);
    bool updateStrategy();
    bool updateSensVersion();
    bool updateLearnEnable();
    bool updateInspectEnable();
    bool updateReferenceInfo();

    // Learning, references and images: inspect_requests.cpp
    iipminspect::Server::Handlers inspectHandlers();
    vorn::Mrcrd loggedTable(const char* table, const vorn::Mrcrd& rows) const;
    void switchEnable(const Enable& kind, const vorn::cltpctxt& client, const vorn::Mstr& off, const vorn::Mstr& on);
    void queryImage(const ImageQuery& kind, const vorn::cltpctxt& client, const vorn::Mstr& strategies,
                    const vorn::Drect& section, vorn::Lpnt size);
    void reference_query(const vorn::cltpctxt& client, const vorn::Mstr& strategies);
    void reference_extend(const vorn::cltpctxt& client, const vorn::Mrcrd& extensions);
    void reference_clear(const vorn::cltpctxt& client, const vorn::Mstr& strategies);
    void reference_clearext(const vorn::cltpctxt& client, const vorn::Mstr& strategies);

    // Masks: mask_requests.cpp
    iipmmask::Server::Handlers maskHandlers();
    void update(const vorn::cltpctxt& client, int32_t version, const vorn::Mrcrd& tol, const vorn::Mrcrd& mship);
    void query(const vorn::cltpctxt& client, const vorn::Mstr& ids);
    bool sendMasks(IspSvrRep& rep);

    frmw::Attr<bool> mEnableProfiling{this, "EnableProfiling", tools::Profiler::getEnable()};
    frmw::Attr<uint32_t> mVarianceThreshold{this, "VarianceThreshold", 0, frmw::positive};
    frmw::Attr<double> mFormatWidth{this, "FormatWidth", frmw::noDefault};
    GeometryConfig mGeometry{this};
    frmw::Attr<std::string> mIpmId{this, "IpmId", "", frmw::notEmpty};

    TransformCoordinates mTransform;
    vorn::Drect mFormatRect; ///< this channel's part of the format, in product coordinates
    tools::Profiler mProfiler{"Inspection"};
    bool mActive = false; ///< outlasts a resource fault

    Request mRequest;
    vorn::Mrcrd mAnswer; ///< of the query in progress, so far

    int32_t mMaskVersion = 0;
    iipmmask::Update mMasks;

    int32_t mSensVersion = 0; ///< the oldest that a strategy works with
    // One row per strategy.
    vorn::Mrcrd mStrategy{iipmresult::rdfStrategy()};
    vorn::Mrcrd mReferenceInfo{iipminspect::rdfReferenceInfo()};
    vorn::Mrcrd mInspectEnable{iipminspect::rdfInspectEnable()};
    vorn::Mrcrd mLearnEnable{iipminspect::rdfLearnEnable()};

    frmw::ServerPort<iipmenable::Server> spActive{this, "spActive", activeHandlers()};
    frmw::ServerPort<iipminspect::Server> spIpmInspect{this, "spIpmInspect", inspectHandlers()};
    frmw::ServerPort<iipmmask::Server> spIpmMask{this, "spIpmMask", maskHandlers()};
    frmw::ServerPort<iipmresult::Server> spIpmResult{this, "spIpmResult",
                                                     resultHandlers(name(), mFormatRect, mStrategy, mSensVersion)};
    frmw::MultiClientPort<iipmstrategy::Client> mcpIpmStrategy{
        this, "mcpIpmStrategy", frmw::required, [this](IspSvrRep& rep) { return strategyHandlers(rep); }};
};

} // namespace zel::ipm::inspection
