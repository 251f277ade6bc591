/*
 * Sets the component up, applies its attributes and runs it while its resources are ready.
 * Accepted attributes become a new ImageGeometry. Entering stRscReady joins the image buffers,
 * takes over strategy and sensitivity version from the classification and then opens the server
 * ports; leaving it closes them, aborts the buffers and clears the state through stop. Strategy
 * and version are kept in members, which each result copies when it is taken in.
 */
#include "zel/src/ccm/multiresult/multi_result.hpp"

#include "zel/src/frmw/fsm.hpp"

namespace zel::ccm::multiresult {
namespace {

/// The values that the log shows of an attribute set.
std::string describe(const frmw::ZelAttributes& set) {
    // Reads from `set` and not from the members, as checkAttributes also passes values that are
    // not in force.
    std::ostringstream text;
    for (const char* list : {"mcpIpmBuffer1", "mcpIpmBuffer2"})
        text << ' ' << list << '=' << frmw::logText(set.read<vorn::Mstrpair>(list));
    const auto layout = GeometryAttributes::read(set);
    text << " DrawDefectFrame=" << std::boolalpha << set.read<bool>("DrawDefectFrame")
         << " QueryMinTime=" << set.read<int32_t>("QueryMinTime");
    for (const char* length : {"DefectImageBorder", "DefectImageMinSize", "FormatWidth", "FormatLength"})
        text << ' ' << length << '=' << set.read<double>(length);
    text << " KX=" << layout.KX << " KY=" << layout.KY << " SheetOffsX=" << layout.SheetOffsX << " ResV=" << layout.ResV
         << " XDir=" << layout.XDir << " YDir=" << layout.YDir << " Rotate=" << layout.Rotate
         << " IpmMapping.size()=" << layout.IpmMapping.size();
    return text.str();
}

} // namespace

// Ties the ready phase to the life of this object: its constructor runs enter_stRscReady and its
// destructor leave_stRscReady.
struct MultiResult::stRscReady : frmw::fsm::State<stRscReady, MultiResult> {
    using reactions = frmw::fsm::ReadyReactions<stRscReady>;
    explicit stRscReady(my_context c) : State(c, "::stRscReady", tools::logSTARTUP) { comp().enter_stRscReady(); }
    ~stRscReady() override { comp().leave_stRscReady(); }
};

MultiResult::MultiResult(const std::string& name) : ZelComp(name) {
    ZEL_LOG(DEBUG) << name << "::MultiResult()";
    requireNotEmpty({"spCcmSens"});
    // Defect images need a buffer of each kind.
    for (const char* buffers : {"mcpIpmBuffer1", "mcpIpmBuffer2"})
        frmw::Attr<vorn::Mstrpair>(this, buffers, frmw::noDefault, frmw::notEmpty);
    initiate<stRscReady>();
}

MultiResult::~MultiResult() {
    // Ends the state machine while the members still exist, because leave_stRscReady uses the
    // ports, the worker and the maps.
    terminate();
    ZEL_LOG(STARTUP) << name() << "::~MultiResult()";
}

bool MultiResult::checkAttributes(const frmw::ZelAttributes& proposed) const {
    // An empty optional means that the values are accepted. The verdict on the plain attributes is
    // handed on to the geometry check, which returns the final one.
    const std::optional<std::string> refused = GeometryAttributes::refused(refusedAttribute(proposed), proposed);
    if (!refused) {
        ZEL_LOG(DEBUG) << name() << ".checkAttributes() ok";
        return true;
    }
    // The refused value first, then all of them.
    const auto* address = proposed.find<vorn::Str>("spCcmSens");
    ZEL_LOG(ERROR) << name() << ".checkAttributes() " << *refused << " spCcmSens=" << (address ? *address : "")
                   << describe(proposed);
    return false;
}

void MultiResult::cbAttributes(const frmw::ZelAttributes& previous) {
    ZEL_LOG(STARTUP) << name() << ".cbAttributes()" << describe(attributes());
    // Leaves before the geometry is replaced, so an empty mapping keeps the former one in place.
    if (mLayout.IpmMapping->empty()) {
        ZEL_LOG(STARTUP) << name() << ".cbAttributes() nok:  IpmMapping empty";
        return faultAttributes();
    }
    const auto layout = GeometryAttributes::read(attributes());
    const TransformCoordinates transform = layout.transform();
    // A new object each time, never a change to the old one: results in mInQ and in the worker
    // share the geometry they were taken in with.
    mGeometry = std::make_shared<ImageGeometry>(
        ImageGeometry{.mName = name(),
                      .mTransform = transform,
                      .mKX = layout.KX,
                      .mXDir = layout.XDir,
                      .mFormatRect = toVornRect(transform.coveredFormatRect(*mFormatWidth)),
                      .mBorder = *mDefectImageBorder,
                      .mMinSize = *mDefectImageMinSize,
                      .mDrawFrame = *mDrawDefectFrame});
    mcpIpmBuffer1.createOnce();
    mcpIpmBuffer2.createOnce();
    acceptAttributes(
        anyChanged(previous, mcpIpmBuffer1.list, mcpIpmBuffer2.list, mFormatWidth, mLayout.FormatLength, mLayout.ResV));
}

void MultiResult::enter_stRscReady() {
    joinIpmBuffer();
    // If no strategy is known yet, an empty table replaces the old one, whereas a missing version
    // leaves the last one in force.
    updateStrategy(scpZelResult.getStrategy().value_or(vorn::Mrcrd{}));
    updateSensVersion(scpZelResult.getSensVersion().value_or(mSensVersion));
    // The starting values count as known to the clients, so only a later change makes them differ
    // from the sent ones.
    mSentStrategy = mStrategy;
    mSentSensVersion = mSensVersion;
    openServerPorts();
}

// The server ports are closed before the buffers are aborted and stop clears the clients and
// results that their handlers work with.
void MultiResult::leave_stRscReady() {
    closeServerPorts();
    ZEL_LOG(DEBUG) << name() << "::abortAllSvrRep()";
    mcpIpmBuffer1.abort();
    // Goes through MrsSvrRep2, so that its waiting commands and its state are dropped along with
    // the port's requests.
    for (Holder& rep : mcpIpmBuffer2)
        rep.data->abort();
    stop();
}

// Forgets all results, clusters, sensitivity sets and clients. Defect ids begin at 0 again, which
// fits only because the cluster map is emptied with them. mSerial is not reset and goes on rising.
void MultiResult::stop() {
    ZEL_LOG(STARTUP) << name() << "::stop()";
    mInQ.clear();
    mQryDefImgCnt = 0;
    mWaitFirstResult.reset();
    // Blocks while the worker is inside a job, and drops its waiting jobs and finished copies.
    mWorker.stop();
    mSensSets.clear();
    mClusterDefects.clear();
    mLastDefectId = -1;
    mFormatId = 0;
    mAligned = false;
    mEnableMap.clear();
    mImgSize = {};
}

// Nothing is rethrown, so a caller that must know of a failure has to look at the return value.
// What `body` changed before it threw stays changed.
bool MultiResult::guardedAt(std::string_view where, const std::function<void()>& body) const {
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        ZEL_LOG(ERROR) << name() << '.' << where << ": An exception occurred (" << error.what() << ").";
    } catch (...) {
        ZEL_LOG(ERROR) << name() << '.' << where << ": An unknown exception occurred.";
    }
    return false;
}

