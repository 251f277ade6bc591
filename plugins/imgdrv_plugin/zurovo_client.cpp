/*
 * Turns each call into a message to the image server and unpacks the answer. A message is a list
 * of parts: the 32-bit request code first, then any fixed fields, then texts, tables or pixels.
 * `open` connects `sender_`, registers this client with its pulse handles and sets `open_`;
 * `close` undoes that. The requests in between pass their parts, directly or through `ask`,
 * `askCount` or `askList`, to `exchange`, which takes the leading status off the reply and reports
 * failure as -1. They do not check `open_` themselves, so `open` must have returned 0 first.
 */
#include "plugins/imgdrv_plugin/zurovo_client.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace imgdrv {

using zurovo::Request;
using Sent = vorn::ipcpart;
using Room = vorn::ipcdest;
using vorn::partOf;
using vorn::roomFor;

namespace {

/// A text with its NUL, as the server reads it.
Sent text(const Str& value) {
    // The extra byte is the NUL that `c_str` guarantees after the last character, so "abc" goes
    // out as 4 bytes.
    return {value.c_str(), value.size() + 1};
}

/// The length of a text as sent, which counts its NUL.
std::uint16_t lengthOf(const Str& value) {
    // Must count the same bytes as `text` sends, because this number goes in the fixed fields
    // ahead of the text. The field has 16 bits, so a text may have at most 65534 characters.
    return static_cast<std::uint16_t>(value.size() + 1);
}

void print(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

} // namespace

// Without a NUL `find` gives the end of the span, so the whole span becomes the text. The bytes
// 'a', 'b', NUL, 'c' give "ab"; an empty span gives an empty text.
Str textOf(std::span<const char> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), '\0');
    return Str(bytes.begin(), end);
}

// Makes no contact with the server: `notify` is only handed to `pulses_`, which stays unregistered
// until `open` succeeds.
zurovoclt::zurovoclt(Kind kind, Notify notify) : kind_(kind), pulses_(std::move(notify)) {}

// Goes in a fixed order: connect, make the pulse handles on that connection, send them with the
// open code, and take pulses only once the server has accepted.
int zurovoclt::open(const Str& channel) {
    if (sender_.open(channel) < 0) {
        print(fmt::format("{}_open(): ERROR ipcsnd_open", kind_.name));
        return -1;
    }
    // One handle for each code from 0 to `pulses` - 1, in code order. They are made from
    // `sender_`, so the channel has to be open by now. The array follows the request code as a
    // single part.
    std::vector<vorn::sigpulse> handles;
    for (std::int16_t code = 0; code < kind_.pulses; ++code)
        handles.push_back(vorn::ipcman::make_sigpulse(sender_, code));
    const std::int32_t code = std::int32_t(kind_.openCode);
    const Sent request[] = {partOf(code), {handles.data(), handles.size() * sizeof(vorn::sigpulse)}};
    std::int32_t status = -1;
    const Room reply[] = {roomFor(status)};
    const int length = sender_.sendv(request, reply);
    // The length is tested first, because `status` means something only once its 4 bytes have
    // arrived. `sizeof` is cast to int so that a negative length compares as less than 4 instead
    // of turning into a huge unsigned number. A status other than -1 and 1 counts as success.
    const char* failure = length < int(sizeof status) ? "ERROR ipcsnd_sendv"
                          : status == -1              ? "ERROR zur-ovo return"
                          : status == 1               ? "NOT READY"
                                                      : nullptr;
    if (failure) {
        print(fmt::format("{}_open(): {}", kind_.name, failure));
        // `open_` is still false here, so `close` would return early and leave the sender open; it
        // has to be closed on this path.
        sender_.close();
        // A full reply with status 1 gives 1, so the caller can tell a server that is not ready
        // from a failure. A short reply gives -1.
        return status == 1 && length >= int(sizeof status) ? 1 : -1;
    }
    // Registered only after the server's consent, so the failure paths above have no registration
    // to take back. `open_` is set last and tells `close` that there is something to undo.
    pulses_.registerOn(sender_);
    open_ = true;
    return 0;
}

