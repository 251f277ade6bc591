// The link to the outside driver of a remote camera device: request and reply messages over a channel of the
// inter-process transport, and the driver's pulses. Every request waits for its reply. Values travel in the host's
// byte order; docs/plugins/vistral_plugin.md lists the messages. Main thread only.
#pragma once

#include "platform/vorn/ipc/pulses.hpp"
#include "platform/vorn/values/basic.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace remdrv {

/// The first int32 of every request.
enum class Message : std::int32_t {
    open = 1,
    close = 2,
    version = 3,
    imageHeader = 4,
    imageData = 5,
    currentPosition = 6,
    historyPosition = 7,
    state = 8,
    commState = 9
};

/// The codes of the driver's pulses.
enum class Pulse : std::int16_t { alive = 0, newPosition = 1, newHistory = 2, newImage = 3, commState = 4 };
constexpr std::size_t pulseCount = 5;

/// The reply to the image header.
struct ImageHeader {
    bool noImage = true;
    std::int32_t width = 0; ///< pixels; the first dimension
    std::int32_t height = 0;
    std::int32_t key = 0; ///< names the image in the data request
};

/// The reply to the current position.
struct CurrentPosition {
    bool valid = false;
    vorn::Drect rect;
};

/// Values of the communication state.
constexpr std::int16_t commOk = 0;
constexpr std::int16_t commError = 1;

class remotedrvcomm {
public:
    /// Called from the loop, one per pulse code.
    using Callback = std::function<void()>;
    struct Callbacks {
        Callback alive, newpos, newhistpos, newimg, commstate;
    };

    explicit remotedrvcomm(Callbacks callbacks);
    remotedrvcomm(const remotedrvcomm&) = delete;
    remotedrvcomm& operator=(const remotedrvcomm&) = delete;
    ~remotedrvcomm() { close(); }

    /// Connects to the driver on `channel` and hands it the side flag, the pulse handles and the device's address:
    /// 0, or -1 when nobody serves the channel, the driver refuses or is not ready. The reason is printed, but not
    /// again for the same reason of the next attempt: a link that is retried every second would fill the log.
    int open(const vorn::Str& channel, std::int16_t sideFlag, const vorn::Str& address);
    /// Tells the driver when open.
    void close();
    bool isopen() const { return open_; }

    // Each of these gives 0, or -1 when the request cannot be sent, the driver answers -1 or its reply is short.
    int getVersion(std::array<std::int16_t, 3>& version);
    int getImgHeader(ImageHeader& header);
    int getImgData(std::int32_t key, std::span<std::uint8_t> into);
    int getCurPos(CurrentPosition& position);
    int getHistPos(vorn::Drect& rect);
    int setState(std::int16_t flag, std::int16_t width, std::int16_t height);
    int getCommState(std::int16_t& state);

private:
    /// Scatters the reply after the result into `reply`: the length of that part, -1 for a result of -1 or a reply
    /// without one, -2 when the request could not be sent or the driver went.
    int exchange(std::span<const vorn::ipcpart> request, std::span<const vorn::ipcdest> reply);
    void pulse(std::int16_t code);
    int failedOpen(const char* reason);

    Callbacks callbacks_;
    vorn::ipcsnd sender_;
    vorn::pulshnd pulses_;
    bool open_ = false;
    const char* lastFailure_ = nullptr; ///< of the attempts since the last success
};

} // namespace remdrv
