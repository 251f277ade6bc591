/*
 * Serves imaging requests that arrive over a message channel. RequestServer::onMessage reads a
 * request's code, finds its row in a table and calls the handler there, which takes its fields
 * from a Request in message order and sends one reply through it. A handler that returns early
 * without replying is answered with -1 by onMessage. Handlers work on the shared configuration,
 * cameras, monitors and image filter, so attach must run before the first message. In the other
 * direction, the inform methods fire pulses at two registered clients, one for the application and
 * one for camera parameters.
 */
#include "imgserver/requests.hpp"

#include "imgserver/composition.hpp"
#include "imgserver/config.hpp"
#include "imgserver/filter.hpp"
#include "imgserver/trace.hpp"

#include <cerrno>
#include <cstring>

namespace imgserver {

/// One request being served: its fields read in order, and its one reply.
class RequestServer::Request {
public:
    // Keeps references to the channel and message and the bare pointer to the name, so a Request
    // must not outlive the onMessage call that builds it. The name is a literal from the row
    // table, or empty for an unknown code.
    Request(Channel& channel, const vorn::ipcmsg& message, const char* handler)
        : channel_(channel), message_(message), handler_(handler) {}

    int32_t pid() const { return message_.pid; }
    int32_t connection() const { return message_.connection; }
    const char* handler() const { return handler_; }

