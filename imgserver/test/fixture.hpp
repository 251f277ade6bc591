// An image server in the test's own process: requests go straight to its request server through a scripted
// channel, its windows are surfaces in memory that are shown at once, and its cameras come from a scripted system.
#pragma once

#include "imgserver/server.hpp"
#include "imgserver/test/memory_screen.hpp"
#include "platform/grabber/testing/scripted_camera.hpp"
#include "platform/testing/unique.hpp"
#include "platform/vorn/testing/ipc.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <gtest/gtest.h>

namespace imgserver::testing {

using test::le;

/// Pulse handles that tell which client and which code: byte 0 the client (1 application, 2 parameters).
inline vorn::sigpulse handle(uint8_t client, int16_t code) {
    vorn::sigpulse pulse{};
    pulse[0] = client;
    // The code lies in bytes 6 and 7 in the machine's own byte order. takeFired reads client and
    // code from the same places, so the two must change together.
    std::memcpy(pulse.data() + 6, &code, 2);
    return pulse;
}

inline std::string handles(uint8_t client, int count) {
    std::string bytes;
    for (int16_t code = 0; code < count; ++code) {
        const auto pulse = handle(client, code);
        bytes.append(reinterpret_cast<const char*>(pulse.data()), pulse.size());
    }
    return bytes;
}

// ask loads a request and hands the server a message about it. The server then pulls the bytes
// through read and answers through respv before onMessage returns. Pulses gather in fired_ across
// requests until takeFired collects them.
class ScriptedChannel final : public Channel {
public:
    int read(int32_t, void* into, std::size_t size) override {
        // Successive reads go on where the last one stopped. At the end of the request they return
        // fewer bytes, then 0, so a request cut short reaches the server as a short read.
        const std::size_t n = std::min(size, request_.size() - offset_);
        std::memcpy(into, request_.data() + offset_, n);
        offset_ += n;
        return int(n);
    }
    int respv(int32_t, std::span<const vorn::ipcpart> parts) override {
        // Counts calls, not parts: a reply sent as header and data in one call is one reply.
        ++replies_;
        for (const auto& part : parts)
            reply_.append(static_cast<const char*>(part.data), part.size);
        return 0;
    }
    int fire(const vorn::sigpulse& pulse) override {
        fired_.push_back(pulse);
        return 0;
    }

    /// Sends a request from a process and returns the reply; fails the test unless there is exactly one.
    std::string ask(RequestServer& server, const std::string& bytes, int32_t pid = 100) {
        request_ = bytes;
        offset_ = 0;
        reply_.clear();
        replies_ = 0;
        // The process id doubles as the connection id, so one pid is one client throughout, and
        // death names the same pair.
        server.onMessage({.rcvid = 7, .type = 0, .pid = pid, .connection = pid, .size = bytes.size()});
        EXPECT_EQ(replies_, 1) << "replies to request " << test::hex(bytes.substr(0, 4));
        return reply_;
    }
    void death(RequestServer& server, int32_t pid) {
        server.onMessage({.rcvid = 0, .type = vorn::ipcmsg::deathType, .pid = pid, .connection = pid});
    }