// Does nothing when not open, so the destructor may run after an explicit `close` or a failed
// `open`.
int zurovoclt::close() {
    if (!open_)
        return 0;
    const std::int32_t code = std::int32_t(kind_.closeCode);
    const Sent request[] = {partOf(code)};
    // The result is kept and not acted on at once: the connection and the pulses are released even
    // if the server could not be told. The close request has to go before `sender_` is closed.
    const int sent = sender_.send(request);
    sender_.close();
    pulses_.unregister();
    open_ = false;
    return sent < 0 ? -1 : 0;
}

// The common path of the requests after `open`. A reply of 10 bytes with status 0 returns 6, the
// bytes that follow the 4-byte status.
int zurovoclt::exchange(std::span<const Sent> request, std::span<const Room> reply) {
    std::int32_t status = -1;
    // The status gets the first room and the caller's rooms follow in their order, which must be
    // the order of the fields in the reply.
    std::vector<Room> into{roomFor(status)};
    into.insert(into.end(), reply.begin(), reply.end());
    const int length = sender_.sendv(request, into);
    // Just -1 is a failure status; other values pass and are not handed on. A reply with the
    // status alone returns 0, which is no error.
    if (length < int(sizeof status) || status == -1)
        return -1;
    return length - int(sizeof status);
}

// Drops the length, so a reply shorter than its rooms still gives 0. A request that must know how
// much arrived calls `exchange` itself, as `askList` and `icu_getMonlist` do.
int zurovoclt::ask(std::initializer_list<Sent> request, std::initializer_list<Room> reply) {
    return exchange(request, reply) < 0 ? -1 : 0;
}

// For requests that are a bare code and whose reply is a single 16-bit number after the status.
int zurovoclt::askCount(Request request, std::uint16_t& count) {
    const std::int32_t code = std::int32_t(request);
    return ask({partOf(code)}, {roomFor(count)});
}

// The server sends as many ids as it has, up to the capacity, and then their number; a list that shrank since its
// size was asked is shorter than the capacity, so the number is read from the reply's end.
int zurovoclt::askList(Request request, std::uint16_t capacity, std::vector<std::int16_t>& ids) {
    const std::int32_t code = std::int32_t(request);
    // One element more than the capacity, for the number that follows the ids when the list is
    // full.
    std::vector<std::int16_t> received(std::size_t(capacity) + 1, 0);
    const int length = exchange(std::initializer_list<Sent>{partOf(code), partOf(capacity)},
                                std::initializer_list<Room>{{received.data(), received.size() * 2}});
    // Fewer than 2 bytes cannot hold even the closing number, which an empty list has too.
    if (length < 2)
        return -1;
    // The elements received, less the closing number. With capacity 5 and three ids the reply has
    // 8 bytes: 8 / 2 - 1 = 3 ids held, and the number is in `received[3]`. The limit to `capacity`
    // keeps that index inside the buffer.
    const std::size_t held = std::min<std::size_t>(std::size_t(length) / 2 - 1, capacity);
    const std::int16_t number = received[held];
    // Takes the smaller of the ids held and the number stated, so a number that is too large
    // cannot bring in elements that are not ids. A negative number counts as 0 and gives an empty
    // list.
    ids.assign(received.begin(), received.begin() + std::min<std::size_t>(held, std::max<std::int16_t>(number, 0)));
    return 0;
}

int zurovoclt::getInfo(std::array<std::uint16_t, 3>& version) {
    const std::int32_t code = std::int32_t(Request::getInfo);
    return ask({partOf(code)}, {roomFor(version)});
}

int zurovoclt::getRdylistSize(std::uint16_t& size) {
    return askCount(Request::cam_getRdylistSize, size);
}

int zurovoclt::getRdylist(std::uint16_t capacity, std::vector<std::int16_t>& ids) {
    return askList(Request::cam_getRdylist, capacity, ids);
}

// The lengths go ahead in the fixed fields because the two texts follow back to back. Entry "a"
// and value "bc" send lengths 2 and 3, then 5 bytes of text.
int zurovoclt::svr_cfg(const Str& entry, const Str& value) {
    const std::int32_t code = std::int32_t(Request::svr_cfg);
    const zurovo::SvrCfg fields{lengthOf(entry), lengthOf(value)};
    return ask({partOf(code), partOf(fields), text(entry), text(value)});
}

