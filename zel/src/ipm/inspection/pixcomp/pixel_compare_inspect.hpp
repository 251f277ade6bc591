// The pixel-compare inspection strategy of one camera channel. It hands every format of the format buffer to its
// engine, reports exactly one result for each, in order, and serves the coordinator's requests one at a time.
#pragma once

#include "ifaces/zel_ifc/iipmstrategy.hpp"
#include "zel/src/frmw/ports.hpp"
#include "zel/src/ipm/formatbuffer/format_data_port.hpp"
#include "zel/src/ipm/inspection/pixcomp/pix_comp_proxy.hpp"
#include "zel/src/ipm/inspection/pixcomp/strategy_records.hpp"
#include "zel/src/zel/geometry_config.hpp"

#include <deque>
#include <optional>

namespace zel::ipm::inspection::pixcomp {

class PixelCompareInspect : public frmw::ZelComp, public IFormatDataCallb {
public:
    explicit PixelCompareInspect(const std::string& name);
    ~PixelCompareInspect() override;

    /// Once, before the format buffer opens its port.
    void connect(FormatDataSvrPort& formats) { mFormatData.connect(formats); }

private:
    struct stRscReady;
    struct stOperational;
    struct stIdle;
    struct stRequest;

    enum class ProcessMode { Processed, SkipWrpData, SkipWrpQuality, SkipQueue, SkipError };

    struct ProcessResult {
        uint32_t format;
        std::future<impl::ProcessOut> result; ///< only when Processed
        ProcessMode mode;
        double quality; ///< of the alignment
    };

    /// The engine's work that stRequest waits for.
    struct Request {
        const char* state = "";
        vorn::cltpctxt client;        ///< nobody when a change of attributes is behind it
        std::function<void()> finish; ///< takes the engine's answer and publishes it
    };

    // Attributes and states: pixel_compare_inspect.cpp
    bool checkAttributes(const frmw::ZelAttributes& proposed) const override;
    void cbAttributes(const frmw::ZelAttributes& previous) override;
    bool isWorkable() const;
    bool formatFitsEngine() const;
    impl::Configuration configuration() const;
    vorn::Lrect cameraRect() const;
    void configureImpl();
    void resetImpl();
    void open_spStrategy();
    void startRequest(Request request);
    void respond_evt();
    void applyPendingChanges();

    // The strategy port: requests.cpp
    iipmstrategy::Server::Handlers makeHandlers();
    template <class Operation, class Publish>
    void serve(const char* state, const vorn::cltpctxt& client, Operation operation, Publish publish);
    template <class Operation>
    void changeReference(const char* state, const vorn::cltpctxt& client, Operation operation);
    void learn_enable(const vorn::cltpctxt& client, bool on);
    void inspect_enable(const vorn::cltpctxt& client, bool on);
    void reference_clear(const vorn::cltpctxt& client);
    void reference_clearext(const vorn::cltpctxt& client);
    void reference_extend(const vorn::cltpctxt& client, int32_t number);
    void reference_query(const vorn::cltpctxt& client);
    void refimage_query(const vorn::cltpctxt& client, const vorn::Drect& section, const vorn::Lpnt& size);
    void sensimage_query(const vorn::cltpctxt& client, const vorn::Drect& section, const vorn::Lpnt& size);
    void mask_update(const vorn::cltpctxt& client, int32_t version, const vorn::Mrcrd& tol, const vorn::Mrcrd& mship);
    void mask_query(const vorn::cltpctxt& client, const vorn::Mstr& ids);
    vorn::Mrcrd getReferenceInfo() const;
    vorn::Mstr getMasklist() const;
    void sendMasks(const vorn::cltpctxt& client);
    void reconfigure();
    CameraFrame cameraFrame() const { return {name(), mTransform, mIpmId}; }
    void publishState(impl::StrategyState state);
    void publishReferenceInfo(const impl::ReferenceInfoStruct& info, uint32_t startPos);

    // Formats and their results: results.cpp
    void cbOpen(const FormatDataSvrPort& port) override;
    void cbClose(const FormatDataSvrPort& port) override;
    void cbBuffer(uint32_t formatId, FormatInfo::quality_ quality) override;
    void update_FormatDataOkay();
    bool formatDataFits() const;
    void queue_result(ProcessResult entry);
    void result_evt();
    void reportFront();
    void noteSkipped(const ProcessResult& entry);
    void flush_queue();

