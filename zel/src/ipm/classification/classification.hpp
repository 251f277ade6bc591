// Stands between the inspection coordinator and the central control, and gives every defect that passes a class.
#pragma once

#include "zel/src/frmw/ports.hpp"
#include "zel/src/ipm/classification/fuzzy_classifier.hpp"
#include "zel/src/ipm/result_port.hpp"
#include "zel/src/tools/profiler.hpp"

namespace zel::ipm::classification {

/// Its result port is open while the coordinator's is.
class Classification : public frmw::ZelComp {
public:
    explicit Classification(const std::string& name);
    ~Classification() override;

private:
    struct stRscReady;

    void cbAttributes(const frmw::ZelAttributes& previous) override;

    iipmresult::Client::Handlers clientHandlers();
    void cbOpen();
    void cbResult(iipmresult::Result result);
    void classify(vorn::Mrcrd::Row defect) const;

    frmw::Attr<bool> mEnableProfiling{this, "EnableProfiling", tools::Profiler::getEnable()};

    // As the coordinator reports them.
    vorn::Drect mFormatRect;
    vorn::Mrcrd mStrategies{iipmresult::rdfStrategy()};
    int32_t mSensVersion = 0;

    const detail::eFuzzyClassifier mClassifier{};
    tools::Profiler mProfiler{"Classification"};

    frmw::ClientPort<iipmresult::Client> scpIpmResult{this, "scpIpmResult", frmw::required, clientHandlers()};
    frmw::ServerPort<iipmresult::Server> spIpmResult{this, "spIpmResult",
                                                     resultHandlers(name(), mFormatRect, mStrategies, mSensVersion)};
};

} // namespace zel::ipm::classification
