// The remote driver's image: a 2048 × 2048 colour image fetched from a fake driver process through the remote data
// link into an image, against the same image-data message sent over the same channel into one flat buffer and copied
// into an image with one memcpy, in the same run: the plain fetch's time over the link's. The transport's own cost
// is the same on both sides.

#include "bench/timing.hpp"
#include "platform/testing/unique.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/testing/ipc.hpp"
#include "plugins/vistral_plugin/remote/remdatastoreimg.hpp"

#include <fmt/format.h>

#include <cstring>

namespace {

constexpr std::int32_t side = 2048;
constexpr std::size_t imageBytes = std::size_t(side) * side * 3;
constexpr std::int32_t key = 7;
constexpr int rounds = 7;
constexpr int readsPerRound = 3;

} // namespace

int main() {
    const test::Broker broker;
    const std::string channel = test::uniqueName("remote-drv");
    test::IpcServer driver(channel);
    std::string data(imageBytes, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    driver.answer(1, test::le(std::int32_t(0)));
    driver.answer(5, test::le(std::int32_t(0)) + data);

    remdrv::remotedrvcomm link({});
    if (link.open(channel, 0, "") < 0)
        throw std::runtime_error("the fake driver does not serve");
    remdrv::remdatastoreimg store;
    store.setLink(&link);
    store.define(side, side, key);

    vorn::ipcsnd plain;
    if (plain.open(channel) < 0)
        throw std::runtime_error("the fake driver does not serve");
    std::vector<std::uint8_t> flat(imageBytes);
    const std::int32_t request[] = {5, key, std::int32_t(imageBytes)};
    const vorn::ipcpart message[] = {{request, sizeof request}};

    vorn::image throughLink, throughPlain(vorn::ImageKind::Bgr, side, side);
    const auto viaLink = [&] {
        for (int read = 0; read < readsPerRound; ++read)
            if (!vorn::image_read(throughLink, store))
                throw std::runtime_error("the link's read failed");
    };
    const auto viaPlain = [&] {
        for (int read = 0; read < readsPerRound; ++read) {
            std::int32_t result = -1;
            const vorn::ipcdest reply[] = {{&result, sizeof result}, {flat.data(), flat.size()}};
            if (plain.sendv(message, reply) != int(sizeof result + imageBytes) || result != 0)
                throw std::runtime_error("the plain fetch failed");
            std::memcpy(throughPlain.writableBytes().data(), flat.data(), flat.size());
        }
    };
    const auto [linkMs, plainMs] = bench::shortestTimes(rounds, viaLink, viaPlain);
    if (!(throughLink == throughPlain) || std::memcmp(throughPlain.bytes().data(), data.data(), data.size()) != 0) {
        fmt::print(stderr, "the link's image differs from the driver's data\n");
        return 1;
    }
    fmt::print("remdata_image_ms {:.1f}\nplain_fetch_ms {:.1f}\nremdata_image_vs_plain {:.2f}\n",
               linkMs / readsPerRound, plainMs / readsPerRound, plainMs / linkMs);
}
