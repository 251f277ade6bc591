// Serves `izelinspect` for the whole web: carries each request to the image-processing processes, one request at a
// time, and merges their answers and their lists. See docs/multi-inspection.md.
#pragma once

#include "ifaces/zel_ifc/izelinspect.hpp"
#include "zel/src/ccm/multiinspection/image_query.hpp"
#include "zel/src/frmw/ports.hpp"
#include "zel/src/zel/geometry_config.hpp"

#include <set>

namespace zel::ccm::multiinspection {

class MultiInspection : public frmw::ZelComp {
public:
    explicit MultiInspection(const std::string& name);
    ~MultiInspection() override;

private:
    struct stRscReady;
    template <class Self, class Outer, class Next>
    struct Waiting;
    struct stInitRefInfo;
    struct stInitIspEnable;
    struct stInitLrnEnable;
    struct stOperational;
    struct stIdle;
    struct stRequest;
    struct stFailure;

    using Ipm = iipminspect::Client;
    using MisSvrRep = frmw::Representative<Ipm>;
    using Names = std::set<std::string>;

    /// One round of questions to the processes.
    struct Request {
        const char* state;                                ///< what the log calls the wait
        std::function<Names()> fanOut;                    ///< sends, and says who will answer
        std::function<void(const MisSvrRep&)> merge = {}; ///< takes one process's results
        std::function<void()> setResult = {};             ///< just before the client's answer
    };

    /// What tells learning from inspection.
    struct EnableKind;
    static const EnableKind learning;
    static const EnableKind inspection;
    /// What tells the reference image from the sensitivity image.
    struct ImageKind;
    static const ImageKind refImage;
    static const ImageKind sensImage;

    // multi_inspection.cpp: attributes, states, fan-out
    bool checkAttributes(const frmw::ZelAttributes& proposed) const override;
    void cbAttributes(const frmw::ZelAttributes& previous) override;
    std::string describe(const frmw::ZelAttributes& set) const;
    Ipm::Handlers handlersOf(MisSvrRep& rep);
    void cbRespond(const MisSvrRep& rep, int16_t status);
    void serve(const vorn::cltpctxt& client, Request request);
    void respond();
    Names askAll(const char* operation, const std::function<void(Ipm&)>& send);

    // requests.cpp: the clients' side
    izelinspect::Server::Handlers makeHandlers();
    void forgetClient(const vorn::cltpctxt& client, const char* operation);
    vorn::Mstr getStrategyList(const vorn::Mrcrd& list) const;
    void warnOfLacking(const char* list, const MisSvrRep& rep, const vorn::Mstr& strategies) const;

    void enable(const EnableKind& kind, const vorn::cltpctxt& client, const vorn::Mstr& off, const vorn::Mstr& on);
    Names askAllToEnable(const EnableKind& kind, const vorn::Mstr& off, const vorn::Mstr& on);
    Names disableAll(const EnableKind& kind);
    bool updateEnable(const EnableKind& kind);
    void cbEnable(const EnableKind& kind, const MisSvrRep& rep);
    vorn::Mrcrd getEnable(const EnableKind& kind) const;

    void reference_clear(const vorn::cltpctxt& client, const vorn::Mstr& strategies);
    void reference_clearext(const vorn::cltpctxt& client, const vorn::Mstr& strategies);
    void reference_extend(const vorn::cltpctxt& client, const vorn::Mrcrd& extensions);
    void reference_query(const vorn::cltpctxt& client, const vorn::Mstr& strategies);
    Names askAllToClear(const vorn::Mstr& strategies);
    Names clearAllReferences();
    Names askAllForReferences(const vorn::Mstr& strategies);
    void updateReferenceQuery(const MisSvrRep& rep);
    bool updateReferenceInfo();
    void cbReferenceInfo(const MisSvrRep& rep);
    vorn::Mrcrd getReferenceInfo() const;

    void queryImage(const ImageKind& kind, const vorn::cltpctxt& client, const vorn::Mstr& strategies,
                    const vorn::Drect& section, const vorn::Lpnt& size);
    Names askForParts(const ImageKind& kind);
    void updateQuery(const std::string& ipm, const vorn::Mrcrd& answer);
    vorn::Mrcrd takeImageResult();

    frmw::Attr<double> mFormatWidth{this, "FormatWidth", 0.0, frmw::positive};
    GeometryConfig mGeometry{this};
    TransformCoordinates mTransform;
    vorn::Drect mFormatRect;

    // The combined lists.
    vorn::Mrcrd mReferenceInfo{izelinspect::rdfReferenceInfo()};
    vorn::Mrcrd mInspectEnable{izelinspect::rdfInspectEnable()};
    vorn::Mrcrd mLearnEnable{izelinspect::rdfLearnEnable()};

    // The client's request that is being served, and its result so far.
    vorn::cltpctxt mPendingClient;
    Request mRequest{};
    vorn::Mrcrd mReferenceRes;
    std::optional<ImageQuery> mImageQuery;
    vorn::Mstr mStrategies; ///< those that every part of the image shows
    double mImgScale = 0.0; ///< of the part that was placed last

    frmw::ServerPort<izelinspect::Server> spZelInspect{this, "spZelInspect", makeHandlers()};
    frmw::MultiClientPort<Ipm> mcpIpmInspect{this, "mcpIpmInspect", frmw::required,
                                             vorn::method(this, &MultiInspection::handlersOf)};
};

} // namespace zel::ccm::multiinspection
