// How the format matching keeps up with a fast press: 4096 colour pixels, 100,000 lines a second in frames of 5 ms,
// as the camera of the channel benchmark gives them, and 4000 lines a format. A headroom of 1 means that the
// format-match thread, with the workers that the alignment gives it, is just fast enough.
#include "bench/instruction_set.hpp"
#include "bench/timing.hpp"
#include "zel/src/ipm/alignment/match/format_match.hpp"
#include "zel/src/ipm/alignment/testing/synthetic_web.hpp"
#include "zel/src/tools/log.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

using namespace zel::alignment;

namespace {

constexpr int width = 4096;
constexpr int formatLines = 4000;
constexpr int linesPerSecond = 100'000;
constexpr int framePeriodMs = 5;
constexpr int frameLines = linesPerSecond * framePeriodMs / 1000;
constexpr int searchRange = 100;
constexpr double formatPeriodMs = 1000.0 * formatLines / linesPerSecond;

/// Two periods serve as the endless web: like the camera's ring, far more than the caches hold.
class Web final : public LineSource {
public:
    Web() { testing::SyntheticWeb{.period = formatLines}.render(view(image_), 0); }

    std::optional<pixkit::bgr8c_view_t> requestView(int64_t start, int64_t end) override {
        return subimage_view(const_view(image_), 0, start % formatLines, width, end - start);
    }

private:
    pixkit::bgr8_image_t image_{width, 2 * formatLines + frameLines};
};

/// A channel that is locked and trained, and so measures the side offset as well.
class Press {
public:
    /// Without a pool on the calling thread alone.
    Press(Web& web, bool withAnchor, pixkit::RowPool* pool)
        : match_(
              web, std::bind_front(&Press::receive, this), [](const WrpInput&) {}, pool) {
        const CamRect sheet{searchRange, 0, width - searchRange, formatLines};
        match_.process(FmWorkAttr{.m_WorkRect = sheet,
                                  .m_IpmRect = sheet,
                                  .m_MinGlobCorr = 0.7,
                                  .m_MinAnchorCorr = 0.8,
                                  .m_PeakTopThres = 0.9,
                                  .m_AnchorStepWidth = 10,
                                  .m_NomLines = formatLines,
                                  .m_SearchRangeX = searchRange,
                                  .m_MatchRange = 200,
                                  .m_LengthRange = 200,
                                  .m_IpmId = "bench",
                                  .m_AnchorImgDir = "/dev/null"}, // no folder: leaves no picture behind
                       internalToken);
        run(6);
        match_.process(FmCmd{.m_Cmd = FmCmd::RefRefresh}, firstClientToken);
        run(3);
        if (withAnchor)
            match_.process(
                FmCmd{.m_Cmd = FmCmd::Anchor, .m_Point = {0.1, 0.5}, .m_Rect = {1000, 0, 1400, 0}, .m_On = true},
                firstClientToken);
        run(4);
    }

    void run(int formats) {
        for (const Line end = line_ + formats * formatLines; line_ < end; line_ += frameLines)
            match_.process(FrameInfo{line_, line_ + frameLines, -1, linesPerSecond, true}, acquisitionToken);
    }

    SyncFmt found;
    BalancedFmt published;

private:
    void receive(FmOutput output, Token) {
        if (const auto* format = std::get_if<SyncFmt>(&output))
            found = *format;
        if (const auto* format = std::get_if<BalancedFmt>(&output))
            published = *format;
    }

    FormatMatch match_;
    Line line_ = 0;
};

/// The same sums and products for one format, pixel by pixel.
__attribute__((optimize("no-tree-vectorize"))) void plainLoops(Web& web) {
    std::vector<uint32_t> columns(3 * width);
    std::vector<uint8_t> lines(2 * 3 * formatLines);
    const auto format = *web.requestView(0, formatLines);
    for (int y = 0; y < formatLines; ++y) {
        const uint8_t* row = pixkit::row_data(format, y);
        uint32_t sums[3] = {};
        for (int x = 0; x < 3 * width; x += 3)
            sums[0] += row[x], sums[1] += row[x + 1], sums[2] += row[x + 2];
        for (int i = 0; i < 3 * width; ++i)
            columns[i] += row[i];
        for (int c = 0; c < 3; ++c)
            lines[3 * y + c] = static_cast<uint8_t>(sums[c] / width);

        uint64_t products = 0;
        for (int i = 0; i < 3 * formatLines; ++i)
            products += lines[3 * y + i] * lines[i];
        benchmark::DoNotOptimize(products);
    }
    benchmark::DoNotOptimize(columns.data());
}

} // namespace

int main() {
    bench::printInstructionSet("alignment");
    zel::tools::zelLogMan.setSink([](const std::string&) {});
    Web web;
    pixkit::RowPool pool(projectionThreads, "bench");
    Press trained(web, false, &pool);
    Press anchored(web, true, &pool);
    Press alone(web, false, nullptr);
    const auto [trainedMs, anchoredMs, aloneMs, plainMs] = bench::shortestTimes(
        10, [&] { trained.run(1); }, [&] { anchored.run(1); }, [&] { alone.run(1); }, [&] { plainLoops(web); });

    if (trained.found.m_QualL < 0.99 || trained.found.m_QualS < 0.99 || alone.found.m_End != trained.found.m_End ||
        anchored.published.m_AnchorState != AnchorState::Valid) {
        fmt::print(stderr, "the alignment did not lock, so the times mean nothing\n");
        return 1;
    }
    fmt::print("alignment_headroom {:.1f}\n", formatPeriodMs / trainedMs);
    fmt::print("alignment_headroom_with_anchor {:.1f}\n", formatPeriodMs / anchoredMs);
    fmt::print("alignment_speedup_over_plain_loops {:.1f}\n", plainMs / aloneMs);
}