    /// The codes fired for a client since the last call.
    std::vector<int16_t> takeFired(uint8_t client) {
        // Pulses of other clients are kept in their order, so a test can collect each client's
        // codes separately.
        std::vector<int16_t> codes;
        std::vector<vorn::sigpulse> rest;
        for (const auto& pulse : fired_) {
            if (pulse[0] != client) {
                rest.push_back(pulse);
                continue;
            }
            int16_t code = 0;
            std::memcpy(&code, pulse.data() + 6, 2);
            codes.push_back(code);
        }
        fired_ = rest;
        return codes;
    }

private:
    std::string request_;
    std::size_t offset_ = 0;
    std::string reply_;
    int replies_ = 0;
    std::vector<vorn::sigpulse> fired_;
};

template <class T>
T as(const std::string& bytes, std::size_t offset = 0) {
    // A reply too short for the value gives zero, not a read past its end, so check the status or
    // size where zero would be a valid answer. Copying the bytes also allows offsets that are not
    // aligned for T.
    T value{};
    if (offset + sizeof value <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

inline int32_t status(const std::string& reply) {
    // A reply without a full status gives a value that equals neither the 0 nor the -1 that tests
    // expect.
    return reply.size() >= 4 ? as<int32_t>(reply) : INT32_MIN;
}

template <class... Values>
std::string request(zurovo::Request code, Values... values) {
    // Each value goes out at the width of its own type, so the casts at the call sites are part of
    // the wire format: uint16_t(4) is two bytes, a bare 4 would be four.
    return le(int32_t(code), values...);
}

inline std::string text(const std::string& value) {
    return value + '\0';
}

/// A configuration pair as the client sends it, NULs included.
inline std::string pair(const std::string& entry, const std::string& value) {
    // Both lengths count the closing NUL and come before both texts: Cam_1.Offs has ten characters
    // and is sent with length 11.
    return request(zurovo::Request::svr_cfg, uint16_t(entry.size() + 1), uint16_t(value.size() + 1)) + text(entry) +
           text(value);
}

/// A picture as it travels: its header, then blue-first rows padded to `bpl`.
struct Bitmap {
    uint32_t key = 0, width = 0, height = 0, bpl = 0;
    std::string rows;

    static Bitmap filled(uint32_t key, uint32_t width, uint32_t height,
                         const std::function<std::array<uint8_t, 3>(uint32_t x, uint32_t y)>& bgr) {
        // Rows are rounded up to a multiple of four bytes: 5 pixels need 15 and get 16, 100 pixels
        // need 300 and get no padding.
        Bitmap b{key, width, height, (width * 3 + 3) & ~3u, {}};
        b.rows.assign(std::size_t(b.bpl) * height, '\0');
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const auto p = bgr(x, y);
                std::memcpy(b.rows.data() + std::size_t(y) * b.bpl + x * 3, p.data(), 3);
            }
        return b;
    }
    std::string wire() const { return le(zurovo::zurovo_imghdr{key, width, height, bpl, {}}) + rows; }
};

inline std::string viewEntry(uint32_t name, uint32_t key, zurovo::KeyType type, zurovo::RelRect source,
                             zurovo::RelRect destination) {
    return le(zurovo::ViewEntry{name, key, type, source, destination});
}

struct Server : ::testing::Test {
    ScriptedChannel channel;
    MemoryScreen screen;
    grabber::testing::ScriptedSystem system;
    std::optional<grabber::Transport> transport;
    /// No image-view server has it.
    std::string zelPort = test::uniqueName("nolive");
    std::unique_ptr<imgserver::Server> server;

    // SetUp makes no server, so a test built on this fixture calls start, or makes its own server,
    // before it asks anything.
    void start(std::optional<grabber::Transport> with = std::nullopt) {
        transport = with;
        server =
            std::make_unique<imgserver::Server>(channel, screen, ManagerSettings{system, transport, false, zelPort});
    }
    void SetUp() override {}
    // The server has to go here. Members of a derived fixture are destroyed before this struct's
    // own, so a server left to the destructor would outlive whatever the derived test gave it to
    // talk to.
    void TearDown() override { server.reset(); }

    std::string ask(const std::string& bytes, int32_t pid = 100) { return channel.ask(server->requests(), bytes, pid); }
    void openApp(int32_t pid = 100) {
        ASSERT_EQ(status(ask(request(zurovo::Request::open_app) + handles(1, zurovo::appPulseCount), pid)), 0);
    }
    // Pairs are only stored until cfg_set commits them. A failed assertion leaves this helper, not
    // the calling test, so after a refused pair the commit is skipped and the test runs on.
    void configure(const std::vector<std::pair<std::string, std::string>>& pairs) {
        for (const auto& [entry, value] : pairs)
            ASSERT_EQ(status(ask(pair(entry, value))), 0) << entry;
        ASSERT_EQ(status(ask(request(zurovo::Request::cfg_set))), 0);
        test::settle();
    }
};

} // namespace imgserver::testing
