/*
 * Describes the inspection process as a table of components with their settings, registers the
 * classes that the table names, and joins the format buffer to its users. The strings carry the
 * structure: a row's first name must match a registered class, and its instance name is what
 * connectComponents() looks up. Most values come from configuration keys, while constants are
 * fixed here or passed to the constructor. Formats flow from the alignment through the buffer to
 * the pixel comparison and the live view.
 */
#include "zel/src/ipm_main/ipm_app.hpp"

#include "zel/src/ipm/alignment/alignment.hpp"
#include "zel/src/ipm/classification/classification.hpp"
#include "zel/src/ipm/control/ipm.hpp"
#include "zel/src/ipm/formatbuffer/format_buffer.hpp"
#include "zel/src/ipm/inspection/inspection.hpp"
#include "zel/src/ipm/inspection/pixcomp/pixel_compare_inspect.hpp"
#include "zel/src/ipm/liveview/live_view.hpp"

namespace zel::ipm {
namespace {

using namespace frmw::setting;
using frmw::ComponentRow;
using inspection::pixcomp::PixelCompareInspect;
using vorn::Lpnt;

// The names are the keys by which the rows of components() refer to these classes. A new component
// needs an entry here as well as a row there.
void registerIpmComponents(frmw::ComponentRegistry& registry) {
    registry.add<Ipm>("Ipm");
    registry.add<alignment::Alignment>("Alignment");
    registry.add<FormatBuffer>("FormatBuffer");
    registry.add<inspection::Inspection>("Inspection");
    registry.add<PixelCompareInspect>("PixelCompareInspect");
    registry.add<classification::Classification>("Classification");
    registry.add<liveview::LiveView>("LiveView");
}

/// The layout of the channels is no part of the file: it comes later, in a configuration transaction.
frmw::Setting emptyMapping() {
    // The value is a converted empty layout, so a component that takes this setting starts without
    // any channel positions. LiveView, for one, derives its frame from the mapping and has to cope
    // with its later arrival.
    return constant("IpmMapping", mapping_to_mrcrd({}));
}

// clang-format off

/// What an edge strategy would be given. No such class is registered, so enabling one only logs an error.
ComponentRow edgeRow(const char* instance, const char* label, const char* prefix, int16_t direction) {
    // Both coordinates of the jitter come from the one key "Jitter", while PixelCompareInspect
    // reads JitterX and JitterY. The two rows made here share all settings and differ in names,
    // prefix and direction.
    return {"EdgeInspect", instance, label, prefix, {
        key<bool>("ProfilingEnable"), key<int16_t>("FormatsToTrain"), point<Lpnt>("Jitter", "Jitter", "Jitter"),
        key<uint32_t>("DeepenRef"),
        point<Lpnt, uint8_t>("LocalMinSize", "LocalMinWidth", "LocalMinHeight"),
        point<Lpnt, uint8_t>("BoxFilterSize", "BoxFilterWidth", "BoxFilterHeight"),
        key<uint32_t>("MinSizeRegions"), key<uint32_t>("MaxNumRegions"),
        key<double>("FormatLength"), key<int16_t>("KX"), key<int16_t>("KY"), key<double>("SheetOffsX"),
        key<double>("ResV"), text("IpmId"), emptyMapping(), constant("Direction", direction),
    }, "Enable", "changeAttributes"};
}

// Each row gives the class, the instance, a label, a prefix and the settings. The setting names
// must be those of the attributes that the component declares: LiveView, for example, has
// attributes called ProfilingEnable and IpmId, and a port called spImgView whose setting is the
// name that clients attach to. FormatLength, ResV and IpmId recur because each component holds its
// own copy. A change of length therefore has to reach the buffer and the live view alike, or they
// would disagree about the size of a format. The anchor directory is the one value handed in by
// the caller.
std::vector<ComponentRow> components(const std::string& anchorImgDir) {
    return {
        frmw::configServerRow(),
        {"Alignment", "alignment", "mAlg", "Alg_", {
            text("spFormat"), text("spAlgCtrl"), text("spAlgSync"), text("spDebug"), text("spDisableProj"),
            portList("mcpAlgSync"), text("IpmId"), emptyMapping(),
            key<int16_t>("KX"), key<int16_t>("KY"), key<int16_t>("XDir"), key<int16_t>("YDir"), key<int16_t>("Rotate"),
            key<double>("ResV"), key<double>("FormatLength"), key<double>("FormatWidth"), key<uint16_t>("WrpNofThreads"),
            text("AcqChannel"), key<uint32_t>("AcqLinesPerFrame"), key<uint32_t>("AcqLinesBuffered"),
            key<uint32_t>("AcqMaxLinesPerFormat"),
            key<double>("CamAdjustX"), key<double>("CamAdjustY"), key<bool>("ReversePrint"),
            key<uint16_t>("MatchRange"), key<uint16_t>("SignalRange"), key<uint16_t>("LengthRange"),
            key<double>("MinGlobCorr"), key<double>("MinAnchorCorr"), key<double>("PeakTopRange"),
            key<double>("PeakTopThres"), key<double>("AnchorStepWidth"),
            key<bool>("EnableSignalAdjust"), key<bool>("EnableProjFilter"), constant("AnchorImgDir", anchorImgDir),
        }},
        {"FormatBuffer", "formatbuffer", "mFbf", "Fbf_", {
            text("spIpmBuffer"), key<uint32_t>("BufferedLines"),
            key<double>("FormatLength"), key<double>("ResV"), text("IpmId"), emptyMapping(),
        }},
        {"Inspection", "inspection", "mIsp", "Isp_", {
            text("spActive"), text("spIpmInspect"), text("spIpmMask"), text("spIpmResult"), portList("mcpIpmStrategy"),
            key<bool>("EnableProfiling"), key<uint32_t>("VarianceThreshold"),
            key<double>("FormatWidth"), key<double>("FormatLength"), key<double>("ResV"), text("IpmId"), emptyMapping(),
        }, "", "changeAttributes"},
        {"PixelCompareInspect", "pixcomp", "mPixComp", "PixCmp_", {
            text("spStrategy"), key<bool>("ProfilingEnable"), key<int8_t>("DeferredBuffers"),
            key<int16_t>("FormatsToTrain"), key<double>("LuminanceRangeLearn"), key<double>("LuminanceRangeInspect"),
            key<double>("DynamicDeepen"), point<Lpnt>("Jitter", "JitterX", "JitterY"), key<int16_t>("DeepenRef"),
            key<int16_t>("StructureThreshold"), key<int16_t>("MaxNumRegions"),
            key<int16_t>("MinSizeRegions"), key<int16_t>("MinWidthRegions"), key<int16_t>("MinHeightRegions"),
            key<double>("MinFillfactorRegions"),
            key<int16_t>("MaxNumSizeRegions"), key<int16_t>("MaxNumWidthRegions"), key<int16_t>("MaxNumHeightRegions"),
            key<double>("FormatLength"), key<double>("ResV"), text("IpmId"), emptyMapping(),
            key<uint32_t>("MaxFormatLines"),
        }, "Enable", "changeAttributes", 1},
        edgeRow("edge_h", "mEdgeH", "EdgeH_", 1),
        edgeRow("edge_v", "mEdgeV", "EdgeV_", 2),
        {"Classification", "classification", "mClf", "Clf_", {
            text("scpIpmResult"), text("spIpmResult"), key<bool>("EnableProfiling"),
        }, "", "changeAttributes"},
        {"LiveView", "liveview", "mLvw", "Lvw_", {
            text("spImgView"), key<bool>("ProfilingEnable"), key<double>("FormatLength"),
            key<int16_t>("KX"), key<int16_t>("KY"), key<double>("SheetOffsX"), key<double>("ResV"), text("IpmId"),
            emptyMapping(),
        }},
        {"Ipm", "ipm", "Ipm", "Ipm_", {text("spZelCtrl"), text("scpAlgCtrl"), text("scpIspActive")}},
    };
}

// clang-format on

} // namespace

// The base class receives the table before the body registers the classes, so the components must
// not be created from the registry until this constructor has finished.
IpmApp::IpmApp(const std::string& cfgname, const std::string& anchorImgDir)
    : ZelApp("IpmApp", components(anchorImgDir), cfgname, {"mCfg", "Ipm"}) {
    registerIpmComponents(frmw::ComponentRegistry::instance());
}

// These links are made in code, with the port objects of the buffer, and not by configured port
// names. The components must exist by now, since the buffer, the alignment and the live view are
// used without a check for null.
void IpmApp::connectComponents() {
    FormatBuffer& buffer = *component<FormatBuffer>("formatbuffer");
    // The alignment gets the control port, and the two readers of finished formats below get the
    // data port.
    component<alignment::Alignment>("alignment")->connect(buffer.mFormatCtrlSvrPort);
    // The pixel comparison may be absent, in which case the live view still gets its formats.
    if (auto* strategy = component<PixelCompareInspect>("pixcomp"))
        strategy->connect(buffer.mFormatDataSvrPort);
    component<liveview::LiveView>("liveview")->connect(buffer.mFormatDataSvrPort);
}

} // namespace zel::ipm
