/*
 * Derives one geometry from the number of channels and the camera, writes it into the
 * configuration of each inspection process and sends it again as a mapping once the process runs.
 * The print is a PNG in the simulator's folder, which paintFlaws can replace while the press runs.
 * A process must be launched before it is configured, since configuring talks to its port and
 * quotes its output on failure. Launching a program again ends the earlier process first.
 */
#include "tests/system/testing/press.hpp"

#include "platform/pixkit/png.hpp"
#include "zel/src/frmw/testing/rig.hpp"
#include "zel/src/ipm/alignment/testing/synthetic_web.hpp"

namespace zel::testing {
namespace {

// Neighbouring cameras see these columns twice, so webColumns counts them once and the mapping
// places each camera that much closer.
constexpr int overlapColumns = 80;
constexpr int marginColumns = 56; ///< of the web, on each side of the format

/// One more than simacq holds, so that it reads each file again when its turn comes.
constexpr int webFiles = 9;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers slow the programs down, so a format gets 300 ms here and 50 ms otherwise.
constexpr int framePeriod = 30; ///< ms; a format has ten frames
#else
constexpr int framePeriod = 5;
#endif

} // namespace

// `mIpms` gets its full size now, with null entries until `launch` fills them; a channel out of
// range makes `at` throw.
Press::Press(int channels, const Camera& camera)
    : mChannels(channels), mCamera(camera), mSimulator(channels), mIpms(channels) {}

Press::Press(int channels) : Press(channels, Camera{}) {
    // The print must exist before the simulator starts. The links are relative to its folder and
    // all name this one file, so replacing it changes every picture.
    paintFlaws({});
    for (int file = 0; file < webFiles; ++file)
        std::filesystem::create_symlink("print.png", mSimulator.folder() / fmt::format("web{}.png", file));
    mSimulator.imageSet["READ_ONCE"] = "false";
    mSimulator.setPeriod(framePeriod);
    mSimulator.start();
}

int Press::webColumns() const {
    // Two cameras of 512 columns give 2 * 512 - 80 = 944.
    return mChannels * mCamera.columns - (mChannels - 1) * overlapColumns;
}

double Press::formatWidth() const {
    // For two channels (944 - 2 * 56) * 0.25 = 208 mm.
    return (webColumns() - 2 * marginColumns) * resolution;
}

std::vector<IpmMapping> Press::mapping() const {
    // Two points for each channel, its left and right edge. With two channels the pitch is 432 and
    // the middle column 472, so ipm0 reaches from -118 to 10 mm and ipm1 from -10 to 118: they
    // share 20 mm, which is 80 columns.
    const int pitch = mCamera.columns - overlapColumns;
    std::vector<IpmMapping> points;
    for (int channel = 0; channel < mChannels; ++channel)
        for (const int column : {channel * pitch, channel * pitch + mCamera.columns})
            points.push_back({channelName(channel), column, (column - webColumns() / 2) * resolution});
    return points;
}

SampleConfig Press::configOf(int channel) const {
    // For ipm0 of two channels this becomes "ipm1:ipm1.alg.sync"; a single channel gets an empty
    // list.
    std::vector<std::string> peers;
    for (int other = 0; other < mChannels; ++other)
        if (other != channel)
            peers.push_back(fmt::format("{0}:{0}.alg.sync", channelName(other)));
    // The keys are regular expressions, so one call can set several entries. The default camera
    // has 1000 lines per format: at most 2000 lines for a format, 36000 buffered lines and 36 - 7
    // = 29 deferred buffers. A camera with 7 buffered formats or fewer would bring that last
    // number to zero or below.
    return withGeometry(SampleConfig(channelName(channel) + ".cfg"))
        .set("Alg_AcqChannel", mSimulator.channel(channel))
        .set("Alg_mcpAlgSync", fmt::to_string(fmt::join(peers, ",")))
        .set("Alg_AcqLinesPerFrame", std::to_string(mCamera.frameLines))
        .set("Alg_AcqMaxLinesPerFormat|PixCmp_MaxFormatLines", std::to_string(2 * mCamera.formatLines))
        .set("Alg_AcqLinesBuffered|Fbf_BufferedLines", std::to_string(mCamera.bufferedFormats * mCamera.formatLines))
        .set("PixCmp_DeferredBuffers", std::to_string(mCamera.bufferedFormats - 7))
        .set("PixCmp_FormatsToTrain", "3")
        .set("PixCmp_Jitter[XY]", "2")
        .set("PixCmp_DeepenRef|PixCmp_MinSizeRegions", "10");
}

SampleConfig Press::withGeometry(SampleConfig config) const {
    // `set` throws if a key has no match, so only samples that have all three of these can pass
    // through here.
    return config.set(".*_ResV", std::to_string(resolution))
        .set(".*_FormatLength", std::to_string(mCamera.formatLines * resolution))
        .set(".*_FormatWidth", std::to_string(formatWidth()));
}

SampleProgram& Press::launch(int channel, const SampleConfig& config) {
    // The old process goes before the new one is made; otherwise both would run for a while under
    // the same name. `at` also checks the channel for the plain index below.
    mIpms.at(channel).reset();
    test::ProcessOptions options;
    // Without an entry from reachBrokerThrough, the options keep their default environment.
    if (const auto broker = mBrokerOf.find(channel); broker != mBrokerOf.end())
        options.environment["VORN_BROKER"] = broker->second;
    mIpms[channel] =
        std::make_unique<SampleProgram>("ipmproc", channelName(channel), config, std::vector<std::string>{}, options);
    return *mIpms[channel];
}

void Press::configure(int channel) const {
    ConfigClient config(channelName(channel) + ".config");
    // The chain stops at the first step that does not yield 0, so nothing is committed unless the
    // layout and the alignment were both accepted and prepared.
    if (answer(config, config.begin()) != 0 ||
        config.set(inAllComponents("IpmMapping"), mapping_to_mrcrd(mapping())) != 0 ||
        config.set({{"Alignment", "alignment", "Enable"}}, vorn::Str("on")) != 0 ||
        answer(config, config.prepare()) != 0 || answer(config, config.commit()) != 0)
        throw std::runtime_error(channelName(channel) + " refuses its layout:\n" + mIpms.at(channel)->output());
}

void Press::startChannels() {
    // Launching all before configuring the first lets them start up side by side, as `configure`
    // waits for answers.
    for (int channel = 0; channel < mChannels; ++channel)
        launch(channel, configOf(channel));
    for (int channel = 0; channel < mChannels; ++channel)
        configure(channel);
}

void Press::launchTrigger() {
    // `emplace` destroys an earlier process before it starts the new one.
    mTrigger.emplace("simutrigger", "trigger", SampleConfig("simuTrigger.cfg"), std::vector<std::string>{"-d", "4"});
}

void Press::launchCentralControl() {
    SampleConfig config = withGeometry(SampleConfig("ccm.cfg"))
                              .set("Mcl_MinDistance", "5")
                              .set("Mcl_MaxDistance", "7")
                              .set("Mcl_NumFormatsSporadic", "2")
                              .set("Mcl_MinAlgQuality", "0.5")
                              .set("Mrs_DefectImageBorder", "5")
                              .set("LVC1_ViewSizeX", "400")
                              .set("LVC1_ViewSizeY", "300")
                              .set("LVC1_ZoomFactor", "8")
                              .set("Mrs_DefectImageMinSize", "20");
    // The sample names a second channel, which a press of one does not have. The pattern cuts from
    // ",ipm1:" up to the next semicolon, which stays.
    if (mChannels == 1)
        config.rename(",ipm1:[^;]*", "");
    mCcm.emplace("ccmproc", "ccm", config);
}

void Press::configureCentralControl() const {
    // One transaction gives the five components the same mapping. The error message reads `mCcm`,
    // so launchCentralControl must have run.
    if (ConfigClient("ccm.config")
            .transact({{"MultiInspection", "multiinspection", "IpmMapping"},
                       {"MultiResult", "multiresult", "IpmMapping"},
                       {"MultiLiveView", "multiliveview", "IpmMapping"},
                       {"LiveViewConv", "liveviewconv1", "IpmMapping"},
                       {"LiveViewConv", "liveviewconv2", "IpmMapping"}},
                      mapping_to_mrcrd(mapping())) != 0)
        throw std::runtime_error("ccm refuses its layout:\n" + mCcm->output());
}

void Press::startLine() {
    // The trigger and the central control are launched before the channels; the central control
    // gets its layout last, when the channels have accepted theirs.
    launchTrigger();
    launchCentralControl();
    startChannels();
    configureCentralControl();
}

std::vector<std::pair<std::string, test::Process*>> Press::processes() {
    // The pointers hold only until the next launch of the same program, which destroys the process
    // behind them.
    std::vector<std::pair<std::string, test::Process*>> all{{"simacq", &mSimulator.process()}};
    for (int channel = 0; channel < mChannels; ++channel)
        if (mIpms[channel])
            all.emplace_back(channelName(channel), mIpms[channel].get());
    if (mCcm)
        all.emplace_back("ccm", &*mCcm);
    if (mTrigger)
        all.emplace_back("trigger", &*mTrigger);
    all.emplace_back("broker", &broker.process());
    return all;
}

std::string Press::report() {
    std::string text;
    for (const auto& [name, process] : processes())
        text += fmt::format("\n=== {} {}\n", name, describe(*process));
    return text;
}

void Press::paintFlaws(const std::vector<vorn::Drect>& flaws) {
    // A fresh image each time, so flaws from earlier calls vanish.
    auto image = alignment::testing::SyntheticWeb{}.onePeriod(webColumns());
    // Flaws are given from the middle of the image, and their far edges are excluded: x from 20 to
    // 24 mm covers the columns 80 to 95 right of the middle, which are 552 to 567 of 944.
    const auto pixels = [](double mm) { return std::lround(mm / resolution); };
    for (const vorn::Drect& flaw : flaws)
        for (auto y = pixels(flaw.y0); y < pixels(flaw.y1); ++y)
            for (auto x = pixels(flaw.x0); x < pixels(flaw.x1); ++x)
                view(image)(image.width() / 2 + x, image.height() / 2 + y) = {255, 0, 0};

    // The print is replaced in one step, as simacq may be about to read it.
    const test::TempDir& folder = mSimulator.folder();
    ::pixkit::write_png(folder / "next.png", const_view(image));
    // Both names are in one folder, hence on one file system, which a replacing rename needs. The
    // links follow the name and so lead to the new print.
    rename(folder / "next.png", folder / "print.png");
}

std::vector<ConfigClient::Target> Press::inAllComponents(const std::string& attribute) {
    return {{"Alignment", "alignment", attribute},
            {"FormatBuffer", "formatbuffer", attribute},
            {"Inspection", "inspection", attribute},
            {"PixelCompareInspect", "pixcomp", attribute},
            {"LiveView", "liveview", attribute}};
}

} // namespace zel::testing
