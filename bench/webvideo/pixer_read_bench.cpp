// The simulated display mixer's reduced monitor picture: a read at steps 10 and 10 of a 752 × 572 colour picture
// through the mixer's port, against a plain nested loop that computes the same block means in the same run: the
// loop's time over the mixer's.

#include "bench/timing.hpp"
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/bmp.hpp"

#include <fmt/format.h>

#include <random>

namespace {

constexpr int step = 10;
constexpr int reads = 20;

/// Each block's mean, channel by channel, summed pixel by pixel.
vorn::image nestedLoop(const vorn::image& picture) {
    const int width = picture.width(), height = picture.height();
    vorn::image out(picture.kind(), (width + step - 1) / step, (height + step - 1) / step);
    for (int by = 0; by < out.height(); ++by)
        for (int bx = 0; bx < out.width(); ++bx)
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0, count = 0;
                for (int y = by * step; y < std::min(height, (by + 1) * step); ++y)
                    for (int x = bx * step; x < std::min(width, (bx + 1) * step); ++x, ++count)
                        sum += picture.row(y)[std::size_t(x) * 3 + c];
                out.writableRow(by)[std::size_t(bx) * 3 + c] = std::uint8_t(sum / count);
            }
    return out;
}

} // namespace

int main() {
    vorn::image picture(vorn::ImageKind::Bgr, 752, 572);
    std::mt19937 random(7);
    for (std::uint8_t& byte : picture.writableBytes())
        byte = std::uint8_t(random());
    const test::TempDir files;
    vorn::writeBmp(files / "web.bmp", picture);
    test::Host host{fmt::format(R"(modules = ["vistral_plugin"]
        [mixctrlsim.mix]
        spPixer = "mixer"
        ImgFileList = ["{}/web.bmp"]
        ModeCfg = [{{Default = true, ModeName = "full", ViewName = "winFull", SrcKey = "cam1"}}])",
                                files.path().string())};
    ipixer::Client mixer;
    test::connect(mixer, "mixer");

    vorn::image fromMixer, fromLoop;
    const auto throughMixer = [&] {
        for (int round = 0; round < reads; ++round)
            test::answer(mixer, mixer.read(&fromMixer, step, step));
    };
    const auto plainLoop = [&] {
        for (int round = 0; round < reads; ++round)
            fromLoop = nestedLoop(picture);
    };
    const auto [mixerMs, loopMs] = bench::shortestTimes(5, throughMixer, plainLoop);
    if (!(fromMixer == fromLoop)) {
        fmt::print(stderr, "the mixer's picture differs from the loop's\n");
        return 1;
    }
    fmt::print("pixer_read_ms {:.2f}\nnested_loop_ms {:.2f}\npixer_read_vs_loop {:.3f}\n", mixerMs / reads,
               loopMs / reads, loopMs / mixerMs);
}
