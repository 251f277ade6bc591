// How many times as fast as the plain OpenCV pipeline one thread inspects a format of 4096 x 4096 pixels, how close
// a clean format comes to a single pass over the bytes that it must read, and how many times as long as a clean
// format it takes when the deviations are everywhere.

#include "bench/instruction_set.hpp"
#include "bench/timing.hpp"
#include "zel/src/ipm/inspection/pixcomp/impl/pix_comp_impl.hpp"
#include "zel/src/tools/log.hpp"

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

namespace {

using namespace zel::ipm::inspection::pixcomp::impl;

constexpr int side = 4096;
constexpr int tolerance = 20;
constexpr float referenceGray = 110, liveGray = 108;
const cv::Vec3b flaw(255, 255, 255);

Format formatOf(const cv::Mat& image, float meanGray) {
    return {.view = boost::gil::interleaved_view(side, side, image.ptr<boost::gil::bgr8_pixel_t>(), image.step),
            .meanColour = {meanGray, meanGray, meanGray}};
}

class OpenCvPipeline {
public:
    explicit OpenCvPipeline(const cv::Mat& print)
        : mMin(print - cv::Scalar::all(tolerance)), mMax(print + cv::Scalar::all(tolerance)) {}

    int countDefects(const cv::Mat& live) {
        live.convertTo(mWork, CV_8U, referenceGray / liveGray);
        cv::subtract(mMin, mWork, mBelow);
        cv::subtract(mWork, mMax, mAbove);
        cv::max(mBelow, mAbove, mBelow);
        cv::cvtColor(mBelow, mGray, cv::COLOR_BGR2GRAY);
        return cv::connectedComponentsWithStats(mGray, mLabels, mStats, mCentres) - 1;
    }

private:
    cv::Mat mMin, mMax, mWork, mBelow, mAbove, mGray, mLabels, mStats, mCentres;
};

/// The least that comparing with the band can cost: one pass over the format, the minimum and the maximum, as fast as
/// the compiler makes it, that counts the pixels outside the band.
class MemoryPass {
public:
    explicit MemoryPass(const cv::Mat& print)
        : mMin(print - cv::Scalar::all(tolerance)), mMax(print + cv::Scalar::all(tolerance)) {}

    /// Marks the deviating bytes of a row, and looks at its pixels only where there are any.
    long countOutside(const cv::Mat& live) const {
        long outside = 0;
        const int rowBytes = 3 * live.cols;
        std::vector<uint8_t> deviates(rowBytes);
        for (int y = 0; y < live.rows; ++y) {
            const uint8_t *pixels = live.ptr(y), *min = mMin.ptr(y), *max = mMax.ptr(y);
            uint8_t any = 0;
            for (int i = 0; i < rowBytes; ++i) {
                deviates[i] = uint8_t(pixels[i] < min[i]) | uint8_t(pixels[i] > max[i]);
                any |= deviates[i];
            }
            if (any != 0)
                for (int i = 0; i < rowBytes; i += 3)
                    outside += deviates[i] | deviates[i + 1] | deviates[i + 2];
        }
        return outside;
    }

private:
    cv::Mat mMin, mMax;
};

void train(PixCompImpl& engine, const cv::Mat& print) {
    engine.configure({.mLuminanceRangeInspect = 0.2,
                      .mStructureThreshold = 10,
                      .mMinSizeRegions = 4,
                      .mMinWidthRegions = 8,
                      .mMinHeightRegions = 8,
                      .mMinFillfactorRegions = 0.3,
                      .mMaxNumSizeRegions = 50,
                      .mMaxNumWidthRegions = 20,
                      .mMaxNumHeightRegions = 20,
                      .mDefaultSet = 1});
    engine.mask_update(1, {{.Id = "all", .Contour = {{0, 0, side, side}}, .Label = tolerance}},
                       {{.Id = "half", .Contour = {{0, 0, side / 2, side}}, .Label = 1}});
    engine.learn_enable(true);
    engine.inspect_enable(true);
    engine.process(formatOf(print, referenceGray));
}

template <class Deviates>
cv::Mat withFlaws(const cv::Mat& print, Deviates deviates) {
    cv::Mat image = print.clone();
    image.forEach<cv::Vec3b>([&](cv::Vec3b& pixel, const int* at) { pixel = deviates(at[1], at[0]) ? flaw : pixel; });
    return image;
}

} // namespace

