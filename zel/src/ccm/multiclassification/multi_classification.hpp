// Waits until every image-processing process has delivered a format, follows the defects across formats as clusters,
// and serves one combined result for each format. See docs/results.md.
#pragma once

#include "zel/src/ccm/multiclassification/mcl_cluster_list.hpp"
#include "zel/src/frmw/ports.hpp"
#include "zel/src/tools/profiler.hpp"

namespace zel::ccm::multiclassification {

class MultiClassification : public frmw::ZelComp {
public:
    explicit MultiClassification(const std::string& name);
    ~MultiClassification() override;

private:
    struct stRscReady;
    using MclSvrRep = frmw::Representative<iipmresult::Client>;

    /// What has arrived of one format.
    struct ResultGroup {
        bool mAligned = true;
        std::vector<detail::MclDefect> mDefects;
        std::set<std::string> mIpmNames;
    };

    void cbAttributes(const frmw::ZelAttributes& previous) override;
    void enter_stRscReady();
    void leave_stRscReady();

    izelresult::Server::Handlers resultHandlers();
    iipmresult::Client::Handlers handlersOf(MclSvrRep& rep);

    void cbResult(const MclSvrRep& rep, const iipmresult::Result& result);
    std::set<std::string> getSvrRepPrefixes() const;
    void sendResult(int32_t format, const ResultGroup& group);
    // Both return whether the merged value has changed.
    bool updateStrategy();
    bool updateSensVersion();

    frmw::Attr<bool> mEnableProfiling{this, "EnableProfiling", false};
    frmw::Attr<double> mMatchThreshold{this, "MatchThreshold", 0.2, frmw::positive};
    frmw::Attr<double> mMinDistance{this, "MinDistance", 5.0, frmw::positive};
    frmw::Attr<double> mMaxDistance{this, "MaxDistance", 7.0, frmw::positive};
    frmw::Attr<double> mAspectLengthyThreshold{this, "AspectLengthyThreshold", 0.7, frmw::positive};
    frmw::Attr<int16_t> mNumFormatsSporadic{this, "NumFormatsSporadic", 2, frmw::positive};
    frmw::Attr<double> mMinAlgQuality{this, "MinAlgQuality", 0.0, frmw::notNegative};
    frmw::Attr<double> mFormatWidth{this, "FormatWidth", 0.0, frmw::positive};
    frmw::Attr<double> mFormatLength{this, "FormatLength", 0.0, frmw::positive};

    vorn::Mrcrd mStrategyRcrd; ///< each strategy in the lowest state that a process reports
    int32_t mSensVersion = 0;  ///< the lowest that a process reports
    std::map<int32_t, ResultGroup> mResultGroups;
    detail::MclClusterList mClusterList;
    tools::Profiler mProfiler{"Mcl"};

    frmw::ServerPort<izelresult::Server> spZelResult{this, "spZelResult", resultHandlers()};
    frmw::MultiClientPort<iipmresult::Client> mcpIpmResult{this, "mcpIpmResult", frmw::required,
                                                           vorn::method(this, &MultiClassification::handlersOf)};
};

} // namespace zel::ccm::multiclassification