    template <class T>
    using Attr = frmw::Attr<T>;

    Attr<bool> mProfilingEnable{this, "ProfilingEnable"};
    Attr<int8_t> mDeferredBuffers{this, "DeferredBuffers", 1, frmw::notNegative};
    Attr<int16_t> mFormatsToTrain{this, "FormatsToTrain", 0, frmw::positive};
    Attr<double> mLuminanceRangeLearn{this, "LuminanceRangeLearn", 0.0, frmw::notNegative};
    Attr<double> mLuminanceRangeInspect{this, "LuminanceRangeInspect", 0.0, frmw::notNegative};
    Attr<double> mDynamicDeepen{this, "DynamicDeepen", 0.2, frmw::notNegative};
    Attr<vorn::Lpnt> mJitter{this, "Jitter", {-1, -1}, [](vorn::Lpnt reach) { return reach.x >= 0 && reach.y >= 0; }};
    Attr<int16_t> mDeepenRef{this, "DeepenRef", 0, frmw::notNegative};
    Attr<int16_t> mStructureThreshold{this, "StructureThreshold", 0, frmw::positive};
    Attr<int16_t> mMaxNumRegions{this, "MaxNumRegions", 0, frmw::notNegative};
    Attr<int16_t> mMinSizeRegions{this, "MinSizeRegions", 0, frmw::positive};
    Attr<int16_t> mMinWidthRegions{this, "MinWidthRegions", 0, frmw::positive};
    Attr<int16_t> mMinHeightRegions{this, "MinHeightRegions", 0, frmw::positive};
    Attr<double> mMinFillfactorRegions{this, "MinFillfactorRegions", 0.0, frmw::positive};
    Attr<int16_t> mMaxNumSizeRegions{this, "MaxNumSizeRegions", 0, frmw::notNegative};
    Attr<int16_t> mMaxNumWidthRegions{this, "MaxNumWidthRegions", 0, frmw::notNegative};
    Attr<int16_t> mMaxNumHeightRegions{this, "MaxNumHeightRegions", 0, frmw::notNegative};
    GeometryConfig mGeometry{this};
    Attr<vorn::Str> mConfiguredIpmId{this, "IpmId", "", frmw::notEmpty};
    Attr<uint32_t> mMaxFormatLines{this, "MaxFormatLines"};

    // Of the last workable attributes.
    TransformCoordinates mTransform;
    std::string mIpmId;

    // Changes of attributes that wait for stIdle.
    bool mReconfigurePending = false;
    bool mMaskUpdatePending = false;
    bool mOperational = false;
    Request mRequest;

    // What the getters answer, so that they never wait for the engine.
    vorn::Drect mFrameRect;
    impl::ReferenceInfoStruct mReferenceInfo;
    uint32_t mStartPos = 0;
    bool mLearnEnable = false;
    bool mInspectEnable = false;
    impl::StrategyState mState = impl::StrategyState::Inactive;
    /// The state that a skipped format lowered; an answer of the engine that only gives it back does not raise it, but
    /// a processed format or any other state does.
    std::optional<impl::StrategyState> mLoweredFrom;
    int32_t mSensVersion = 0;
    vorn::Mrcrd mMaskTol; ///< as sent, in product coordinates
    vorn::Mrcrd mMaskMship;

    FormatDataCltPort mFormatData{this};
    bool mFormatDataOpen = false;
    bool mFormatDataOkay = false; ///< the buffer's images have the engine's size
    uint32_t mNextFormat = 0;     ///< follows the last one announced
    std::deque<ProcessResult> mResults;

    tools::Profiler mProfiler{name()};
    frmw::ServerPort<iipmstrategy::Server> spStrategy{this, "spStrategy", makeHandlers()};
    vorn::kernel_event mRespondEvt{[this] { respond_evt(); }};
    vorn::kernel_event mResultEvt{[this] { guarded("result_evt", [this] { result_evt(); }); }};
    impl::PixCompProxy mImpl{name() + "Impl"}; ///< last: its thread triggers the events
};

} // namespace zel::ipm::inspection::pixcomp
