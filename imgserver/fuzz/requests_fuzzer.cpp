// Feeds arbitrary requests to the image server's request server, as its channel hands them over, from three client
// processes. Every request whose code could be read gets exactly one answer. Each input is a series of steps: a
// byte that chooses the process (0 to 2) or the death of one (3 to 5), and for a request two bytes of its length
// (little-endian) and its bytes.
#include "imgserver/server.hpp"
#include "imgserver/test/memory_screen.hpp"
#include "platform/grabber/testing/scripted_camera.hpp"
#include "platform/testing/fuzzing.hpp"
#include "platform/testing/unique.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/testing/ipc.hpp"

#include <cassert>

namespace {

using test::le;
using zurovo::Request;

/// Hands the server the bytes of one request and counts its answers.
class FuzzChannel final : public imgserver::Channel {
public:
    // Consumes from the front, so that successive reads continue where the last one stopped; a
    // short remainder gives a short count, and an exhausted request gives 0.
    int read(int32_t, void* into, std::size_t size) override {
        const std::size_t n = std::min(size, request_.size());
        std::memcpy(into, request_.data(), n);
        request_.remove_prefix(n);
        return int(n);
    }
    int respv(int32_t, std::span<const vorn::ipcpart>) override {
        ++replies_;
        return 0;
    }
    int fire(const vorn::sigpulse&) override { return 0; }

    // Counts only the answers given before onMessage returns; what the loop dispatches afterwards
    // is not in the result. The request is held as a view, so the bytes must stay alive during the
    // call.
    int ask(imgserver::RequestServer& server, std::string_view bytes, int32_t pid) {
        request_ = bytes;
        replies_ = 0;
        server.onMessage({.rcvid = 7, .type = 0, .pid = pid, .connection = pid, .size = bytes.size()});
        return replies_;
    }

private:
    std::string_view request_;
    int replies_ = 0;
};

// Runs the loop until nothing is pending, so that the work one step has posted is done before the
// next step starts.
void settle() {
    while (vorn::loop().dispatchPending()) {
    }
}

// The length has 16 bits, so a request must stay below 65536 bytes for the two to match.
std::string step(uint8_t process, const std::string& request) {
    return le(process, uint16_t(request.size())) + request;
}

std::string handles(uint8_t client, int count) {
    std::string bytes;
    for (int16_t code = 0; code < count; ++code)
        bytes += le(client, uint8_t(0), uint32_t(0), code);
    return bytes;
}

// Both lengths include the closing zero byte: "Pmon_0.Dim" with "16:12" is sent with 11 and 6.
std::string pair(const std::string& entry, const std::string& value) {
    return le(int32_t(Request::svr_cfg), uint16_t(entry.size() + 1), uint16_t(value.size() + 1)) + entry + '\0' +
           value + '\0';
}

/// A client that registers, makes a monitor, shows a picture on it, reads it back and leaves.
test::FuzzSeeds seeds() {
    const auto request = [](Request code, auto... values) { return le(int32_t(code), values...); };
    zurovo::zurovo_imghdr header{7, 4, 3, 12, {}};
    const std::string picture = le(header) + std::string(36, '\x55');
    const zurovo::ViewEntry view{0, 7, zurovo::KeyType::picture, {0, 0, 1, 1}, {0, 0, 1, 1}};
    // The common start of the first two seeds: processes 0 and 1 each open with their own request,
    // then process 0 sends its settings, with cfg_set after the last of them.
    std::string registered = step(0, request(Request::open_app) + handles(1, zurovo::appPulseCount)) +
                             step(1, request(Request::open_app_camparam) + handles(2, zurovo::camparamPulseCount)) +
                             step(0, pair("Pmon_0.Dim", "16:12")) + step(0, pair("Pmon_0.BkgColor", "0x0000FF")) +
                             step(0, pair("Pmon_0.VmonAssign", "Vmon_0")) + step(0, request(Request::cfg_set));
    const std::string shown =
        step(0, request(Request::icu_set, uint16_t(0), uint16_t(1)) + le(view) + le(uint16_t(1)) + picture) +
        step(0, request(Request::icu_read, uint16_t(0), int16_t(1), int16_t(1))) +
        step(0, request(Request::icu_getReadstate)) + step(0, request(Request::icu_getImageHdr)) +
        step(0, request(Request::icu_getImageData, uint32_t(1) << 20));
    const std::string asked =
        step(0, request(Request::getInfo)) + step(0, request(Request::cam_getCamlistSize)) +
        step(0, request(Request::cam_getCamlist, uint16_t(4))) + step(0, request(Request::icu_getMonlistSize)) +
        step(0, request(Request::icu_getMonSize, uint16_t(0))) + step(0, request(Request::mon_rotation, uint16_t(1))) +
        step(0, request(Request::icu_get_view_rect, uint16_t(0), uint32_t(0)));
    // The second seed ends with the byte 3, the death of process 0, where the first one leaves by
    // close_app; the third sends a picture without having registered.
    return {
        {"shown", registered + shown + step(0, request(Request::close_app))},
        {"questions", registered + asked + std::string(1, '\3')},
        {"picture", step(0, request(Request::icu_set, uint16_t(0), uint16_t(0), uint16_t(1)) + picture)},
    };
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    test::writeSeedsIfAsked(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so one name serves all inputs of the run, while channel, screen, cameras and server
    // are built anew for each input.
    static const std::string noLiveViews = test::uniqueName("nolive");
    FuzzChannel channel;
    imgserver::testing::MemoryScreen screen;
    grabber::testing::ScriptedSystem cameras;
    imgserver::Server server(channel, screen, {cameras, std::nullopt, false, noLiveViews});
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        // The remainder makes every byte value a valid choice: 10 gives 4, the death of process 1,
        // with the same pid 101 that its requests carry.
        const uint8_t choice = uint8_t(input[0]) % 6;
        const int32_t pid = 100 + choice % 3;
        input.remove_prefix(1);
        if (choice >= 3) {
            server.requests().onMessage({.rcvid = 0, .type = vorn::ipcmsg::deathType, .pid = pid, .connection = pid});
        } else if (input.size() >= 2) {
            // The length is cut to what is left, so a truncated input still yields a request: 16
            // announced with 5 bytes left gives 5.
            const std::size_t length =
                std::min<std::size_t>(uint8_t(input[0]) | uint8_t(input[1]) << 8, input.size() - 2);
            const std::string_view request = input.substr(2, length);
            input.remove_prefix(2 + length);
            const int replies = channel.ask(server.requests(), request, pid);
            // The code takes four bytes, which is where the limit comes from.
            assert(replies == (request.size() >= 4 ? 1 : 0));
        } else {
            // Without two bytes for a length the input ends here; a single byte left over is not
            // taken as another choice.
            input = {};
        }
        settle();
    }
    return 0;
}
