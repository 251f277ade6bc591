#include "tests/system/testing/press.hpp"

#include "platform/pixkit/png.hpp"
#include "zel/src/frmw/testing/rig.hpp"
#include "zel/src/ipm/alignment/testing/synthetic_web.hpp"

namespace zel::testing {
namespace {

constexpr int cameraColumns = 512;
constexpr int cameraPitch = cameraColumns - 80;
constexpr int marginColumns = 56; ///< of the web, on each side of the format

/// One more than simacq holds, so that it reads each file again when its turn comes.
constexpr int webFiles = 9;

} // namespace

Press::Press(int channels) : mChannels(channels), mSimulator(channels), mIpms(channels) {
    paintFlaws({});
    mSimulator.imageSet["READ_ONCE"] = "false";
    mSimulator.setPeriod(10);
    mSimulator.start();
}

int Press::webColumns() const {
    return cameraColumns + (mChannels - 1) * cameraPitch;
}

double Press::formatWidth() const {
    return (webColumns() - 2 * marginColumns) * resolution;
}

std::vector<IpmMapping> Press::mapping() const {
    std::vector<IpmMapping> points;
    for (int channel = 0; channel < mChannels; ++channel)
        for (const int column : {channel * cameraPitch, channel * cameraPitch + cameraColumns})
            points.push_back({channelName(channel), column, (column - webColumns() / 2) * resolution});
    return points;
}

SampleConfig Press::configOf(int channel) const {
    std::vector<std::string> peers;
    for (int other = 0; other < mChannels; ++other)
        if (other != channel)
            peers.push_back(fmt::format("{0}:{0}.alg.sync", channelName(other)));
    return SampleConfig("ipm0.cfg")
        .rename("ipm0", channelName(channel))
        .set("Alg_AcqChannel", mSimulator.channel(channel))
        .set("Alg_mcpAlgSync", fmt::to_string(fmt::join(peers, ",")))
        .set(".*_ResV", std::to_string(resolution))
        .set(".*_FormatLength", std::to_string(formatLength))
        .set(".*_FormatWidth", std::to_string(formatWidth()))
        .set("Alg_AcqMaxLinesPerFormat|PixCmp_MaxFormatLines", "2000")
        .set("PixCmp_FormatsToTrain", "3")
        .set("PixCmp_DeferredBuffers", "25");
}

SampleProgram& Press::launch(int channel, const SampleConfig& config) {
    mIpms.at(channel).reset();
    mIpms[channel] = std::make_unique<SampleProgram>("ipmproc", channelName(channel), config);
    return *mIpms[channel];
}

void Press::configure(int channel) const {
    ConfigClient config(channelName(channel) + ".config");
    if (answer(config, config.begin()) != 0 ||
        config.set(inAllComponents("IpmMapping"), mapping_to_mrcrd(mapping())) != 0 ||
        config.set({{"Alignment", "alignment", "Enable"}}, vorn::Str("on")) != 0 ||
        answer(config, config.prepare()) != 0 || answer(config, config.commit()) != 0)
        throw std::runtime_error(channelName(channel) + " refuses its layout:\n" + mIpms.at(channel)->output());
}

void Press::startChannels() {
    for (int channel = 0; channel < mChannels; ++channel)
        launch(channel, configOf(channel));
    for (int channel = 0; channel < mChannels; ++channel)
        configure(channel);
}

void Press::paintFlaws(const std::vector<vorn::Drect>& flaws) {
    auto image = alignment::testing::SyntheticWeb{}.onePeriod(webColumns());
    const auto pixels = [](double mm) { return std::lround(mm / resolution); };
    for (const vorn::Drect& flaw : flaws)
        for (auto y = pixels(flaw.y0); y < pixels(flaw.y1); ++y)
            for (auto x = pixels(flaw.x0); x < pixels(flaw.x1); ++x)
                view(image)(image.width() / 2 + x, image.height() / 2 + y) = {255, 0, 0};

    // Each file is replaced in one step, as simacq may be about to read it.
    const test::TempDir& folder = mSimulator.folder();
    ::pixkit::write_png(folder / "print.png", const_view(image));
    for (int file = 0; file < webFiles; ++file) {
        copy_file(folder / "print.png", folder / "next.png");
        rename(folder / "next.png", folder / fmt::format("web{}.png", file));
    }
}

std::vector<ConfigClient::Target> Press::inAllComponents(const std::string& attribute) {
    return {{"Alignment", "alignment", attribute},
            {"FormatBuffer", "formatbuffer", attribute},
            {"Inspection", "inspection", attribute},
            {"PixelCompareInspect", "pixcomp", attribute},
            {"LiveView", "liveview", attribute}};
}

} // namespace zel::testing
