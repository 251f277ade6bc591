// zeldisplay: shows one view of the inspection in a window (docs/programs/zeldisplay.md).

#include "zel/src/frmw/app/program.hpp"
#include "zel/src/frmw/app/zel_app.hpp"
#include "zel/src/tools/zel_exception.hpp"
#include "zel/src/zel/display/display_component.hpp"

namespace {

using namespace zel::frmw;

// With the prefix "Dsp_" in front, the attribute PosX is read from the key Dsp_ScreenPosX, while
// NoFrame, which has no name of its own for the key, is read from Dsp_NoFrame. Title and Icon are
// constants, so the configuration file needs no label for them.
ComponentRow displayRow() {
    using namespace setting;
    return {"Display",
            "display",
            "mDsp",
            "Dsp_",
            {text("scpImgview"), key<int16_t>("PosX", "ScreenPosX"), key<int16_t>("PosY", "ScreenPosY"),
             key<int16_t>("Width", "ScreenWidth"), key<int16_t>("Height", "ScreenHeight"), key<bool>("NoFrame"),
             key<bool>("FlipH"), key<bool>("FlipV"), key<int16_t>("DsplDir"), text("ViewId"), key<bool>("Overlay"),
             key<double>("Gamma"), constant("Title", "Brannoch"), constant("Icon", "qIcon32x32.bmp")}};
}

class DispApp : public ZelApp {
public:
    // The base constructor has read the configuration before this body runs. The class must be
    // registered before OnStartup(), which looks "Display" up by name and would otherwise leave
    // the row out.
    explicit DispApp(const std::string& cfgname) : ZelApp("DispApp", {configServerRow(), displayRow()}, cfgname) {
        ComponentRegistry::instance().add<zel::display::DisplayComponent>("Display");
        // The exception leaves through makeApp, so runProgram logs it and ends the process with
        // status 2.
        if (vorn::vornapp_setuif("sdl") != 0)
            throw zel::ZelException("DispApp::DispApp() The SDL back-end could not be started.");
    }
};

} // namespace

int main(int argc, char** argv) {
    runProgram(argc, argv, {"dispapp", "display.cfg", "Allowed options for zeldisplay", "display version "},
               [](const CommandLine& line) { return std::make_unique<DispApp>(line.cfgname); });
}
