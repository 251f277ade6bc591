// The image server's client: one connection to the server's channel, registered as its application client or as its
// camera-parameter client, with the server's pulses and one function per request. Every request waits for its reply
// (the transport's limit is 10 s) and gives 0, or -1 when the transport fails or the reply's status is -1.
// docs/programs/imgserver.md has the protocol. Main thread only.
#pragma once

#include "ifaces/vistral_ifc/zurovo.hpp"
#include "platform/vorn/ipc/pulses.hpp"
#include "platform/vorn/values/basic.hpp"

#include <array>
#include <functional>
#include <vector>

namespace imgdrv {

using vorn::Str;

/// A picture as request 34 and 38 send it: the header and `header.height` x `header.bpl` bytes.
struct PictureEntry {
    zurovo::zurovo_imghdr header{};
    const std::uint8_t* pixels = nullptr;
};

/// A text of the server, which ends at its first NUL or at its length.
Str textOf(std::span<const char> bytes);

class zurovoclt {
public:
    /// Which client of the server this is.
    struct Kind {
        const char* name; ///< opens the failure lines of `open`
        zurovo::Request openCode, closeCode;
        int pulses;
    };
    static constexpr Kind application{"zurovo", zurovo::Request::open_app, zurovo::Request::close_app,
                                      zurovo::appPulseCount};
    static constexpr Kind parameters{"campar_svr", zurovo::Request::open_app_camparam,
                                     zurovo::Request::close_app_camparam, zurovo::camparamPulseCount};

    /// Gets each pulse's code, 0 to `pulses` - 1, from the loop.
    using Notify = std::function<void(std::int16_t code)>;

    zurovoclt(Kind kind, Notify notify);
    zurovoclt(const zurovoclt&) = delete;
    zurovoclt& operator=(const zurovoclt&) = delete;
    ~zurovoclt() { close(); }

    /// 0 registered, 1 the server is not ready, -1 failed; the sender stays closed unless 0.
    int open(const Str& channel);
    /// Tells the server when open; -1 when that could not be sent.
    int close();
    bool isopen() const { return open_; }

    // Requests of both clients.
    int getInfo(std::array<std::uint16_t, 3>& version);
    int getRdylistSize(std::uint16_t& size);
    /// The ids that the reply carries, as many as its count says and it holds.
    int getRdylist(std::uint16_t capacity, std::vector<std::int16_t>& ids);

    // Requests of the application client.
    int svr_cfg(const Str& entry, const Str& value);
    int cfg_set();
    int cfg_clear();
    int testpicture(std::uint16_t camera, std::uint16_t mode);
    int cam_lut(std::uint16_t camera, const zurovo::zurovo_lut& tables);
    int cam_setMrt(std::uint16_t camera, std::uint16_t mirror, std::uint16_t rotation);
    int getCamlistSize(std::uint16_t& size);
    int getCamlist(std::uint16_t capacity, std::vector<std::int16_t>& ids);
    int cam_grab(std::uint16_t camera);
    int cam_grab_cancel(std::uint16_t camera);
    /// `camera` is -1 when the server names none.
    int cam_getGrabState(std::int16_t& camera, std::uint16_t& state);
    int cam_getImageHdr(std::uint16_t camera, zurovo::zurovo_imghdr& header);
    int cam_getImageData(std::uint16_t camera, std::span<std::uint8_t> into);
    int cam_livemode_select(std::uint16_t camera, std::uint16_t mode);
    int cam_livemode_query(std::uint16_t camera, std::int16_t& mode);
    int cam_get_health(std::uint16_t camera, zurovo::zurovo_cam_health& health);
    int cam_trgcnt(std::uint16_t camera, std::uint32_t count);
    int icu_getMonlist(std::vector<std::uint16_t>& ids);
    int icu_set(std::uint16_t monitor, std::span<const zurovo::ViewEntry> views,
                std::span<const PictureEntry> pictures);
    int icu_view_assign_live(std::uint16_t monitor, std::uint32_t view, std::int32_t camera);
    int icu_view_assign_img(std::uint16_t monitor, std::uint32_t view, const PictureEntry& picture);
    int icu_view_adjust(std::uint16_t monitor, std::uint32_t view, const zurovo::IntRect& sourceStep,
                        const zurovo::IntRect& destinationStep);
    int icu_get_view_rect(std::uint16_t monitor, std::uint32_t view, zurovo::RelRect& source,
                          zurovo::RelRect& destination);
    int icu_read(std::uint16_t monitor, std::uint16_t xShrink, std::uint16_t yShrink);
    int icu_getReadstate(std::uint16_t& state);
    int icu_getImageHdr(zurovo::zurovo_imghdr& header);
    int icu_getImageData(std::span<std::uint8_t> into);
    int icu_getMonSize(std::uint16_t monitor, std::uint16_t& width, std::uint16_t& height);
    int mon_lut(const zurovo::zurovo_lut& tables);
    int mon_rotation(std::uint16_t rotation);

    // Requests of the camera-parameter client.
    int cam_getParamState(std::int16_t& camera, std::int16_t& result);
    int cam_execCommand(std::uint16_t camera, const Str& command);
    int cam_setEnum(std::uint16_t camera, const Str& name, const Str& value);
    int cam_setInt32(std::uint16_t camera, const Str& name, std::int32_t value);
    int cam_setDouble(std::uint16_t camera, const Str& name, double value);
    int cam_getInt32(std::uint16_t camera, const Str& name, zurovo::Int32ValueReply& reply);
    int cam_getDouble(std::uint16_t camera, const Str& name, zurovo::DoubleValueReply& reply);
    int cam_getEnum(std::uint16_t camera, const Str& name, Str& value, Str& range, std::uint32_t& support);

private:
    /// Sends the parts and reads the reply after its status into `reply`; the reply's length after the status, or -1.
    int exchange(std::span<const vorn::ipcpart> request, std::span<const vorn::ipcdest> reply);
    int ask(std::initializer_list<vorn::ipcpart> request, std::initializer_list<vorn::ipcdest> reply = {});
    int askList(zurovo::Request code, std::uint16_t capacity, std::vector<std::int16_t>& ids);
    int askCount(zurovo::Request code, std::uint16_t& count);

    const Kind kind_;
    vorn::ipcsnd sender_;
    vorn::pulshnd pulses_;
    bool open_ = false;
};

} // namespace imgdrv
