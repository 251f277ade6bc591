/*
 * Runs the simacq program on a set of configuration files and images in a folder of its own. The
 * constructor fills `settings` and `imageSet` with values that work; a test changes them and calls
 * launch(), which writes both files anew, so later changes wait for the next launch. start() also
 * waits until the last channel reports that it is ready.
 */
#include "zel/src/simuProgs/simuSharedAcq/testing/simulator.hpp"

#include "platform/pixkit/png.hpp"
#include "platform/testing/unique.hpp"

#include <fmt/format.h>

namespace zel::testing {

namespace {

std::string configText(const Simulator::Settings& settings) {
    std::string text;
    for (const auto& [label, value] : settings)
        text += fmt::format("{} = {};\n", label, value);
    return text;
}

} // namespace

Simulator::Simulator(int channels) {
    while (std::ssize(mChannels) < channels)
        mChannels.push_back(test::uniqueName("sim"));
    settings = {{"NumberOfIpm", std::to_string(channels)},
                {"IpmIds", fmt::to_string(fmt::join(mChannels, " $ "))},
                {"SimDataFiles", "images.cfg"},
                {"DURATION_RISE_CNT", "1"},
                {"DURATION_HOLDMAX_CNT", "1"},
                {"DURATION_FALL_CNT", "1"},
                {"DURATION_HOLDMIN_CNT", "1"}};
    setPeriod(5);
    imageSet = {{"DIRECTORY", "."},           {"PREFIX", "web"},     {"FILETYPE", ".png"},
                {"FLIP_RIGHT_LEFT", "false"}, {"READ_ONCE", "true"}, {"NUMBER_OF_FILES", "1000"}};
}

Simulator::~Simulator() {
    if (mProcess && mProcess->running())
        mProcess->stop();
}

// Numbers padded to four digits make the order of names the order of adding. An image with a name
// of its own does not use up a number.
void Simulator::addImage(const ::pixkit::bgr8c_view_t& image, std::string name) {
    if (name.empty())
        name = fmt::format("web{:04}.png", mImages++);
    ::pixkit::write_png(mFolder / name, image);
}

// With minimum and maximum equal, SpeedProfile gives this period for each frame, whatever the
// counts.
void Simulator::setPeriod(int milliseconds) {
    settings["DURATION_MIN"] = settings["DURATION_MAX"] = std::to_string(milliseconds);
}

test::Process& Simulator::launch(const std::vector<std::string>& arguments) {
    mFolder.write("simAcq.cfg", configText(settings));
    mFolder.write("images.cfg", configText(imageSet));
    // Replaces the Process of an earlier launch, so references returned before are no longer
    // valid.
    return mProcess.emplace("simacq", arguments, test::ProcessOptions{.folder = mFolder.path()});
}

test::Process& Simulator::start(const std::vector<std::string>& arguments) {
    test::Process& program = launch(arguments);
    if (!program.waitForLine("ControlClt::start() ipmId=" + mChannels.back()))
        throw std::runtime_error("simacq did not start:\n" + program.output() + program.errors());
    return program;
}

} // namespace zel::testing
