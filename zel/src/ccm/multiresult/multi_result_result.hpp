// The result of one format on its way through the multi-result, with all that the later stages need of the moment at
// which it was taken in.
#pragma once

#include "zel/src/ccm/multiresult/defect_info.hpp"

namespace zel::ccm::multiresult {

struct MultiResultResult {
    /// A client that has enabled results.
    struct CltInfo_ {
        bool wantsImages() const { return mImgSize != vorn::Lpnt{}; }

        uint64_t mClient = 0; ///< the id of its context; the context itself stays on the main thread
        uint32_t mToken = 0;  ///< renewed by each abort
        vorn::Lpnt mImgSize{};
    };

    /// Writes "result_<format>.txt", and if asked the defect images, into a folder of the working directory that is
    /// named after the time of the process's first call. Returns 0, or -1 if the text file cannot be opened; other
    /// failures throw. Calls must not overlap.
    int diagnose(bool withImages) const;

    uint32_t mFormatId = 0;
    bool mAligned = false;
    uint64_t mSerial = 0; ///< rises in the order of intake
    int32_t mSensVersion = -1;
    vorn::Mrcrd mStrategies{};
    std::vector<MrsDefectInfo> mNewDefects{};
    std::vector<MrsDefectInfo> mUpdDefects{};
    std::vector<int32_t> mEndedIds{}; ///< defect ids
    std::vector<CltInfo_> mClients{}; ///< those that want images
    std::shared_ptr<const ImageGeometry> mGeometry{};
    SectionsByIpm mQueries{};
    SectionsByIpm mResponses{};
};

} // namespace zel::ccm::multiresult