// With the name of a flood, or "clean" or "spotted", and a number, inspects only that format so many times, for a
// profiler, and logs the time of each stage.
int main(int argc, char** argv) {
    const std::string_view only = argc > 1 ? argv[1] : "";
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 0;
    zel::tools::zelLogMan.setLevel(only.empty() ? zel::tools::logWARNING : zel::tools::logSTARTUP);
    zel::tools::Profiler::setEnable(!only.empty());
    zel::tools::zelLogMan.setEnableFileName("");
    cv::setNumThreads(0);

    cv::Mat print(side, side, CV_8UC3);
    cv::randu(print, cv::Scalar::all(20), cv::Scalar::all(200));
    PixCompImpl engine("bench", side, side);
    train(engine, print);
    const auto inspect = [&](const cv::Mat& live) {
        return engine.process(formatOf(live, liveGray)).Result.Defects.size();
    };

    const auto flood = [&](const char* name, auto deviates) {
        if (!only.empty() && only != name)
            return;
        const cv::Mat live = withFlaws(print, deviates);
        if (!only.empty()) {
            for (int i = 0; i < repeats; ++i)
                inspect(live);
            return;
        }
        const auto [flooded, clean] = bench::shortestTimes(
            7, [&] { inspect(live); }, [&] { inspect(print); });
        fmt::print("inspect_{}_time_over_clean {:.2f}\n", name, flooded / clean);
    };
    const auto floods = [&] {
        flood("all_pixels", [](int, int) { return true; });
        flood("checkerboard", [](int x, int y) { return (x + y) % 2 == 0; });
        flood("columns", [](int x, int) { return x % 2 == 0; });
        flood("noise", [](int, int) { return bool(cv::theRNG().next() & 0x100); });
        flood("thin_noise", [](int, int) { return cv::theRNG().uniform(0, 3) == 0; });
        flood("dots", [](int x, int y) { return x % 2 == 0 && y % 2 == 0; });
    };
    constexpr int spots = 20;
    cv::Mat spotted = print.clone();
    for (int i = 0; i < spots; ++i)
        cv::circle(spotted, {100 + i * 733 % 3900, 100 + i * 195}, 4 + i, flaw, cv::FILLED);
    if (!only.empty()) {
        const cv::Mat* live = only == "clean" ? &print : only == "spotted" ? &spotted : nullptr;
        for (int i = 0; live && i < repeats; ++i)
            inspect(*live);
        floods();
        return 0;
    }
    bench::printInstructionSet("inspect");

    OpenCvPipeline pipeline(print);
    if (inspect(spotted) != spots || pipeline.countDefects(spotted) != spots) {
        fmt::print(stderr, "the defects were not found\n");
        return 1;
    }
    const auto [ours, theirs] = bench::shortestTimes(
        15, [&] { inspect(spotted); }, [&] { pipeline.countDefects(spotted); });
    fmt::print("inspect_ms {:.2f}\ninspect_vs_opencv {:.2f}\n", ours, theirs / ours);

    const MemoryPass memoryPass(print);
    if (inspect(print) != 0 || memoryPass.countOutside(print) != 0 || memoryPass.countOutside(spotted) == 0) {
        fmt::print(stderr, "the memory pass does not match the inspection\n");
        return 1;
    }
    long outside = 0;
    const auto [clean, pass] = bench::shortestTimes(
        15, [&] { inspect(print); }, [&] { outside += memoryPass.countOutside(print); });
    asm volatile("" : : "r"(outside));
    fmt::print("inspect_vs_memory_pass {:.2f}\n", pass / clean);

    floods();
}