int zurovoclt::cfg_set() {
    const std::int32_t code = std::int32_t(Request::cfg_set);
    return ask({partOf(code)});
}

int zurovoclt::cfg_clear() {
    const std::int32_t code = std::int32_t(Request::cfg_clear);
    return ask({partOf(code)});
}

int zurovoclt::testpicture(std::uint16_t camera, std::uint16_t mode) {
    const std::int32_t code = std::int32_t(Request::testpicture);
    const zurovo::Testpicture fields{std::int16_t(camera), mode};
    return ask({partOf(code), partOf(fields)});
}

int zurovoclt::cam_lut(std::uint16_t camera, const zurovo::zurovo_lut& tables) {
    const std::int32_t code = std::int32_t(Request::cam_lut);
    return ask({partOf(code), partOf(camera), partOf(tables)});
}

int zurovoclt::cam_setMrt(std::uint16_t camera, std::uint16_t mirror, std::uint16_t rotation) {
    const std::int32_t code = std::int32_t(Request::cam_setMrt);
    const zurovo::CamSetMrt fields{camera, mirror, rotation};
    return ask({partOf(code), partOf(fields)});
}

int zurovoclt::getCamlistSize(std::uint16_t& size) {
    return askCount(Request::cam_getCamlistSize, size);
}

int zurovoclt::getCamlist(std::uint16_t capacity, std::vector<std::int16_t>& ids) {
    return askList(Request::cam_getCamlist, capacity, ids);
}

int zurovoclt::cam_grab(std::uint16_t camera) {
    const std::int32_t code = std::int32_t(Request::cam_grab);
    return ask({partOf(code), partOf(camera)});
}

int zurovoclt::cam_grab_cancel(std::uint16_t camera) {
    const std::int32_t code = std::int32_t(Request::cam_grab_cancel);
    return ask({partOf(code), partOf(camera)});
}

int zurovoclt::cam_getGrabState(std::int16_t& camera, std::uint16_t& state) {
    const std::int32_t code = std::int32_t(Request::cam_getGrabState);
    // The camera comes from the reply, not from the caller. It is preset so that a request that
    // fails does not leave an older camera's number in the variable.
    camera = -1;
    return ask({partOf(code)}, {roomFor(camera), roomFor(state)});
}

int zurovoclt::cam_getImageHdr(std::uint16_t camera, zurovo::zurovo_imghdr& header) {
    const std::int32_t code = std::int32_t(Request::cam_getImageHdr);
    return ask({partOf(code), partOf(camera)}, {roomFor(header)});
}

// The reply is read straight into the caller's buffer, whose size also goes out in the request as
// a 32-bit number. The caller has to size it beforehand, and a shorter image still gives 0 because
// `ask` drops the length.
int zurovoclt::cam_getImageData(std::uint16_t camera, std::span<std::uint8_t> into) {
    const std::int32_t code = std::int32_t(Request::cam_getImageData);
    const zurovo::CamGetImageData fields{std::int16_t(camera), std::uint32_t(into.size())};
    return ask({partOf(code), partOf(fields)}, {{into.data(), into.size()}});
}

int zurovoclt::cam_livemode_select(std::uint16_t camera, std::uint16_t mode) {
    const std::int32_t code = std::int32_t(Request::cam_livemode_select);
    const zurovo::CamLivemodeSelect fields{std::int16_t(camera), mode};
    return ask({partOf(code), partOf(fields)});
}

int zurovoclt::cam_livemode_query(std::uint16_t camera, std::int16_t& mode) {
    const std::int32_t code = std::int32_t(Request::cam_livemode_query);
    return ask({partOf(code), partOf(camera)}, {roomFor(mode)});
}

int zurovoclt::cam_get_health(std::uint16_t camera, zurovo::zurovo_cam_health& health) {
    const std::int32_t code = std::int32_t(Request::cam_getHealth);
    return ask({partOf(code), partOf(camera)}, {roomFor(health)});
}

int zurovoclt::cam_trgcnt(std::uint16_t camera, std::uint32_t count) {
    const std::int32_t code = std::int32_t(Request::cam_trgcnt);
    const zurovo::CamTrgcnt fields{std::int16_t(camera), std::int32_t(count)};
    return ask({partOf(code), partOf(fields)});
}