    /// False, after the read failure line with the group's word, when fewer bytes arrive.
    bool bytes(void* into, std::size_t size, const char* word = nullptr) {
        auto* at = static_cast<uint8_t*>(into);
        std::size_t got = 0;
        // One channel read may deliver fewer bytes than asked, so reading goes on at the offset
        // reached until the size is complete. A size of 0 succeeds without touching the channel,
        // which lets empty texts and empty tables pass.
        while (got < size) {
            const int n = channel_.read(message_.rcvid, at + got, size - got);
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        if (got == size)
            return true;
        // With the word "imghdr" in handle_icu_set this prints "ipcsvr_handle_icu_set(): ERROR
        // ipcrcv_read imghdr"; without a word the line ends after ipcrcv_read. No reply is sent
        // here, so a handler can just return and leave the -1 to onMessage.
        trace::print("{}(): ERROR ipcrcv_read{}{}", handler_, word ? " " : "", word ? word : "");
        return false;
    }

    template <class T>
    bool read(T& value, const char* word = nullptr) {
        // Copies raw message bytes over the object, so T has to be a plain type whose memory
        // layout is exactly the layout of the message. A failed read may leave the value partly
        // overwritten.
        return bytes(&value, sizeof value, word);
    }

    /// Reads the fields of a request about a camera's parameter, and the parameter's name that follows them.
    template <class Fields>
    std::optional<std::string> named(Fields& fields) {
        if (!read(fields, "size"))
            return std::nullopt;
        // The name's length is itself one of the fields just read, so the fields have to come
        // first. Whatever follows the name in the message, such as the value text in
        // handle_camparam_setEnum, is still unread afterwards.
        return text(fields.nameLength, "m_buf");
    }

    /// A text of `length` bytes: it ends at its first NUL or at its length.
    std::optional<std::string> text(std::size_t length, const char* word = nullptr) {
        std::string bytes(length, '\0');
        if (!this->bytes(bytes.data(), length, word))
            return std::nullopt;
        // Cuts the string at the first NUL: the 6 bytes "abc", NUL, "xy" become "abc" with size 3.
        // Without a NUL the text keeps its full length, because c_str supplies a terminator of its
        // own.
        bytes.resize(std::strlen(bytes.c_str()));
        return bytes;
    }

    /// Reads and drops what the request still carries of `size` bytes, in pieces of 256.
    void drop(uint64_t size) {
        uint8_t piece[256];
        int empty = 0;
        while (size > 0) {
            // Asks for no more than what is left, so the bytes of the next field stay in the
            // message. A picture of 4 rows of 300 bytes is 1200 bytes, dropped as four pieces of
            // 256 and one of 176.
            const int n = channel_.read(message_.rcvid, piece, std::min<uint64_t>(size, sizeof piece));
            if (n < 0) {
                trace::print("ipcsvr_empty_stream(): ERROR  WSAGetLastError {}", std::strerror(errno));
                return;
            }
            // Empty reads are counted over the whole call and not reset by a successful one; the
            // eleventh gives up, so a message that ends early cannot keep the loop running. The
            // caller is not told that bytes were left over.
            if (n == 0 && ++empty >= 11) {
                trace::print("ipcsvr_empty_stream(): ERROR  timeout");
                return;
            }
            size -= uint64_t(n);
        }
    }

    void reply(std::initializer_list<vorn::ipcpart> parts) { reply(std::span(parts.begin(), parts.size())); }
    void reply(std::span<const vorn::ipcpart> parts) {
        // The first reply wins and later ones are ignored. onMessage relies on this when it sends
        // -1 after the handler: the call does nothing if the handler has already answered.
        if (!answered_)
            channel_.respv(message_.rcvid, parts);
        answered_ = true;
    }
    template <class T>
    void replyWith(const T& value) {
        // The part points at the caller's value and copies nothing, so the value has to live until
        // respv returns. A temporary passed as the argument does, since it lasts to the end of the
        // full expression.
        reply({{&value, sizeof value}});
    }
    void status(int32_t value) { replyWith(value); }

private:
    Channel& channel_;
    const vorn::ipcmsg& message_;
    const char* handler_;
    bool answered_ = false;
};

// What onMessage needs to serve one request code: the name for trace lines, the handler to call
// and the level at which the call is traced. A negative level means that onMessage writes no line
// of its own; the handlers marked so trace themselves.
struct RequestServer::Row {
    zurovo::Request code;
    const char* name;
    void (RequestServer::*handler)(RequestServer::Request&);
    int traceLevel;
};

// One word yields the request code, the trace name and the handler, so the three cannot drift
// apart. ROW(cam_grab, 2) gives Request::cam_grab, "ipcsvr_handle_cam_grab" and handle_cam_grab.
#define ROW(name, level)                                                                                               \
    { zurovo::Request::name, "ipcsvr_handle_" #name, &RequestServer::handle_##name, level }

// Finds a row by position, code minus firstRequest, so the rows must stand in the numeric order of
// the codes and without gaps. A code outside the range gives null, which onMessage answers with
// -1.
const RequestServer::Row* RequestServer::rowOf(int32_t code) {
    static const Row rows[] = {
        ROW(open_app, 2),
        ROW(close_app, 2),
        ROW(getInfo, -1),
        ROW(svr_cfg, 4),
        ROW(cfg_set, -1),
        ROW(cfg_clear, 2),
        ROW(camparam_command, 2),
        ROW(testpicture, 2),
        ROW(open_app_camparam, 2),
        ROW(close_app_camparam, 2),
        ROW(camparam_getRsp, 2),
        ROW(camparam_setDouble, 2),
        ROW(camparam_getDouble, 2),
        ROW(camparam_setInt32, 2),
        ROW(camparam_getInt32, 2),
        ROW(cam_lut, 2),
        ROW(cam_setMrt, 2),
        ROW(cam_getMrt, 2),
        ROW(cam_getCamlistSize, -1),
        ROW(cam_getCamlist, -1),
        ROW(cam_getCamstate, 2),
        ROW(cam_grab, 2),
        ROW(cam_grab_cancel, 2),
        ROW(cam_getGrabState, 2),
        ROW(cam_getImageHdr, 2),
        ROW(cam_getImageData, 2),
        ROW(cam_livemode_select, 2),
        ROW(cam_livemode_query, 2),
        ROW(cam_getHealth, 2),
        ROW(camparam_setEnum, 2),
        ROW(camparam_getEnum, 2),
        ROW(icu_getMonlistSize, 2),
        ROW(icu_getMonlist, 2),
        ROW(icu_set, 2),
        ROW(icu_query_size, 2),
        ROW(icu_query, 2),
        ROW(icu_view_assign_live, 2),
        ROW(icu_view_assign_img, 2),
        ROW(icu_view_adjust, 2),
        ROW(icu_get_view_rect, 2),
        ROW(icu_read, 2),
        ROW(icu_getReadstate, 2),
        ROW(icu_getImageHdr, 2),
        ROW(icu_getImageData, 2),
        ROW(icu_getMonSize, 2),
        ROW(mon_lut, 2),
        ROW(mon_rotation, 2),
        ROW(camparam_getEnumSize, 2),
        ROW(cam_trgcnt, 3),
        ROW(cam_getRdylistSize, -1),
        ROW(cam_getRdylist, -1),
    };
    // Catches a missing or surplus row at compile time, but it checks the count alone. Two rows in
    // swapped places would still compile and send requests to each other's handlers, so a new row
    // has to go exactly where its code falls.
    static_assert(std::size(rows) == zurovo::lastRequest - zurovo::firstRequest + 1);
    if (code < zurovo::firstRequest || code > zurovo::lastRequest)
        return nullptr;
    return &rows[code - zurovo::firstRequest];
}
#undef ROW

// The two clients are independent of each other, each with its own number of pulses, and both fire
// through the same channel. The lambdas hold the channel by reference, so it has to outlive this
// server.
RequestServer::RequestServer(Channel& channel, SvrCfg& config, Filter& filter)
    : channel_(channel),
      config_(config),
      filter_(filter),
      app_(
          zurovo::appPulseCount, [&channel](const vorn::sigpulse& p) { return channel.fire(p); },
          std::chrono::milliseconds(zurovo::alivePeriod)),
      camparam_(
          zurovo::camparamPulseCount, [&channel](const vorn::sigpulse& p) { return channel.fire(p); },
          std::chrono::milliseconds(zurovo::alivePeriod)) {}

// Handlers use both pointers without a null check, so this must be called before onMessage. The
// server stores plain pointers and owns neither object; both have to stay alive while messages are
// served.
void RequestServer::attach(Icu& icu, CamobjMng& cameras) {
    icu_ = &icu;
    cameras_ = &cameras;
}

void RequestServer::onMessage(const vorn::ipcmsg& message) {
    // A zero rcvid marks a system message rather than a request: it carries no code to read and
    // gets no reply.
    if (message.rcvid == 0) {
        handleSysmsg(message);
        return;
    }
    int32_t code = 0;
    // The code has to arrive whole in this one read. Otherwise no Request is built and nothing is
    // replied.
    if (channel_.read(message.rcvid, &code, sizeof code) != int(sizeof code)) {
        trace::print("ipcsvr_msghnd_event(): ERROR ipcrcv_read");
        return;
    }
    const Row* row = rowOf(code);
    // Built even for an unknown code, so that the refusal goes out through the same reply path.
    Request request(channel_, message, row ? row->name : "");
    if (!row) {
        request.status(-1);
        return;
    }
    trace::diagn(2, "rcvid={} :", message.rcvid);
    if (row->traceLevel >= 0 && trace::enabled(row->traceLevel)) {
        // The four requests that open or close a client are traced with the process id, which is
        // what registration goes by; the others with their name alone.
        const bool withPid =
            code == int32_t(zurovo::Request::open_app) || code == int32_t(zurovo::Request::close_app) ||
            code == int32_t(zurovo::Request::open_app_camparam) || code == int32_t(zurovo::Request::close_app_camparam);
        trace::write(withPid ? fmt::format("{}() {}\n", row->name, message.pid) : fmt::format("{}()\n", row->name));
    }
    (this->*row->handler)(request);
    request.status(-1); // a handler that has not answered has failed
}

// Cleans up after a client process that has died without closing. Other system messages are
// ignored.
void RequestServer::handleSysmsg(const vorn::ipcmsg& message) {
    trace::diagn(3, "ipcsvr_handle_sysmsg()\n");
    if (message.type != vorn::ipcmsg::deathType)
        return;
    trace::diagn(3, "ipcsvr_handle_sysmsg(): DeathMsg {}\n", message.pid);
    // The application is closed down only if the dead process is the one registered for it; the
    // death of some other process must not reset the configuration and close the cameras. The
    // camera parameter client needs no such test, because nothing but its registration has to be
    // undone.
    if (app_.registered() && app_.pid() == message.pid) {
        app_.unregisterClient(message.pid);
        closeApplication();
    }
    camparam_.unregisterClient(message.pid);
}

// Shared by an orderly close and by the application's death: closes the cameras, resets the
// configuration and closes the monitor side. The camera parameter client is a separate
// registration that can outlast the application, so it gets a camlist pulse afterwards.
void RequestServer::closeApplication() {
    trace::diagn(2, "################# cam_close() ###################\n");
    cameras_->closeApp();
    config_.resetConfig();
    icu_->close();
    camparam_.fire(int(zurovo::CamparamPulse::camlist));
}

// Fires at both clients, while the cfgready, healthstate and grabstate pulses go to the
// application client alone.
void RequestServer::informCamlist() {
    trace::diagn(2, "+++ cb_camlist\n");
    app_.fire(int(zurovo::AppPulse::camlist));
    camparam_.fire(int(zurovo::CamparamPulse::camlist));
}

void RequestServer::informCfgready() {
    trace::diagn(2, "+++ cb_cfgready\n");
    app_.fire(int(zurovo::AppPulse::cfgready));
}

void RequestServer::informHealthstate() {
    trace::diagn(2, "+++ cb_healthstate\n");
    app_.fire(int(zurovo::AppPulse::healthstate));
}

void RequestServer::informGrabstate() {
    trace::diagn(2, "+++ cb_grabstate\n");
    app_.fire(int(zurovo::AppPulse::grabstate));
}

// Passes the outcome of a parameter request on to the camera parameter client. Without a
// registered client the result is discarded instead of being queued for whoever registers later.
void RequestServer::informParamresult(int16_t camera, bool ok) {
    trace::diagn(2, "+++ cb_paramresult\n");
    trace::diagn(3, "appclt_camparam_cb_paramrsp() cam={} result={}\n", camera, int(ok));
    if (!camparam_.registered())
        return;
    // Queued before the pulse is fired, because the client may react at once with camparam_getRsp,
    // which takes the result from this queue.
    camparam_.queueResult(camera, ok ? 1 : 0);
    camparam_.fire(int(zurovo::CamparamPulse::paramrsp));
}

namespace {

// Splits the raw bytes into handles of 8 bytes each: handle 2 starts at byte 16. Copying with
// memcpy avoids any demand on the alignment of the byte buffer.
std::vector<vorn::sigpulse> pulsesFrom(const uint8_t* bytes, int count) {
    std::vector<vorn::sigpulse> handles(count);
    for (int i = 0; i < count; ++i)
        std::memcpy(handles[i].data(), bytes + i * 8, 8);
    return handles;
}

/// Registers the process that opens `client`, with the `count` pulse handles that its request carries; -1 while
/// another holds it.
template <int count>
void openClient(AppClient& client, RequestServer::Request& request) {
    // Refuses before reading the handles, so the present holder keeps its registration and pulses
    // untouched.
    if (client.registered())
        return request.status(-1);
    uint8_t handles[count * 8];
    if (!request.bytes(handles, sizeof handles))
        return;
    // The process id and connection come from the message itself, not from the request's fields.
    // Later closes and death messages are matched against that process id.
    request.status(client.registerClient(request.pid(), request.connection(), pulsesFrom(handles, count)));
}

} // namespace

void RequestServer::handle_open_app(Request& request) {
    openClient<zurovo::appPulseCount>(app_, request);
}

void RequestServer::handle_close_app(Request& request) {
    // A process that is not the registered client gets -1, and the running application stays open.
    // Unregistering comes first, so closeApplication runs after a successful close and not
    // otherwise.
    if (app_.unregisterClient(request.pid()) != 0)
        return request.status(-1);
    closeApplication();
    request.status(0);
}

void RequestServer::handle_getInfo(Request& request) {
    trace::diagn(2, "ipcsvr_handle_getInfo() = {}.{}.{}\n", zurovo::versionMajor, zurovo::versionMinor,
                 zurovo::versionPatch);
    request.replyWith(zurovo::InfoReply{});
}

void RequestServer::handle_svr_cfg(Request& request) {
    zurovo::SvrCfg fields;
    if (!request.read(fields, "elen+vlen"))
        return;
    // Both lengths stand in the fixed fields, and the two texts follow back to back, entry first.
    // Reading them in another order would split the bytes wrongly.
    const auto entry = request.text(fields.entryLength, "entry+value");
    if (!entry)
        return;
    const auto value = request.text(fields.valueLength, "entry+value");
    if (!value)
        return;
    request.status(config_.setConfigLine(*entry, *value));
}

void RequestServer::handle_cfg_set(Request& request) {
    trace::diagn(2, "ipcsvr_handle_cfg_set() verbose={}\n", config_.verbose());
    // A verbosity of 0 or less leaves the current trace level as it is.
    if (config_.verbose() > 0)
        trace::setLevel(config_.verbose());
    trace::diagn(2, "################# cam_cfg_commit() ###################\n");
    // Monitors are configured only after the cameras have accepted the commit. The filter is set
    // up again in either case, and the reply carries the commit's status.
    const int status = cameras_->commitConfig();
    if (status == 0)
        icu_->moncfg();
    filter_.init(config_.sharpenMode());
    filter_.setLevel(config_.sharpenLevel());
    request.status(status);
}

void RequestServer::handle_cfg_clear(Request& request) {
    request.status(0);
}

void RequestServer::handle_camparam_command(Request& request) {
    zurovo::CamparamCommand fields;
    const auto name = request.named(fields);
    if (!name)
        return;
    // Drops this camera's earlier result before the command starts. Done afterwards, it could
    // remove the result of this very command, if that came in quickly.
    camparam_.removeResult(int16_t(fields.camera));
    Camera* camera = cameras_->find(int16_t(fields.camera));
    request.status(camera ? camera->execCommand(*name) : -1);
}

void RequestServer::handle_testpicture(Request& request) {
    zurovo::Testpicture fields;
    if (!request.read(fields))
        return;
    request.status(cameras_->find(fields.camera) ? 0 : -1);
}

void RequestServer::handle_open_app_camparam(Request& request) {
    openClient<zurovo::camparamPulseCount>(camparam_, request);
}

void RequestServer::handle_close_app_camparam(Request& request) {
    request.status(camparam_.unregisterClient(request.pid()));
}

// Hands out one queued result per call, the counterpart of informParamresult. With nothing queued
// the reply goes out with its default values.
void RequestServer::handle_camparam_getRsp(Request& request) {
    zurovo::CamparamGetRspReply reply;
    if (const auto result = camparam_.takeResult()) {
        reply.status = 0;
        reply.camera = result->first;
        reply.result = result->second;
    }
    request.replyWith(reply);
}

namespace {

/// Sets a camera's parameter named in the request; a request without the camera fails with -1.
template <class Fields, class Value>
void setParameter(RequestServer::Request& request, AppClient& camparam, CamobjMng* cameras,
                  int (Camera::*set)(const std::string&, Value)) {
    Fields fields;
    const auto name = request.named(fields);
    if (!name)
        return;
    camparam.removeResult(int16_t(fields.camera));
    Camera* camera = cameras->find(int16_t(fields.camera));
    request.status(camera ? (camera->*set)(*name, fields.value) : -1);
}

/// Replies with a camera's parameter named in the request, its range and its support.
template <class Reply, class Value>
void getParameter(RequestServer::Request& request, CamobjMng* cameras,
                  int (CamobjMng::*get)(int32_t, const std::string&, Value&, Value&, Value&, uint32_t&)) {
    zurovo::CamparamGetValue fields;
    const auto name = request.named(fields);
    if (!name)
        return;
    // The getter writes through references, so it gets locals of its own value type, which are
    // copied into the reply afterwards. They start at zero, so a getter that fails without writing
    // leaves zeros in the reply.
    Value value = 0, minimum = 0, maximum = 0;
    uint32_t support = 0;
    Reply reply;
    reply.status = (cameras->*get)(int16_t(fields.camera), *name, value, minimum, maximum, support);
    reply.value = value, reply.minimum = minimum, reply.maximum = maximum, reply.support = support;
    request.replyWith(reply);
}

} // namespace

void RequestServer::handle_camparam_setDouble(Request& request) {
    setParameter<zurovo::CamparamSetDouble>(request, camparam_, cameras_, &Camera::setDouble);
}

void RequestServer::handle_camparam_getDouble(Request& request) {
    getParameter<zurovo::DoubleValueReply>(request, cameras_, &CamobjMng::getDouble);
}

void RequestServer::handle_camparam_setInt32(Request& request) {
    setParameter<zurovo::CamparamSetInt32>(request, camparam_, cameras_, &Camera::setInt32);
}

void RequestServer::handle_camparam_getInt32(Request& request) {
    getParameter<zurovo::Int32ValueReply>(request, cameras_, &CamobjMng::getInt32);
}

void RequestServer::handle_cam_lut(Request& request) {
    zurovo::CamLut fields;
    if (!request.read(fields, "lut"))
        return;
    Camera* camera = cameras_->find(int16_t(fields.camera));
    // The configuration is given the tables first, even when no such camera is found, and the
    // request still fails with -1 then. One error line covers both a refusal by the configuration
    // and a missing camera.
    if (config_.setLut(fields.camera, fields.tables) != 0 || !camera) {
        trace::print("ipcsvr_handle_cam_lut(): ERROR - no cam with id={}", int16_t(fields.camera));
        return request.status(-1);
    }
    camera->setLut(fields.tables);
    request.status(0);
}

void RequestServer::handle_cam_setMrt(Request& request) {
    zurovo::CamSetMrt fields;
    if (!request.read(fields))
        return;
    // As with the lookup tables, the configuration takes the values before the camera is looked
    // up. If it refuses them, the camera is left unchanged.
    if (config_.setMirRot(fields.camera, fields.mirror, fields.rotation) != 0)
        return request.status(-1);
    Camera* camera = cameras_->find(int16_t(fields.camera));
    if (!camera)
        return request.status(-1);
    camera->setMrt(fields.mirror, fields.rotation);
    request.status(0);
}

namespace {

/// The reply to a request that names one camera, which `fill` completes from the camera; an unknown camera leaves the
/// reply's failing status. Nothing when the request does not read.
template <class Reply, class Fill>
std::optional<Reply> cameraReply(RequestServer::Request& request, const CamobjMng& cameras, Fill fill) {
    zurovo::Camera fields;
    if (!request.read(fields))
        return std::nullopt;
    Reply reply;
    if (const Camera* camera = cameras.find(fields.camera)) {
        fill(*camera, reply);
        reply.status = 0;
    }
    return reply;
}

} // namespace

void RequestServer::handle_cam_getMrt(Request& request) {
    const auto reply = cameraReply<zurovo::MrtReply>(
        request, *cameras_, [](const Camera& camera, auto& reply) { camera.getMrt(reply.mirror, reply.rotation); });
    if (reply)
        request.replyWith(*reply);
}

namespace {

using CameraList = std::vector<int16_t> (CamobjMng::*)() const;

/// The number of cameras in one of the manager's lists.
void replyListSize(RequestServer::Request& request, const CamobjMng& cameras, CameraList list) {
    zurovo::CountReply reply;
    reply.count = uint16_t((cameras.*list)().size());
    // Uses the request's own handler name, so the trace shows which of the sharing requests was
    // served.
    trace::diagn(2, "{}() = {}\n", request.handler(), reply.count);
    request.replyWith(reply);
}

/// Status 0, as many ids of one of the manager's lists as the request has room for, and the list's full number.
void replyList(RequestServer::Request& request, const CamobjMng& cameras, CameraList list) {
    zurovo::Capacity fields;
    if (!request.read(fields))
        return;
    const auto ids = (cameras.*list)();
    trace::diagn(2, "{}() size={} dstbuf={}\n", request.handler(), ids.size(), fields.capacity);
    const int32_t status = 0;
    const int16_t number = int16_t(ids.size());
    // With 5 ids and room for 2, the reply is 4 bytes of status, 4 bytes of ids and then the
    // number 5, from which the client can tell that its list is incomplete. The number follows
    // directly after the ids sent, so its offset depends on how many there are.
    const std::size_t sent = std::min<std::size_t>(fields.capacity, ids.size());
    request.reply({{&status, sizeof status}, {ids.data(), sent * sizeof(int16_t)}, {&number, sizeof number}});
}

} // namespace

void RequestServer::handle_cam_getCamlistSize(Request& request) {
    replyListSize(request, *cameras_, &CamobjMng::getCamlist);
}

void RequestServer::handle_cam_getCamlist(Request& request) {
    replyList(request, *cameras_, &CamobjMng::getCamlist);
}

void RequestServer::handle_cam_getRdylistSize(Request& request) {
    replyListSize(request, *cameras_, &CamobjMng::getValidCamlist);
}

void RequestServer::handle_cam_getRdylist(Request& request) {
    replyList(request, *cameras_, &CamobjMng::getValidCamlist);
}

void RequestServer::handle_cam_getCamstate(Request& request) {
    zurovo::Camera fields;
    request.read(fields);
    trace::print("***** failure ipcsvr_handle_cam_getCamstate not implemented");
    request.replyWith(zurovo::CamstateReply{});
}

namespace {

/// Answers a request that names one camera with what `act` returns of the camera; -1 for an unknown camera.
void cameraStatus(RequestServer::Request& request, CamobjMng& cameras, int (Camera::*act)()) {
    zurovo::Camera fields;
    if (!request.read(fields))
        return;
    Camera* camera = cameras.find(fields.camera);
    request.status(camera ? (camera->*act)() : -1);
}

} // namespace

void RequestServer::handle_cam_grab(Request& request) {
    cameraStatus(request, *cameras_, &Camera::startGrab);
}

void RequestServer::handle_cam_grab_cancel(Request& request) {
    cameraStatus(request, *cameras_, &Camera::cancelGrab);
}

void RequestServer::handle_cam_getGrabState(Request& request) {
    zurovo::GrabStateReply reply;
    // The manager returns camera and state as a pair, and tie stores both straight into the reply.
    // The request carries no camera field to read.
    std::tie(reply.camera, reply.state) = cameras_->getGrabState();
    request.replyWith(reply);
}

void RequestServer::handle_cam_getImageHdr(Request& request) {
    const auto reply = cameraReply<zurovo::ImageHdrReply>(
        request, *cameras_, [](const Camera& camera, auto& reply) { reply.header = camera.getImageHdr(); });
    if (!reply)
        return;
    const auto& h = reply->header;
    trace::diagn(4, "ipcsvr_handle_cam_getImageHdr():  key={}  w={}  h={}  bpl={}\n", h.key, h.width, h.height, h.bpl);
    request.replyWith(*reply);
}

void RequestServer::handle_cam_getImageData(Request& request) {
    zurovo::CamGetImageData fields;
    if (!request.read(fields))
        return;
    const Camera* camera = cameras_->find(fields.camera);
    if (!camera) {
        trace::print("ipcsvr_handle_cam_getImageData(): ERROR cam_getImageData failed");
        return request.status(-1);
    }
    const std::vector<uint8_t>& image = camera->getImageData();
    const int32_t status = 0;
    // Sends at most what the client asked for and at most what the image holds: a request for 1000
    // bytes of a 600-byte image gets 600 after the status. The reply has no length field, so the
    // amount shows in its size alone.
    request.reply({{&status, sizeof status}, {image.data(), std::min<std::size_t>(fields.size, image.size())}});
}

void RequestServer::handle_cam_livemode_select(Request& request) {
    zurovo::CamLivemodeSelect fields;
    if (!request.read(fields))
        return;
    Camera* camera = cameras_->find(fields.camera);
    if (!camera)
        return request.status(-1);
    // Reduces any nonzero mode to 1, so the camera sees just 0 or 1.
    camera->setLivemode(fields.mode ? 1 : 0);
    request.status(0);
}

void RequestServer::handle_cam_livemode_query(Request& request) {
    const auto reply = cameraReply<zurovo::LivemodeReply>(
        request, *cameras_, [](const Camera& camera, auto& reply) { reply.mode = camera.getLivemode(); });
    if (reply)
        request.replyWith(*reply);
}

void RequestServer::handle_cam_getHealth(Request& request) {
    const auto reply = cameraReply<zurovo::HealthReply>(
        request, *cameras_, [](const Camera& camera, auto& reply) { reply.health = camera.getHealth(); });
    if (reply)
        request.replyWith(*reply);
}

void RequestServer::handle_camparam_setEnum(Request& request) {
    zurovo::CamparamSetEnum fields;
    const auto name = request.named(fields);
    if (!name)
        return;
    // The value text follows the name in the message, so it can be read only after named has taken
    // the name. Both are read before anything changes, so an incomplete request leaves the queued
    // result and the camera alone.
    const auto value = request.text(fields.valueLength, "m_buf");
    if (!value)
        return;
    camparam_.removeResult(int16_t(fields.camera));
    Camera* camera = cameras_->find(int16_t(fields.camera));
    request.status(camera ? camera->setEnum(*name, *value) : -1);
}

namespace {

// Length of a text as sent, with one byte for the NUL: "Off" counts 4 and an empty text 1. Capping
// the size at 65534 before adding 1 keeps the result within 16 bits, so 70000 characters give
// 65535 and do not wrap round.
uint16_t textLength(const std::string& text) {
    return uint16_t(std::min<std::size_t>(text.size(), 0xFFFE) + 1);
}

} // namespace

// First half of a two-step query. It fetches the value and its range, keeps them in the server and
// replies with their lengths and a handle; the client then makes room and fetches the texts with
// camparam_getEnum.
void RequestServer::handle_camparam_getEnumSize(Request& request) {
    zurovo::CamparamGetValue fields;
    const auto name = request.named(fields);
    if (!name)
        return;
    // A new handle makes those given out earlier stale, because the texts they stood for are
    // overwritten here. There is one stored pair for the server, not one per client or camera.
    ++enumHandle_;
    enumValue_.clear();
    enumRange_.clear();
    zurovo::EnumSizeReply reply;
    reply.status = cameras_->getEnum(int16_t(fields.camera), *name, enumValue_, enumRange_, reply.support);
    reply.valueLength = textLength(enumValue_);
    reply.rangeLength = textLength(enumRange_);
    reply.handle = enumHandle_;
    trace::print("ipcsvr_handle_camparam_getEnum(): rsp={} val_len={} rng_len={}", reply.status, reply.valueLength,
                 reply.rangeLength);
    request.replyWith(reply);
}

void RequestServer::handle_camparam_getEnum(Request& request) {
    zurovo::CamparamGetEnum fields;
    if (!request.read(fields))
        return;
    int32_t status = 0;
    // The stored texts belong to the latest size request, and an older handle means that the
    // client's lengths may no longer fit them. The reply keeps its three parts in that case too,
    // with status -1 in front.
    if (fields.handle != enumHandle_) {
        trace::print("ipcsvr_handle_camparam_getEnum(): ERROR wrong handle={}", fields.handle);
        status = -1;
    }
    // each text with its NUL, as long as the sizes said
    request.reply({{&status, sizeof status},
                   {enumValue_.c_str(), textLength(enumValue_)},
                   {enumRange_.c_str(), textLength(enumRange_)}});
}

void RequestServer::handle_icu_getMonlistSize(Request& request) {
    zurovo::CountReply reply;
    reply.count = uint16_t(icu_->monlist().size());
    request.replyWith(reply);
}

void RequestServer::handle_icu_getMonlist(Request& request) {
    const auto ids = icu_->monlist();
    const int32_t status = 0;
    // Sends the whole list with no count and no limit from the request, unlike the camera lists;
    // the number comes from icu_getMonlistSize.
    request.reply({{&status, sizeof status}, {ids.data(), ids.size() * sizeof(uint16_t)}});
}

// Reads one picture's pixels, which follow its header, then converts, filters and stores them as a
// picture object. Returns 0 or -1, and sets `ended` when the position in the message is lost, so
// that the caller stops reading. On other failures the pixels have been read or dropped, and the
// next field can follow.
int RequestServer::readPicture(Request& request, const zurovo::zurovo_imghdr& header, const char* handler,
                               bool& ended) {
    // Widened to 64 bits so that 3 * width and height * bpl are not computed in a narrower header
    // type, where they could wrap and slip past the checks.
    const uint64_t width = header.width, height = header.height, bpl = header.bpl;
    // A row needs 3 bytes per pixel and may be padded beyond that: for width 100, a bpl of 300 or
    // 304 passes and 299 is refused. The upper limit also bounds the amount that is read or
    // dropped below.
    if (bpl < 3 * width || bpl > zurovo::maxPictureBpl) {
        trace::print("{}(): ERROR bytes per line {} for width {}", handler, bpl, width);
        ended = true; // the picture's extent is unknown, so nothing after it can be read
        return -1;
    }
    if (width < zurovo::minPictureSide || width > zurovo::maxPictureWidth || height < zurovo::minPictureSide ||
        height > zurovo::maxPictureHeight) {
        trace::write(fmt::format("{}(): ERROR image size {}x{}\n", handler, width, height));
        // The row length is plausible here, so the extent of the pixels is known and they can be
        // skipped. That leaves the message at the next picture's header.
        request.drop(height * bpl);
        return -1;
    }
    buffer_.resize(std::size_t(height * bpl));
    if (!request.bytes(buffer_.data(), buffer_.size(), "imgbuf")) {
        ended = true;
        return -1;
    }
    convFromBmp(buffer_.data(), int32_t(width), int32_t(height), int32_t(bpl));
    // The output has no row padding: a picture 50 wide with a bpl of 152 is read as 152 bytes per
    // row and filtered into 150. From convFromBmp on, width and height alone describe the data.
    filtered_.resize(std::size_t(width * height * 3));
    if (filter_.calc(buffer_.data(), filtered_.data(), int32_t(width), int32_t(height)) != 0)
        return -1;
    // Created only after the pixels have been read and filtered, so a failed read or filter leaves
    // no picture object behind.
    Picture* picture = icu_->pictobjCreate(header);
    if (!picture) {
        trace::print("{}(): ERROR icu_pictobj_create", handler);
        return -1;
    }
    // Swapping hands the pixels over without a copy. filtered_ is left with the picture's former
    // buffer, which is resized before its next use. Rotation comes after the swap because it works
    // on the picture's own pixels and size.
    picture->pixels.swap(filtered_);
    filter_.rotateImg(picture->pixels.data(), picture->width, picture->height);
    return 0;
}

// Replaces a monitor's view table and takes in a series of pictures from one message: the fixed
// fields, the view entries, a picture count, then header and pixels for each picture. A failure
// that leaves the position in the message known is remembered in status, and reading goes on.
void RequestServer::handle_icu_set(Request& request) {
    zurovo::IcuSet fields;
    if (!request.read(fields, "mon+vsize"))
        return;
    Monitor* monitor = icu_->findMonitor(fields.monitor);
    int status = 0;
    const uint64_t tableBytes = uint64_t(fields.viewCount) * sizeof(zurovo::ViewEntry);
    if (!monitor) {
        trace::print("ipcsvr_handle_icu_set(): ERROR icu_getMonobjId");
        status = -1;
        // Skips the table of an unknown monitor, so that the picture count is read from the right
        // place. The pictures are still taken in, although the reply will be -1.
        request.drop(tableBytes);
    } else {
        auto& table = monitor->viewTable();
        // Sized before reading because the entries are read straight into the monitor's own table.
        // A short read clears it again, so no partly filled table stays behind.
        table.assign(fields.viewCount, {});
        if (!request.bytes(table.data(), tableBytes, "viewbuf")) {
            table.clear();
            status = -1;
        }
    }
    // Every way out from here on has to go through this step, since pictures may have been stored
    // before a failure. It captures status by reference, so a value set just before the call is
    // the one replied.
    const auto finish = [&] {
        icu_->pictobjCheck();
        icu_->pictobjRefresh();
        request.status(status);
    };
    uint16_t pictures = 0;
    if (!request.read(pictures, "isize")) {
        status = -1;
        return finish();
    }
    for (uint16_t i = 0; i < pictures; ++i) {
        zurovo::zurovo_imghdr header{};
        if (!request.read(header, "imghdr")) {
            status = -1;
            return finish();
        }
        bool ended = false;
        if (readPicture(request, header, "ipcsvr_handle_icu_set", ended) != 0)
            status = -1;
        if (ended)
            return finish();
    }
    // The new table is applied only if the table and all the pictures came through; one failed
    // picture is enough to leave icuSet uncalled.
    if (monitor && status == 0)
        status = monitor->icuSet();
    finish();
}

void RequestServer::handle_icu_query_size(Request& request) {
    zurovo::Monitor fields;
    if (!request.read(fields))
        return;
    zurovo::IcuQuerySizeReply reply;
    if (Monitor* monitor = icu_->findMonitor(fields.monitor)) {
        reply.status = 0;
        // These two numbers tell a client how much to expect from icu_query, whose reply carries
        // no counts.
        reply.viewCount = uint16_t(monitor->viewCount());
        reply.pictureCount = uint16_t(icu_->pictureHeaders().size());
    }
    request.replyWith(reply);
}

void RequestServer::handle_icu_query(Request& request) {
    zurovo::Monitor fields;
    if (!request.read(fields))
        return;
    Monitor* monitor = icu_->findMonitor(fields.monitor);
    if (!monitor)
        return request.status(-1);
    const auto headers = icu_->pictureHeaders();
    const auto& table = monitor->viewTable();
    const int32_t status = 0;
    // The view entries and the picture headers stand back to back after the status, with nothing
    // to mark where one ends. Both containers are held in locals or by reference until the reply
    // has been sent.
    request.reply({{&status, sizeof status},
                   {table.data(), table.size() * sizeof(zurovo::ViewEntry)},
                   {headers.data(), headers.size() * sizeof(zurovo::zurovo_imghdr)}});
}

void RequestServer::handle_icu_view_assign_live(Request& request) {
    zurovo::IcuViewAssignLive fields;
    if (!request.read(fields))
        return;
    Monitor* monitor = icu_->findMonitor(fields.monitor);
    request.status(monitor ? monitor->assignLive(fields.view, fields.camera) : -1);
}

void RequestServer::handle_icu_view_assign_img(Request& request) {
    zurovo::IcuViewAssignImg fields;
    if (!request.read(fields, "mon+name+hdr"))
        return;
    bool ended = false;
    const auto header = zurovo::fieldAt<zurovo::zurovo_imghdr>(fields, offsetof(zurovo::IcuViewAssignImg, header));
    // The picture is read and stored before the monitor is looked up, so an unknown monitor or
    // view fails after the pixels have been taken in. The header's key links the two steps:
    // pictobjCreate receives it with the header, and assignImg names the picture by it.
    int status = readPicture(request, header, "ipcsvr_handle_icu_view_assign_img", ended);
    if (status == 0) {
        Monitor* monitor = icu_->findMonitor(fields.monitor);
        status = monitor ? monitor->assignImg(fields.view, header.key) : -1;
    }
    // Runs whether or not the assignment worked, as at the end of handle_icu_set, because the
    // picture may have been stored even though the request failed.
    icu_->pictobjCheck();
    icu_->pictobjRefresh();
    request.status(status);
}

void RequestServer::handle_icu_view_adjust(Request& request) {
    zurovo::IcuViewAdjust fields;
    if (!request.read(fields))
        return;
    Monitor* monitor = icu_->findMonitor(fields.monitor);
    const auto sourceStep = zurovo::fieldAt<zurovo::IntRect>(fields, offsetof(zurovo::IcuViewAdjust, sourceStep));
    const auto destinationStep =
        zurovo::fieldAt<zurovo::IntRect>(fields, offsetof(zurovo::IcuViewAdjust, destinationStep));
    request.status(monitor ? monitor->adjust(fields.view, sourceStep, destinationStep) : -1);
}

void RequestServer::handle_icu_get_view_rect(Request& request) {
    zurovo::IcuGetViewRect fields;
    if (!request.read(fields))
        return;
    zurovo::ViewRectReply reply;
    zurovo::RelRect source{}, destination{};
    if (Monitor* monitor = icu_->findMonitor(fields.monitor))
        reply.status = monitor->viewRect(fields.view, source, destination);
    // A failing lookup may already have written one of the rectangles; clearing both keeps stray
    // values out of a reply that reports failure.
    if (reply.status != 0)
        source = destination = {};
    reply.source = source;
    reply.destination = destination;
    request.replyWith(reply);
}

void RequestServer::handle_icu_read(Request& request) {
    zurovo::IcuRead fields;
    if (!request.read(fields))
        return;
    request.status(icu_->read(fields.monitor, fields.xShrink, fields.yShrink));
}

void RequestServer::handle_icu_getReadstate(Request& request) {
    zurovo::ReadstateReply reply;
    reply.state = icu_->readState();
    request.replyWith(reply);
}

void RequestServer::handle_icu_getImageHdr(Request& request) {
    zurovo::ImageHdrReply reply;
    reply.status = icu_->imageHdr(reply.header);
    request.replyWith(reply);
}

void RequestServer::handle_icu_getImageData(Request& request) {
    zurovo::IcuGetImageData fields;
    if (!request.read(fields))
        return;
    const std::vector<uint8_t>& read = icu_->readBuffer();
    // The client's size is limited to what has been read, so neither reply below runs past the end
    // of its buffer, which in both cases is as long as the read image.
    const std::size_t size = std::min<std::size_t>(fields.size, read.size());
    zurovo::zurovo_imghdr header{};
    int32_t status = icu_->imageHdr(header);
    // Without a valid header there are no dimensions to convert by, so the unconverted bytes go
    // out together with the failing status.
    if (status != 0) {
        request.reply({{&status, sizeof status}, {read.data(), size}});
        return;
    }
    // the whole read image is converted, and its requested part sent
    buffer_.assign(read.size(), 0);
    // Writes into buffer_, the scratch space that readPicture uses too. Neither expects its
    // contents to survive from one request to the next, and the read image itself stays unchanged,
    // so it can be fetched again.
    filter_.removeGamma(read.data(), buffer_.data(), int32_t(header.width), int32_t(header.height),
                        int32_t(header.bpl));
    request.reply({{&status, sizeof status}, {buffer_.data(), size}});
}

void RequestServer::handle_icu_getMonSize(Request& request) {
    zurovo::Monitor fields;
    if (!request.read(fields))
        return;
    zurovo::MonSizeReply reply;
    reply.status = icu_->monSize(fields.monitor, reply.width, reply.height);
    request.replyWith(reply);
}

void RequestServer::handle_mon_lut(Request& request) {
    zurovo::MonLut fields;
    if (!request.read(fields, "lut"))
        return;
    // The tables go to the one filter that the server holds, not to a single monitor. Pictures
    // already stored are not processed again here; readPicture sends later ones through the
    // filter.
    filter_.setLut(fields.tables);
    request.status(0);
}

void RequestServer::handle_mon_rotation(Request& request) {
    zurovo::MonRotation fields;
    if (!request.read(fields))
        return;
    // Like the tables, the rotation belongs to the shared filter. readPicture rotates a picture
    // once, when it is stored, so this call does not turn those stored earlier.
    filter_.setRotation(fields.rotation);
    request.status(0);
}

void RequestServer::handle_cam_trgcnt(Request& request) {
    zurovo::CamTrgcnt fields;
    if (!request.read(fields))
        return;
    // The count goes to the camera alone; unlike the lookup tables and the mirror settings, it is
    // not recorded in the configuration.
    Camera* camera = cameras_->find(fields.camera);
    if (!camera) {
        trace::print("ipcsvr_handle_cam_trgcnt(): ERROR - no cam with id={}", fields.camera);
        return request.status(-1);
    }
    camera->setTrgCnt(uint32_t(fields.count));
    request.status(0);
}

} // namespace imgserver
