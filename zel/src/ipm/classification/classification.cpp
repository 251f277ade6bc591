/*
 * Stands between a source of inspection results and its own clients, and gives each defect a class
 * on the way through. Results come in at scpIpmResult, each defect row is turned into features,
 * judged by the classifier and written back, and the same result goes out at spIpmResult.
 * Strategies and the sensitivity version are stored and announced onwards. The server ports are
 * open just while the component is in its ready state.
 */
#include "zel/src/ipm/classification/classification.hpp"

#include "zel/src/frmw/fsm.hpp"
#include "zel/src/tools/clock.hpp"

namespace zel::ipm::classification {

using namespace frmw::fsm;
namespace Defect = iipmresult::Defect;
namespace FuzzyValues = iipmresult::FuzzyValues;

namespace {

Features featuresOf(vorn::Mrcrd::ConstRow defect) {
    const vorn::Drect rect = defect[Defect::Rect];
    const double w = rect.width();
    const double h = rect.height();
    const double area = defect[Defect::Area];
    // Runs from -1 for tall to 1 for wide, with 0 for a square: 2 x 4 gives -0.5 and 4 x 2 gives
    // 0.5.
    return {.ar = w <= h ? w / h - 1 : 1 - h / w,
            .area = area,
            .ff = w * h > 0 ? area / (w * h) : 1.0,
            .ctst = defect[Defect::Magnitude],
            .ctxt = defect[Defect::Textured]};
}

} // namespace

// Ties the ports to the state's lifetime: entering opens them and leaving closes them, whichever
// transition causes it.
struct Classification::stRscReady : State<stRscReady, Classification> {
    using reactions = ReadyReactions<stRscReady>;
    explicit stRscReady(my_context c) : State(c, {}, tools::logDEBUG1) { comp().openServerPorts(); }
    ~stRscReady() override { comp().closeServerPorts(); }
};

Classification::Classification(const std::string& name) : ZelComp(name) {
    ZEL_LOG(STARTUP) << name << " constructor";
    // The name must match the section opened in cbResult().
    mProfiler.create("end_to_end");
    initiate<stRscReady>();
}

Classification::~Classification() {
    ZEL_LOG(STARTUP) << name() << " destructor";
    // Ends the state machine while the component's members still exist, since leaving stRscReady
    // calls closeServerPorts() on it.
    terminate();
}

void Classification::cbAttributes(const frmw::ZelAttributes&) {
    ZEL_LOG(STARTUP) << name() << ".cbAttributes() EnableProfiling=" << std::boolalpha << *mEnableProfiling;
    if (*mEnableProfiling)
        mProfiler.enable();
    acceptAttributes(true);
}

iipmresult::Client::Handlers Classification::clientHandlers() {
    return {
        .cbOpen = vorn::method(this, &Classification::cbOpen),
        .cbClose = [this] { ZEL_LOG(DEBUG) << name() << ".cbClose(scpIpmResult)"; },
        .cbStrategy =
            [this](const vorn::Mrcrd& strategies) {
                ZEL_LOG(DEBUG) << name() << ".cbStrategy(scpIpmResult)";
                // Stored before the announcement, so that code which reacts to it already finds
                // the new value. The version below follows the same order.
                mStrategies = strategies;
                spIpmResult.cbStrategy();
            },
        .cbSensVersion =
            [this](int32_t version) {
                ZEL_LOG(DEBUG) << name() << ".cbSensVersion(scpIpmResult)";
                mSensVersion = version;
                spIpmResult.cbSensVersion();
            },
        .cbResult = vorn::method(this, &Classification::cbResult),
    };
}

void Classification::cbOpen() {
    ZEL_LOG(DEBUG) << name() << ".cbOpen(scpIpmResult)";
    // Fetches the current values on connecting; where the source yields none, the last known value
    // stays.
    mFormatRect = scpIpmResult.getFormatRect().value_or(mFormatRect);
    mStrategies = scpIpmResult.getStrategy().value_or(mStrategies);
    mSensVersion = scpIpmResult.getSensVersion().value_or(mSensVersion);
}

void Classification::cbResult(iipmresult::Result result) {
    ZEL_LOG(DEBUG) << name() << ".cbResult(scpIpmResult)";
    // Outside the ready state a result is dropped altogether, neither classified nor passed on.
    if (!isRscOk())
        return;
    ZEL_LOG(DEBUG1) << name() << ".cbResult(scpIpmResult) formatId=" << result.Format << " with "
                    << result.Defects.size() << " defects.";
    {
        // The braces end the measurement before the result is sent, so the profile covers the
        // classification and its log lines but not the clients' handling.
        const tools::ProfileSection section(mProfiler, "end_to_end");
        ZEL_LOG(INFO) << "\t\tc" << result.Format << "\t\t\t\t" << tools::get_clock();
        // The row refers to the table in result, so what classify() sets is part of what is sent
        // below.
        for (const auto defect : result.Defects)
            classify(defect);
    }
    ZEL_LOG(INFO) << "\t\tC" << result.Format << "\t\t\t\t" << tools::get_clock();
    spIpmResult.cbResult(result);
}

void Classification::classify(vorn::Mrcrd::Row defect) const {
    const FuzzyClassification verdict = mClassifier.inference(featuresOf(defect));
    ZEL_LOG(DEBUG2) << name() << ".cbResult(scpIpmResult) class=" << verdict.getString(verdict.strongest());
    verdict.print(tools::logDEBUG3);

    // One row per class, with the class number equal to the row index, so even classes with a low
    // level are reported.
    vorn::Mrcrd levels(iipmresult::rdfFuzzyValues(), NUMOFDEFECTCLASSES);
    for (int16_t k = 0; k < NUMOFDEFECTCLASSES; ++k) {
        levels[k].set(FuzzyValues::Class, k).set(FuzzyValues::Level, verdict.getValue(k));
        ZEL_LOG(DEBUG3) << name() << ".cbResult(scpIpmResult) fuzzyvalues[" << k << "].Class=" << k
                        << " .Level=" << verdict.getValue(k);
    }
    // Stores the strongest class for clients that want a single answer, and beside it the whole
    // table of levels.
    defect.set(Defect::Class, verdict.strongest()).set(Defect::FuzzyValues, levels);
}

} // namespace zel::ipm::classification