// Asks for the number of monitors and then for their ids. `ids` is overwritten between the two
// requests, so its content counts only when 0 is returned.
int zurovoclt::icu_getMonlist(std::vector<std::uint16_t>& ids) {
    std::uint16_t number = 0;
    if (askCount(Request::icu_getMonlistSize, number) < 0)
        return -1;
    ids.assign(number, 0);
    const std::int32_t code = std::int32_t(Request::icu_getMonlist);
    const int length =
        exchange(std::initializer_list<Sent>{partOf(code)}, std::initializer_list<Room>{{ids.data(), ids.size() * 2}});
    if (length < 0)
        return -1;
    // This list has no closing number, unlike those of `askList`, so the reply's length alone
    // tells how many ids came: with 4 announced and 6 bytes received, 3 remain.
    ids.resize(std::min<std::size_t>(number, std::size_t(length) / 2));
    return 0;
}

// Builds one message of varying length: code, monitor and view count, the views, the picture
// count, then a header and pixels for each picture. The counts go out with 16 bits.
int zurovoclt::icu_set(std::uint16_t monitor, std::span<const zurovo::ViewEntry> views,
                       std::span<const PictureEntry> pictures) {
    const std::int32_t code = std::int32_t(Request::icu_set);
    const zurovo::IcuSet fields{monitor, std::uint16_t(views.size())};
    const std::uint16_t pictureCount = std::uint16_t(pictures.size());
    std::vector<Sent> request{partOf(code), partOf(fields)};
    // Without views no part is added; the count of 0 in the fixed fields says so. The picture
    // count is sent even when it is 0.
    if (!views.empty())
        request.push_back({views.data(), views.size_bytes()});
    request.push_back(partOf(pictureCount));
    for (const PictureEntry& picture : pictures) {
        request.push_back(partOf(picture.header));
        // The size comes from the header, for example 480 lines of 640 bytes give 307200, and
        // `pixels` must point to that many. A picture without pixels adds an empty part, so its
        // header is still sent. The cast makes the product a `size_t`.
        request.push_back(
            {picture.pixels, picture.pixels ? std::size_t(picture.header.height) * picture.header.bpl : 0});
    }
    // The number of parts is known only at run time, so the vector goes to `exchange`; `ask` takes
    // initializer lists.
    return exchange(request, {}) < 0 ? -1 : 0;
}

int zurovoclt::icu_view_assign_live(std::uint16_t monitor, std::uint32_t view, std::int32_t camera) {
    const std::int32_t code = std::int32_t(Request::icu_view_assign_live);
    // The field is unsigned, so a negative camera keeps its bits: -1 goes out as 4294967295.
    const zurovo::IcuViewAssignLive fields{monitor, view, std::uint32_t(camera)};
    return ask({partOf(code), partOf(fields)});
}

// Here the header is part of the fixed fields, whereas `icu_set` sends it as a part of its own.
// The pixels follow under the same rule, with an empty part for a null pointer.
int zurovoclt::icu_view_assign_img(std::uint16_t monitor, std::uint32_t view, const PictureEntry& picture) {
    const std::int32_t code = std::int32_t(Request::icu_view_assign_img);
    const zurovo::IcuViewAssignImg fields{monitor, view, picture.header};
    return ask({partOf(code),
                partOf(fields),
                {picture.pixels, picture.pixels ? std::size_t(picture.header.height) * picture.header.bpl : 0}});
}

int zurovoclt::icu_view_adjust(std::uint16_t monitor, std::uint32_t view, const zurovo::IntRect& sourceStep,
                               const zurovo::IntRect& destinationStep) {
    const std::int32_t code = std::int32_t(Request::icu_view_adjust);
    const zurovo::IcuViewAdjust fields{monitor, view, sourceStep, destinationStep};
    return ask({partOf(code), partOf(fields)});
}

int zurovoclt::icu_get_view_rect(std::uint16_t monitor, std::uint32_t view, zurovo::RelRect& source,
                                 zurovo::RelRect& destination) {
    const std::int32_t code = std::int32_t(Request::icu_get_view_rect);
    const zurovo::IcuGetViewRect fields{monitor, view};
    // The two rectangles fill from one reply, source first; swapping the rooms would swap the
    // results without an error.
    return ask({partOf(code), partOf(fields)}, {roomFor(source), roomFor(destination)});
}