// The strategy and version handlers are wrapped in guardedAt here, while cbResult is bound
// directly because it has its own guard. Opening and closing the port is only logged.
izelresult::Client::Handlers MultiResult::classificationHandlers() {
    return {
        .cbOpen = [this] { ZEL_LOG(STARTUP) << name() << ".cbOpen(scpZelResult)"; },
        .cbClose = [this] { ZEL_LOG(STARTUP) << name() << ".cbClose(scpZelResult)"; },
        .cbStrategy =
            [this](const vorn::Mrcrd& strategies) {
                guardedAt("cbStrategy(scpZelResult)", [&] {
                    ZEL_LOG(DEBUG) << name() << ".cbStrategy(scpZelResult)";
                    updateStrategy(strategies);
                });
            },
        .cbSensVersion =
            [this](int32_t version) {
                guardedAt("cbSensVersion(scpZelResult)", [&] {
                    ZEL_LOG(DEBUG) << name() << ".cbSensVersion(scpZelResult)";
                    updateSensVersion(version);
                });
            },
        .cbResult = vorn::method(this, &MultiResult::cbResult),
    };
}

// Replaces the whole table. Results already taken in keep the copy they were given.
void MultiResult::updateStrategy(const vorn::Mrcrd& strategies) {
    namespace Strategy = izelresult::Strategy;
    mStrategy = strategies;
    for (const auto row : mStrategy)
        ZEL_LOG(DEBUG) << name() << "::updateStrategy() " << row[Strategy::Strategy] << ' ' << row[Strategy::State];
}

// Counts from the next result on, where it is passed to the threshold check and noted in the
// result.
void MultiResult::updateSensVersion(int32_t version) {
    mSensVersion = version;
    ZEL_LOG(DEBUG) << name() << "::updateSensVersion() " << mSensVersion;
}

} // namespace zel::ccm::multiresult
