// The defects that are being shown, with their images. The worker keeps the list; any thread may read it.
#pragma once

#include "zel/src/ccm/multiresult/multi_result_result.hpp"

#include <list>
#include <mutex>

namespace zel::ccm::multiresult {

class CurrentClusters {
public:
    /// `name` is the component's, for the log.
    explicit CurrentClusters(std::string name) : mName(std::move(name)) {}

    /// Adds, updates and erases clusters as the result says, and composes their images from its responses. Ended ids
    /// that were not current leave the result.
    void updCurrentClusters(MultiResultResult& result);
    /// Gives the defects of a result that has been applied their images.
    void scaleImages(MultiResultResult& result, vorn::Lpnt imgSize) const;
    /// Every current defect as it began.
    std::vector<MrsDefectInfo> query(vorn::Lpnt imgSize) const;
    /// By the multi-classification's id. Results end their clusters by defect id.
    void eraseCurrentCluster(int32_t clustId);
    void clear();

private:
    struct MrsClusterInfo {
        int32_t clustId() const { return mNewDefect.mInfo.mClustId; }
        int32_t defectId() const { return mNewDefect.mInfo.mId; }

        StoredDefect mNewDefect;
        StoredDefect mUpdDefect{}; ///< the latest; empty until there is one
    };

    std::list<MrsClusterInfo>::const_iterator findCurrentCluster(int32_t clustId) const;
    StoredDefect copyImageSection(const MrsDefectInfo& defect, const MultiResultResult& result, const char* kind) const;
    void placeFrames(StoredDefect& stored, const ImageGeometry& geometry) const;
    void setUpdDefect(const MrsDefectInfo& defect, const MultiResultResult& result);
    bool eraseCurrentDefect(int32_t defectId);
    void scaleEach(std::vector<MrsDefectInfo>& defects, StoredDefect MrsClusterInfo::*source, const char* kind,
                   vorn::Lpnt imgSize) const;

    const std::string mName;
    mutable std::mutex mCurrentClustersMutex;
    std::list<MrsClusterInfo> mCurrentClusters; ///< oldest first
};

} // namespace zel::ccm::multiresult