int zurovoclt::icu_read(std::uint16_t monitor, std::uint16_t xShrink, std::uint16_t yShrink) {
    const std::int32_t code = std::int32_t(Request::icu_read);
    const zurovo::IcuRead fields{monitor, std::int16_t(xShrink), std::int16_t(yShrink)};
    return ask({partOf(code), partOf(fields)});
}

int zurovoclt::icu_getReadstate(std::uint16_t& state) {
    const std::int32_t code = std::int32_t(Request::icu_getReadstate);
    return ask({partOf(code)}, {roomFor(state)});
}

int zurovoclt::icu_getImageHdr(zurovo::zurovo_imghdr& header) {
    const std::int32_t code = std::int32_t(Request::icu_getImageHdr);
    return ask({partOf(code)}, {roomFor(header)});
}

// Works as `cam_getImageData` does, but the request names no camera or monitor, just the size of
// the buffer.
int zurovoclt::icu_getImageData(std::span<std::uint8_t> into) {
    const std::int32_t code = std::int32_t(Request::icu_getImageData);
    const std::uint32_t size = std::uint32_t(into.size());
    return ask({partOf(code), partOf(size)}, {{into.data(), into.size()}});
}

int zurovoclt::icu_getMonSize(std::uint16_t monitor, std::uint16_t& width, std::uint16_t& height) {
    const std::int32_t code = std::int32_t(Request::icu_getMonSize);
    return ask({partOf(code), partOf(monitor)}, {roomFor(width), roomFor(height)});
}

int zurovoclt::mon_lut(const zurovo::zurovo_lut& tables) {
    const std::int32_t code = std::int32_t(Request::mon_lut);
    return ask({partOf(code), partOf(tables)});
}

int zurovoclt::mon_rotation(std::uint16_t rotation) {
    const std::int32_t code = std::int32_t(Request::mon_rotation);
    return ask({partOf(code), partOf(rotation)});
}

// Takes no camera: the reply says which one the result belongs to. Neither output is preset, so
// use them only after 0.
int zurovoclt::cam_getParamState(std::int16_t& camera, std::int16_t& result) {
    print("campar_svr_cam_getParamState(): ");
    const std::int32_t code = std::int32_t(Request::camparam_getRsp);
    return ask({partOf(code)}, {roomFor(camera), roomFor(result)});
}

int zurovoclt::cam_execCommand(std::uint16_t camera, const Str& command) {
    print(fmt::format("campar_svr_cam_execCommand(): cam={} command={}", camera, command));
    const std::int32_t code = std::int32_t(Request::camparam_command);
    const zurovo::CamparamCommand fields{camera, lengthOf(command)};
    return ask({partOf(code), partOf(fields), text(command)});
}

int zurovoclt::cam_setEnum(std::uint16_t camera, const Str& name, const Str& value) {
    print(fmt::format("campar_svr_cam_setEnum(): cam={} parname={} val={}", camera, name, value));
    const std::int32_t code = std::int32_t(Request::camparam_setEnum);
    const zurovo::CamparamSetEnum fields{camera, lengthOf(name), lengthOf(value)};
    return ask({partOf(code), partOf(fields), text(name), text(value)});
}

int zurovoclt::cam_setInt32(std::uint16_t camera, const Str& name, std::int32_t value) {
    print(fmt::format("campar_svr_cam_setInt32(): cam={} parname={} val={}", camera, name, value));
    const std::int32_t code = std::int32_t(Request::camparam_setInt32);
    // The value travels in the fixed fields, so the name is the only text and needs the only
    // length.
    const zurovo::CamparamSetInt32 fields{camera, value, lengthOf(name)};
    return ask({partOf(code), partOf(fields), text(name)});
}

int zurovoclt::cam_setDouble(std::uint16_t camera, const Str& name, double value) {
    // The two decimals concern the printed line alone; the request carries the full double.
    print(fmt::format("campar_svr_cam_setDouble(): cam={} parname={} val={:8.2f}", camera, name, value));
    const std::int32_t code = std::int32_t(Request::camparam_setDouble);
    const zurovo::CamparamSetDouble fields{camera, value, lengthOf(name)};
    return ask({partOf(code), partOf(fields), text(name)});
}

