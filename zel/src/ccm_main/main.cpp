// ccmproc: the central control in front of all camera channels (docs/programs/ccmproc.md).

#include "zel/src/ccm/algresult/alg_result.hpp"
#include "zel/src/ccm/control/ccm.hpp"
#include "zel/src/ccm/liveviewconv/live_view_conv.hpp"
#include "zel/src/ccm/multiclassification/multi_classification.hpp"
#include "zel/src/ccm/multiinspection/multi_inspection.hpp"
#include "zel/src/ccm/multiliveview/multi_live_view.hpp"
#include "zel/src/ccm/multiresult/multi_result.hpp"
#include "zel/src/ccm/sensman/sens_man.hpp"
#include "zel/src/frmw/app/program.hpp"
#include "zel/src/frmw/app/zel_app.hpp"

namespace zel::ccm {
namespace {

using namespace frmw::setting;
using frmw::ComponentRow;

// Binds the class names in the first column of components() to their types, so a new row needs its
// class registered here under exactly the same text. LiveViewConv is registered once although two
// rows create it, because the instances differ only in the other columns.
void registerCcmComponents(frmw::ComponentRegistry& registry) {
    registry.add<Ccm>("Ccm");
    registry.add<alignment::AlgResult>("AlgResult");
    registry.add<multiclassification::MultiClassification>("MultiClassification");
    registry.add<multiinspection::MultiInspection>("MultiInspection");
    registry.add<multiliveview::MultiLiveView>("MultiLiveView");
    registry.add<multiresult::MultiResult>("MultiResult");
    registry.add<liveviewconv::LiveViewConv>("LiveViewConv");
    registry.add<sensman::SensMan>("SensMan");
}

// clang-format off

std::vector<ComponentRow> components() {
    // The layout of the channels is no part of the file: it comes later, in a configuration transaction.
    const frmw::Setting emptyMapping = constant("IpmMapping", mapping_to_mrcrd({}));
    // Shared by both live view converters. The prefix of the row completes each key, so ResV is
    // read as LVC1_ResV for one and LVC2_ResV for the other, and the file must give both. The
    // mapping is a constant and needs no key.
    const std::vector<frmw::Setting> liveViewConv{
        text("spXctrlZel"), text("spYctrlZel"), text("spZctrlZel"), text("scpImgview"),
        key<uint32_t>("ScreenWidth"), key<uint32_t>("ScreenHeight"),
        point<vorn::Dpnt>("ViewSize", "ViewSizeX", "ViewSizeY"),
        text("ViewId"), key<int16_t>("Quality"), key<int16_t>("Repeat"), key<double>("ZoomFactor"),
        key<double>("MaxSpeed_X"), key<double>("MaxSpeed_Y"), key<double>("MaxSpeed_Z"),
        key<double>("MinSimTime_X"), key<double>("MinSimTime_Y"), key<double>("MinSimTime_Z"),
        key<uint32_t>("UpdateTime"),
        key<double>("FormatWidth"), key<double>("FormatLength"), key<double>("ResV"), emptyMapping,
    };
    // The order of the rows is the order in which the components get their attributes, and a row
    // that fails keeps the later ones from being configured: if mMlv refuses its rotation, mCcm is
    // not reached. Each row reads its own keys, so Mis_FormatWidth and SensMan_FormatWidth are
    // separate entries in the file. A flag() is read differently from a key<bool>():
    // EnableProfiling accepts 2, while DrawDefectFrame takes TRUE but not yes.
    return {
        frmw::configServerRow(),
        {"AlgResult", "algresult", "mAlr", "Alr_", {portList("mcpAlgFormat"), text("spFormatInfo")}},
        {"MultiInspection", "multiinspection", "mMis", "Mis_", {
            text("spZelInspect"), portList("mcpIpmInspect"),
            key<double>("FormatWidth"), key<double>("FormatLength"), key<double>("ResV"), emptyMapping,
        }},
        {"MultiClassification", "multiclassification", "mMcl", "Mcl_", {
            text("spZelResult"), portList("mcpIpmResult"), flag("EnableProfiling"),
            key<double>("MatchThreshold"), key<double>("MinDistance"), key<double>("MaxDistance"),
            key<double>("AspectLengthyThreshold"), key<int16_t>("NumFormatsSporadic"), key<double>("MinAlgQuality"),
            key<double>("FormatWidth"), key<double>("FormatLength"),
        }},
        {"MultiResult", "multiresult", "mMrs", "Mrs_", {
            text("spZelResult"), text("spCcmSens"), text("scpZelResult"),
            portList("mcpIpmBuffer1"), portList("mcpIpmBuffer2"),
            key<int32_t>("QueryMinTime"), key<bool>("DrawDefectFrame"),
            key<double>("DefectImageBorder"), key<double>("DefectImageMinSize"),
            key<double>("FormatWidth"), key<double>("FormatLength"), key<double>("ResV"), emptyMapping,
        }},
        {"MultiLiveView", "multiliveview", "mMlv", "Mlv_", {
            text("spLiveimgOut"), portList("mcpLiveimgIn"),
            key<double>("FormatLength"), key<int16_t>("Rotation"), key<double>("ResV"), emptyMapping,
        }},
        {"Ccm", "ccm", "mCcm", "Ccm_", {
            constant("JobDataBase", "default"), text("spZelCtrl"), text("scpLinecam"), portList("mcpIpmCtrl"),
        }},
        {"LiveViewConv", "liveviewconv1", "mLvc1", "LVC1_", liveViewConv},
        {"LiveViewConv", "liveviewconv2", "mLvc2", "LVC2_", liveViewConv},
        {"SensMan", "sensman", "mSensMan", "SensMan_", {
            text("spZelSensPara"), portList("mcpIpmMask"), text("scpCcmSens"),
            key<double>("FormatWidth"), key<double>("FormatLength"),
        }},
    };
}

// clang-format on

} // namespace
} // namespace zel::ccm

// Reaching the end of main gives exit status 0, so the statuses 1 and 2 of a failed start have to
// come from within runProgram().
int main(int argc, char** argv) {
    using namespace zel::frmw;
    const Program program{.applname = "ccmapp",
                          .cfgname = "ccm.cfg",
                          .caption = "Allowed options for ccmproc",
                          .versionPrefix = "ccm version "};

    // The application is built in a callback because it needs the parsed command line, which
    // supplies the name of the configuration file.
    runProgram(argc, argv, program, [](const CommandLine& line) {
        // Registration comes before the application is constructed, so the class names in its rows
        // can be resolved whenever it creates the components.
        zel::ccm::registerCcmComponents(ComponentRegistry::instance());
        // Ownership of the application passes to runProgram() with the returned pointer.
        return std::make_unique<ZelApp>("CcmApp", zel::ccm::components(), line.cfgname);
    });
}
