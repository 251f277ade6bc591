// How long the camera driver takes to move a 2560 x 2048 grab from the transport's buffer into the framework's image,
// row by row as the server's header lays it out, against a plain memcpy of the same bytes: its time over ours.

#include "bench/timing.hpp"
#include "plugins/imgdrv_plugin/rows.hpp"

#include <fmt/format.h>

#include <random>
#include <vector>

namespace {

constexpr int width = 2560, height = 2048;

} // namespace

int main() {
    const std::size_t bpl = 3 * width;
    std::vector<std::uint8_t> received(bpl * height);
    std::mt19937 random(11);
    for (std::uint8_t& byte : received)
        byte = static_cast<std::uint8_t>(random());
    vorn::image grabbed(vorn::ImageKind::Bgr, width, height);
    std::vector<std::uint8_t> plain(received.size());

    const auto [ourTime, theirTime] = bench::shortestTimes(
        20, [&] { imgdrv::copyRows(received, bpl, grabbed); },
        [&] { std::memcpy(plain.data(), received.data(), received.size()); });

    if (!std::ranges::equal(grabbed.bytes(), plain)) {
        fmt::print(stderr, "the copies differ\n");
        return 1;
    }
    fmt::print("imgdrv_fetch_vs_memcpy {:.3f}\n", theirTime / ourTime);
    fmt::print("imgdrv_fetch_ms {:.2f}\n", ourTime);
    return 0;
}
