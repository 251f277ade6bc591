// The request server: reads each request of the channel, calls the configuration, cameras, composition and filter,
// and answers once; and tells its two clients of changes by pulses. One table maps each request code to its
// handler. Main thread only.
#pragma once

#include "ifaces/vistral_ifc/zurovo.hpp"
#include "imgserver/clients.hpp"
#include "imgserver/manager.hpp"
#include "platform/vorn/ipc/parts.hpp"
#include "platform/vorn/ipc/receiver.hpp"

#include <span>
#include <string>

namespace imgserver {

class Filter;
class Icu;
class SvrCfg;

/// The transport as the request server sees it.
class Channel {
public:
    virtual ~Channel() = default;
    /// The request's next bytes: their count, 0 at the end, -1 on failure.
    virtual int read(int32_t rcvid, void* into, std::size_t size) = 0;
    virtual int respv(int32_t rcvid, std::span<const vorn::ipcpart> parts) = 0;
    virtual int fire(const vorn::sigpulse& pulse) = 0;
};

class RequestServer final : public Reports {
public:
    RequestServer(Channel& channel, SvrCfg& config, Filter& filter);
    void attach(Icu& icu, CamobjMng& cameras);

    /// A request or a system message of the channel.
    void onMessage(const vorn::ipcmsg& message);

    void informCamlist() override;
    void informCfgready() override;
    void informHealthstate() override;
    void informGrabstate() override;
    void informParamresult(int16_t camera, bool ok) override;
    /// For the composition's pulses.
    void fireApp(zurovo::AppPulse pulse) { app_.fire(int(pulse)); }

    class Request;

private:
    struct Row;
    static const Row* rowOf(int32_t code);

    void handleSysmsg(const vorn::ipcmsg& message);
    void closeApplication();
    int readPicture(Request& request, const zurovo::zurovo_imghdr& header, const char* handler, bool& ended);

#define IMGSERVER_HANDLER(name) void handle_##name(Request& request);
    IMGSERVER_HANDLER(open_app)
    IMGSERVER_HANDLER(close_app)
    IMGSERVER_HANDLER(getInfo)
    IMGSERVER_HANDLER(svr_cfg)
    IMGSERVER_HANDLER(cfg_set)
    IMGSERVER_HANDLER(cfg_clear)
    IMGSERVER_HANDLER(camparam_command)
    IMGSERVER_HANDLER(testpicture)
    IMGSERVER_HANDLER(open_app_camparam)
    IMGSERVER_HANDLER(close_app_camparam)
    IMGSERVER_HANDLER(camparam_getRsp)
    IMGSERVER_HANDLER(camparam_setDouble)
    IMGSERVER_HANDLER(camparam_getDouble)
    IMGSERVER_HANDLER(camparam_setInt32)
    IMGSERVER_HANDLER(camparam_getInt32)
    IMGSERVER_HANDLER(cam_lut)
    IMGSERVER_HANDLER(cam_setMrt)
    IMGSERVER_HANDLER(cam_getMrt)
    IMGSERVER_HANDLER(cam_getCamlistSize)
    IMGSERVER_HANDLER(cam_getCamlist)
    IMGSERVER_HANDLER(cam_getCamstate)
    IMGSERVER_HANDLER(cam_grab)
    IMGSERVER_HANDLER(cam_grab_cancel)
    IMGSERVER_HANDLER(cam_getGrabState)
    IMGSERVER_HANDLER(cam_getImageHdr)
    IMGSERVER_HANDLER(cam_getImageData)
    IMGSERVER_HANDLER(cam_livemode_select)
    IMGSERVER_HANDLER(cam_livemode_query)
    IMGSERVER_HANDLER(cam_getHealth)
    IMGSERVER_HANDLER(camparam_setEnum)
    IMGSERVER_HANDLER(camparam_getEnum)
    IMGSERVER_HANDLER(icu_getMonlistSize)
    IMGSERVER_HANDLER(icu_getMonlist)
    IMGSERVER_HANDLER(icu_set)
    IMGSERVER_HANDLER(icu_query_size)
    IMGSERVER_HANDLER(icu_query)
    IMGSERVER_HANDLER(icu_view_assign_live)
    IMGSERVER_HANDLER(icu_view_assign_img)
    IMGSERVER_HANDLER(icu_view_adjust)
    IMGSERVER_HANDLER(icu_get_view_rect)
    IMGSERVER_HANDLER(icu_read)
    IMGSERVER_HANDLER(icu_getReadstate)
    IMGSERVER_HANDLER(icu_getImageHdr)
    IMGSERVER_HANDLER(icu_getImageData)
    IMGSERVER_HANDLER(icu_getMonSize)
    IMGSERVER_HANDLER(mon_lut)
    IMGSERVER_HANDLER(mon_rotation)
    IMGSERVER_HANDLER(camparam_getEnumSize)
    IMGSERVER_HANDLER(cam_trgcnt)
    IMGSERVER_HANDLER(cam_getRdylistSize)
    IMGSERVER_HANDLER(cam_getRdylist)
#undef IMGSERVER_HANDLER

    Channel& channel_;
    SvrCfg& config_;
    Filter& filter_;
    Icu* icu_ = nullptr;
    CamobjMng* cameras_ = nullptr;
    AppClient app_;
    AppClient camparam_;
    std::vector<uint8_t> buffer_;   // the pixels of one picture as they arrive
    std::vector<uint8_t> filtered_; // and after the filter
    std::string enumValue_, enumRange_;
    uint32_t enumHandle_ = 0;
};

} // namespace imgserver
