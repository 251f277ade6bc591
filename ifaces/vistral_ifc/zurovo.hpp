// The image server's request protocol: its request codes, the records that travel in requests and replies, the
// fixed fields that open each request, and the pulses by which the server tells its clients of changes. Server and
// clients both build on these layouts; docs/programs/imgserver.md describes every request and reply.
//
// Every field is little-endian and fields follow each other without padding. A request is its int32 code, then the
// fields of its record below, then the variable part that the record's lengths announce. A reply starts with an
// int32 status, 0 or -1, unless the request's description says otherwise.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the records are laid out as they travel");

namespace zurovo {

/// The channel that the server provides unless it is told another.
inline constexpr char defaultChannel[] = "zur-ovo";

/// What request 3 answers.
inline constexpr std::uint16_t versionMajor = 2, versionMinor = 0, versionPatch = 0;

enum class Request : std::int32_t {
    open_app = 1,
    close_app = 2,
    getInfo = 3,
    svr_cfg = 4,
    cfg_set = 5,
    cfg_clear = 6,
    camparam_command = 7,
    testpicture = 8,
    open_app_camparam = 9,
    close_app_camparam = 10,
    camparam_getRsp = 11,
    camparam_setDouble = 12,
    camparam_getDouble = 13,
    camparam_setInt32 = 14,
    camparam_getInt32 = 15,
    cam_lut = 16,
    cam_setMrt = 17,
    cam_getMrt = 18,
    cam_getCamlistSize = 19,
    cam_getCamlist = 20,
    cam_getCamstate = 21,
    cam_grab = 22,
    cam_grab_cancel = 23,
    cam_getGrabState = 24,
    cam_getImageHdr = 25,
    cam_getImageData = 26,
    cam_livemode_select = 27,
    cam_livemode_query = 28,
    cam_getHealth = 29,
    camparam_setEnum = 30,
    camparam_getEnum = 31,
    icu_getMonlistSize = 32,
    icu_getMonlist = 33,
    icu_set = 34,
    icu_query_size = 35,
    icu_query = 36,
    icu_view_assign_live = 37,
    icu_view_assign_img = 38,
    icu_view_adjust = 39,
    icu_get_view_rect = 40,
    icu_read = 41,
    icu_getReadstate = 42,
    icu_getImageHdr = 43,
    icu_getImageData = 44,
    icu_getMonSize = 45,
    mon_lut = 46,
    mon_rotation = 47,
    camparam_getEnumSize = 48,
    cam_trgcnt = 49,
    cam_getRdylistSize = 50,
    cam_getRdylist = 51,
};
inline constexpr std::int32_t firstRequest = 1, lastRequest = 51;

/// The pulse codes of the application client, in the order in which request 1 carries their handles.
enum class AppPulse : std::int16_t { alive, camlist, grabstate, healthstate, monlist, viewrect, readstate, cfgready };
inline constexpr int appPulseCount = 8;
/// The pulse codes of the camera-parameter client, in the order of request 9.
enum class CamparamPulse : std::int16_t { alive, camlist, paramrsp };
inline constexpr int camparamPulseCount = 3;
/// Every client's alive pulse comes this often, in ms.
inline constexpr int alivePeriod = 1000;

/// A picture's size and rows. Pixels are 3 bytes; in a request's pictures blue first, each row padded to `bpl`.
/// Like the other records that packed records hold, a plain aggregate: `{}` makes it zero.
struct zurovo_imghdr {
    std::uint32_t key; ///< camera id, or the picture's key
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bpl; ///< bytes per line
    std::uint32_t reserved[3];
};
static_assert(sizeof(zurovo_imghdr) == 28);

/// The pictures that a server takes, in pixels, and the longest row it takes, in bytes.
inline constexpr std::uint32_t minPictureSide = 10, maxPictureWidth = 2560, maxPictureHeight = 2048;
inline constexpr std::uint32_t maxPictureBpl = 8192;

enum class Health : std::uint16_t { good = 0, warning = 1, failed = 2 };

struct zurovo_cam_health {
    std::uint16_t state = 0; ///< a `Health`
    std::uint16_t reserved = 0;
    std::uint32_t count[3] = {}; ///< reports in each state
    std::int32_t time[3] = {};   ///< of the last report in each state, in calendar seconds
};
static_assert(sizeof(zurovo_cam_health) == 28);

/// Three colour tables; entry v of a table is the output for the input v.
struct zurovo_lut {
    std::uint8_t table[3][256];
};
static_assert(sizeof(zurovo_lut) == 768);

struct IntRect {
    std::int32_t x0, y0, x1, y1;
};
struct RelRect {
    double x0, y0, x1, y1;
};

enum class KeyType : std::uint32_t { camera = 0, picture = 1 };
enum class ReadState : std::uint16_t { reading = 0, done = 1, failed = 2 };
enum class GrabState : std::uint16_t { started = 0, done = 1, cancelled = 2 };

#pragma pack(push, 1)

/// One view of a virtual monitor: a rectangle of a source shown in a rectangle of the monitor, both as fractions of
/// the source's and of the monitor's extent.
struct ViewEntry {
    std::uint32_t name = 0; ///< the view's index on its monitor
    std::uint32_t key = 0;  ///< camera id or picture key
    KeyType keyType = KeyType::camera;
    RelRect source{};
    RelRect destination{};
};
static_assert(sizeof(ViewEntry) == 76);

// The fixed fields after the code, named after their request; texts, tables and pictures follow as stated.

struct SvrCfg {
    std::uint16_t entryLength, valueLength; // then the entry's and the value's bytes
};
struct CamparamCommand {
    std::uint16_t camera, nameLength; // then the name
};
struct Testpicture {
    std::int16_t camera;
    std::uint16_t mode;
};
struct CamparamSetDouble {
    std::uint16_t camera;
    double value;
    std::uint16_t nameLength; // then the name
};
struct CamparamGetValue {
    std::uint16_t camera, nameLength; // then the name; also requests 15 and 48
};
struct CamparamSetInt32 {
    std::uint16_t camera;
    std::int32_t value;
    std::uint16_t nameLength; // then the name
};
struct CamparamSetEnum {
    std::uint16_t camera, nameLength, valueLength; // then the name and the value
};
struct CamparamGetEnum {
    std::uint32_t handle; // of the latest request 48
};
struct Camera {
    std::int16_t camera; // requests 18, 21, 22, 23, 25, 28, 29 (sent as 16 bits, signed or not)
};
struct CamLut {
    std::uint16_t camera;
    zurovo_lut tables;
};
struct CamSetMrt {
    std::uint16_t camera, mirror, rotation;
};
struct Capacity {
    std::uint16_t capacity; // requests 20 and 51: entries
};
struct CamGetImageData {
    std::int16_t camera;
    std::uint32_t size;
};
struct CamLivemodeSelect {
    std::int16_t camera;
    std::uint16_t mode;
};
struct IcuSet {
    std::uint16_t monitor, viewCount; // then viewCount entries, a uint16 picture count and per picture a header and
                                      // height x bpl bytes
};
struct Monitor {
    std::uint16_t monitor; // requests 35, 36 and 45
};
struct IcuViewAssignLive {
    std::uint16_t monitor;
    std::uint32_t view, camera;
};
struct IcuViewAssignImg {
    std::uint16_t monitor;
    std::uint32_t view;
    zurovo_imghdr header; // then height x bpl bytes
};
struct IcuViewAdjust {
    std::uint16_t monitor;
    std::uint32_t view;
    IntRect sourceStep, destinationStep;
};
struct IcuGetViewRect {
    std::uint16_t monitor;
    std::uint32_t view;
};
struct IcuRead {
    std::uint16_t monitor;
    std::int16_t xShrink, yShrink;
};
struct IcuGetImageData {
    std::uint32_t size;
};
struct MonLut {
    zurovo_lut tables;
};
struct MonRotation {
    std::uint16_t rotation; // 0, or 180 to show every picture turned
};
struct CamTrgcnt {
    std::int16_t camera;
    std::int32_t count;
};

// Replies whose fields are fixed.

struct InfoReply {
    std::int32_t zero = 0;
    std::uint16_t major = versionMajor, minor = versionMinor, patch = versionPatch;
};
struct CamparamGetRspReply {
    std::int32_t status = -1;
    std::int16_t camera = 0, result = 0;
};
struct DoubleValueReply {
    std::int32_t status = -1;
    double value = 0, minimum = 0, maximum = 0;
    std::uint32_t support = 0;
};
struct Int32ValueReply {
    std::int32_t status = -1;
    std::int32_t value = 0, minimum = 0, maximum = 0;
    std::uint32_t support = 0;
};
struct EnumSizeReply {
    std::int32_t status = -1;
    std::uint16_t valueLength = 1, rangeLength = 1;
    std::uint32_t support = 0, handle = 0;
};
struct MrtReply {
    std::int32_t status = -1;
    std::uint16_t mirror = 0, rotation = 0;
};
struct CountReply {
    std::int32_t zero = 0;
    std::uint16_t count = 0; // requests 19, 32 and 50
};
struct GrabStateReply {
    std::int32_t zero = 0;
    std::int16_t camera = -1;
    std::uint16_t state = 0;
};
struct ImageHdrReply {
    std::int32_t status = -1;
    zurovo_imghdr header{};
};
struct HealthReply {
    std::int32_t status = -1;
    zurovo_cam_health health;
};
struct LivemodeReply {
    std::int32_t status = -1;
    std::int16_t mode = 0;
};
struct IcuQuerySizeReply {
    std::int32_t status = -1;
    std::uint16_t viewCount = 0, pictureCount = 0;
};
struct ViewRectReply {
    std::int32_t status = -1;
    RelRect source{}, destination{};
};
struct ReadstateReply {
    std::int32_t zero = 0;
    ReadState state = ReadState::done;
};
struct MonSizeReply {
    std::int32_t status = -1;
    std::uint16_t width = 0, height = 0;
};
struct CamstateReply {
    std::int32_t status = -1;
    std::uint16_t state = 0;
};

#pragma pack(pop)

/// A field of a packed record, copied out: such a field may lie at any address, where no reference may point.
template <class Field, class Record>
Field fieldAt(const Record& record, std::size_t offset) {
    Field field;
    std::memcpy(&field, reinterpret_cast<const unsigned char*>(&record) + offset, sizeof field);
    return field;
}

} // namespace zurovo