// `exchange` consumes the status itself, so the room begins just behind `reply.status`, which
// keeps what the caller had in it. This relies on the status being the struct's first member.
int zurovoclt::cam_getInt32(std::uint16_t camera, const Str& name, zurovo::Int32ValueReply& reply) {
    print(fmt::format("campar_svr_cam_getInt32(): cam={} parname={}", camera, name));
    const std::int32_t code = std::int32_t(Request::camparam_getInt32);
    const zurovo::CamparamGetValue fields{camera, lengthOf(name)};
    return ask({partOf(code), partOf(fields), text(name)},
               {{reinterpret_cast<char*>(&reply) + sizeof reply.status, sizeof reply - sizeof reply.status}});
}

// Fills the reply from behind its status, as `cam_getInt32` does, so `reply.status` is not set
// here either.
int zurovoclt::cam_getDouble(std::uint16_t camera, const Str& name, zurovo::DoubleValueReply& reply) {
    print(fmt::format("campar_svr_cam_getDouble(): cam={} parname={}", camera, name));
    const std::int32_t code = std::int32_t(Request::camparam_getDouble);
    const zurovo::CamparamGetValue fields{camera, lengthOf(name)};
    return ask({partOf(code), partOf(fields), text(name)},
               {{reinterpret_cast<char*>(&reply) + sizeof reply.status, sizeof reply - sizeof reply.status}});
}

// Needs two requests, since the lengths of the texts are not known in advance: the first gives
// support, lengths and a handle, the second the texts. `value` and `range` change only when both
// succeed.
int zurovoclt::cam_getEnum(std::uint16_t camera, const Str& name, Str& value, Str& range, std::uint32_t& support) {
    print(fmt::format("campar_svr_cam_getEnum(): cam={} parname={}", camera, name));
    std::int32_t code = std::int32_t(Request::camparam_getEnumSize);
    const zurovo::CamparamGetValue fields{camera, lengthOf(name)};
    zurovo::EnumSizeReply sizes{};
    if (ask({partOf(code), partOf(fields), text(name)},
            {{reinterpret_cast<char*>(&sizes) + sizeof sizes.status, sizeof sizes - sizeof sizes.status}}) < 0)
        return -1;
    // The offsets count from the start of the struct, status included, which fits because the room
    // above skipped exactly the status.
    support = zurovo::fieldAt<std::uint32_t>(sizes, offsetof(zurovo::EnumSizeReply, support));
    // `support` is already stored, so the caller finds 0 in it along with the -1. The second
    // request is not sent.
    if (support == 0) {
        print(fmt::format("campar_svr_cam_getEnum() FAILURE {} not supported", name));
        return -1;
    }
    const std::uint16_t valueLength =
        zurovo::fieldAt<std::uint16_t>(sizes, offsetof(zurovo::EnumSizeReply, valueLength));
    const std::uint16_t rangeLength =
        zurovo::fieldAt<std::uint16_t>(sizes, offsetof(zurovo::EnumSizeReply, rangeLength));
    // The handle stands for the camera and name of the first request, which are not sent again.
    const zurovo::CamparamGetEnum handle{
        zurovo::fieldAt<std::uint32_t>(sizes, offsetof(zurovo::EnumSizeReply, handle))};
    // Sized from the first reply, because the second brings both texts in a row: lengths 5 and 12
    // split 17 bytes after the fifth. The buffers start as zeros.
    std::vector<char> valueText(valueLength), rangeText(rangeLength);
    code = std::int32_t(Request::camparam_getEnum);
    if (ask({partOf(code), partOf(handle)},
            {{valueText.data(), valueText.size()}, {rangeText.data(), rangeText.size()}}) < 0)
        return -1;
    print("campar_svr_cam_getEnum OK");
    // `textOf` cuts each text at its NUL, so the strings do not contain the terminator that was
    // sent.
    value = textOf(valueText);
    range = textOf(rangeText);
    return 0;
}

} // namespace imgdrv
