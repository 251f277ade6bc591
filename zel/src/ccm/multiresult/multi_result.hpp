// The last station of an inspection result: keeps the clusters that pass the sensitivity thresholds, fetches their
// images from the image-processing processes, and serves each client at the size it asked for. See docs/results.md.
#pragma once

#include "ifaces/zel_ifc/izelresult.hpp"
#include "zel/src/ccm/multiresult/mrs_svr_rep2.hpp"
#include "zel/src/ccm/multiresult/result_worker.hpp"
#include "zel/src/ccm/multiresult/sens_sets.hpp"
#include "zel/src/frmw/ports.hpp"
#include "zel/src/zel/geometry_config.hpp"

#include <set>

namespace zel::ccm::multiresult {

class MultiResult : public frmw::ZelComp {
public:
    explicit MultiResult(const std::string& name);
    ~MultiResult() override;

private:
    struct stRscReady;
    using CltInfo_ = MultiResultResult::CltInfo_;
    using MrsSvrRep = frmw::Representative<iipmbuffer::Client>;
    using Holder = frmw::Representative<iipmbuffer::Client, std::optional<MrsSvrRep2>>;

    // multi_result.cpp: attributes, states, and the port to the multi-classification
    /// Runs `body` and logs what it throws, after "<name>.<where>: ". False if it has thrown.
    bool guardedAt(std::string_view where, const std::function<void()>& body) const;
    bool checkAttributes(const frmw::ZelAttributes& proposed) const override;
    void cbAttributes(const frmw::ZelAttributes& previous) override;
    void enter_stRscReady();
    void leave_stRscReady();
    void stop();
    izelresult::Client::Handlers classificationHandlers();
    void updateStrategy(const vorn::Mrcrd& strategies);
    void updateSensVersion(int32_t version);

    // intake.cpp: from clusters to defects
    void cbResult(const izelresult::Result& combined);
    void processCbResult(const izelresult::Result& combined);
    void takeNewCluster(vorn::Mrcrd::ConstRow row, MultiResultResult& result);
    void takeUpdatedCluster(vorn::Mrcrd::ConstRow row, MultiResultResult& result);
    void takeEndedCluster(int32_t clusterId, MultiResultResult& result);
    int32_t beginDefect(vorn::Mrcrd::ConstRow row, MultiResultResult& result);
    bool imageIsDue(const MultiResultResult& result) const;
    ImagePlan planImage(vorn::Mrcrd::ConstRow row, int32_t defectId, MultiResultResult& result);

    // format_buffers.cpp: holding, querying and freeing formats
    iipmbuffer::Client::Handlers queryHandlers(MrsSvrRep& rep);
    iipmbuffer::Client::Handlers holderHandlers(Holder& rep);
    void joinIpmBuffer();
    void cbBuffer(const Holder& rep, const vorn::Mrcrd& info);
    void freeAllSvr(uint32_t formatId);
    void freeFormatsBefore(uint32_t firstResult);
    void checkInQueue();
    void queryDefectImages(const MultiResultResult& result);
    bool mquery(const std::string& ipm, uint32_t formatId, const vorn::Mrcrd& sections);
    void cbMQueryRespond(const MrsSvrRep& rep, int16_t status);
    void nextResultToProcess();
    void diagnose() const;

    // servers.cpp: the ports for sensitivity sets and for results
    iccmsens::Server::Handlers sensHandlers();
    izelresult::Server::Handlers resultHandlers();
    vorn::Mrcrd getStrategy() const;
    void update(const vorn::cltpctxt& client, int32_t version, const vorn::Mrcrd& sets);
    void enable(const vorn::cltpctxt& client, bool on, const vorn::Lpnt& imgSize);
    void disable(const vorn::cltpctxt& client);
    void query(const vorn::cltpctxt& client, const vorn::Lpnt& imgSize);
    void sendCbResults_emptyRect(const MultiResultResult& result);
    void evt_cbResult(const CltInfo_& recipient, const MultiResultResult& copy);
    void announce(const MultiResultResult& result);
    void convertAndSendResult(const vorn::cltpctxt& client, const MultiResultResult& result);

    frmw::Attr<double> mDefectImageBorder{this, "DefectImageBorder", 0.0};
    frmw::Attr<double> mDefectImageMinSize{this, "DefectImageMinSize", 0.0};
    frmw::Attr<bool> mDrawDefectFrame{this, "DrawDefectFrame", false};
    frmw::Attr<int32_t> mQueryMinTime{this, "QueryMinTime", 0, frmw::positive};
    frmw::Attr<double> mFormatWidth{this, "FormatWidth", 0.0, frmw::positive};
    GeometryConfig mLayout{this};
    std::shared_ptr<const ImageGeometry> mGeometry = std::make_shared<ImageGeometry>();

    SensSets mSensSets{name()};
    // As the multi-classification reports them, and as the clients know them from the results sent so far.
    int32_t mSensVersion = 0;
    vorn::Mrcrd mStrategy;
    int32_t mSentSensVersion = 0;
    vorn::Mrcrd mSentStrategy;
    uint64_t mSentSerial = 0;

    std::map<int32_t, int32_t> mClusterDefects; ///< cluster id -> defect id, while the cluster is shown
    int32_t mLastDefectId = -1;
    int64_t mLastQueryClock = 0; ///< when a defect was last queued for an image
    // Of the last result taken in.
    uint64_t mSerial = 0;
    int32_t mFormatId = 0;
    bool mAligned = false;

    /// The formats announced between the join and the first result; nothing once that has come.
    std::optional<std::set<uint32_t>> mWaitFirstResult;
    std::deque<MultiResultResult> mInQ; ///< only the first can have an open image query
    int mQryDefImgCnt = 0;              ///< answers that this query still waits for
    int64_t mQueryStartClock = 0;

    std::map<vorn::cltpctxt, CltInfo_> mEnableMap;
    vorn::Lpnt mImgSize; ///< covers the sizes of all enabled clients
    uint32_t mNextToken = 0;

    frmw::ServerPort<iccmsens::Server> spCcmSens{this, "spCcmSens", sensHandlers()};
    frmw::ServerPort<izelresult::Server> spZelResult{this, "spZelResult", resultHandlers()};
    frmw::ClientPort<izelresult::Client> scpZelResult{this, "scpZelResult", frmw::required, classificationHandlers()};
    frmw::MultiClientPort<iipmbuffer::Client> mcpIpmBuffer1{this, "mcpIpmBuffer1", frmw::required,
                                                            vorn::method(this, &MultiResult::queryHandlers)};
    frmw::MultiClientPort<iipmbuffer::Client, std::optional<MrsSvrRep2>> mcpIpmBuffer2{
        this, "mcpIpmBuffer2", frmw::required, vorn::method(this, &MultiResult::holderHandlers)};

    ResultWorker mWorker{name(), vorn::method(this, &MultiResult::evt_cbResult)};
};

} // namespace zel::ccm::multiresult
