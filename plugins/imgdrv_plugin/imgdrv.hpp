// The camera image driver: the image server's application client. It hands the server its configuration, follows
// the server's pulses, and offers the server's cameras (`icamimg`) and monitors (`iicu`) to the web video; over one
// `iwscctrl` channel per camera controller it learns each camera's data and switches its flash.
// docs/plugins/imgdrv_plugin.md describes it. Main thread only.
#pragma once

#include "ifaces/candrv_ifc/iwscctrl.hpp"
#include "ifaces/vistral_ifc/icamimg.hpp"
#include "ifaces/vistral_ifc/iicu.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/assoc.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "plugins/imgdrv_plugin/zurovo_client.hpp"

namespace imgdrv {

using vorn::cltpctxt;

// The link members below name each other's record types in both directions, so the types have to
// be known before the first of them is defined.
struct camimgclt;
struct icuclt;
struct imgview;
struct imgpict;
struct imgmon;

/// A client keeps the first record that it registers: the same one again is granted, another refused.
template <class Record>
int adoptRecord(vorn::Buffer<Record>& kept, const vorn::Buffer<Record>& offered) {
    // Nothing here empties `kept`. Once a record is held, a different one gets -1 and leaves it
    // untouched, until the caller itself clears `kept`.
    if (!kept)
        kept = offered;
    return kept == offered ? 0 : -1;
}

/// A ready camera: one whose id the server lists as ready and whose controller channel is open.
struct imgcam {
    // The other end is `camimgclt::cameras`, whose template parameters are the same two types
    // swapped. One camera can have several clients, and one client several cameras.
    vorn::assoc<imgcam, camimgclt> clients{this};
    vorn::assoc<imgcam, imgview> views{this};
    bool grabbing = false;
    bool failed = false;
    std::int16_t id = 0;
    Str key;
    cltpctxt grabRequester; ///< of the running grab; empty when none
    // Has to be kept beyond the request, because a grab is answered before its picture exists: in
    // the driver test `grab` returns 0 first, and the image is looked at only after `cbGrabEnd`.
    vorn::Buffer<vorn::image> target;
};

/// A client of `spCamImg`.
struct camimgclt {
    vorn::assoc<camimgclt, imgcam> cameras{this};
    vorn::Buffer<icamimg::Status> record;
    cltpctxt context;
};

/// A view of a monitor, which shows one camera or one picture.
struct imgview {
    vorn::assoc<imgview, imgcam> camera{this};
    vorn::assoc<imgview, imgpict> picture{this};
    // Neighbours are held by name, not by pointer. A view that stands alone names itself on both
    // sides, as view "v" does in the driver test.
    Str ViewName, SrcKey, PrevView, NextView;
    // For example, on a monitor of 641 x 480 a `DstRect` of {0, 0, 101.0 / 641, 50.0 / 480} covers
    // 101 x 50 pixels at the top left, and a `SrcRect` of {0, 0, 1, 1} takes the whole source.
    vorn::Drect SrcRect, DstRect; ///< fractions of the source and of the monitor
    std::int32_t index = -1;
};

/// A picture that views show, shared by all monitors under its source key.
struct imgpict {
    // Several views can show one picture, so removing a single view does not by itself mean that
    // the picture is no longer needed.
    vorn::assoc<imgpict, imgview> views{this};
    Str srcKey;
    vorn::image image;
    std::int32_t key = -1; ///< the server's
};

/// A client of `spIcu`.
struct icuclt {
    vorn::assoc<icuclt, imgmon> monitors{this};
    vorn::Buffer<iicu::ViewState> record;
    cltpctxt context;
};

/// A monitor of the server.
struct imgmon {
    vorn::assoc<imgmon, icuclt> clients{this};
    // Each monitor has its own registry, so a view name has to be unique only within its monitor.
    vorn::objctreg<Str, imgview> views;
    std::uint16_t id = 0;
    Str key;
    bool adjusting = false;

    // Pairs each view's name with the key of its source: a monitor whose view "v" shows the
    // picture "pic" yields {"v", "pic"}.
    vorn::Mstrpair srclist() const;
};

/// What a camera controller reported when it opened: the four configuration pairs of its camera, its colour tables
/// and its trigger count.
struct WscData {
    // Signed, although a controller reports its id as an unsigned 16-bit number, so that -1 can
    // stand for "not reported yet" while 0 remains a valid camera.
    std::int16_t cameraId = -1;
    std::uint32_t triggerCount = 0;
    // The names stand here and their values on the next line in the same order, so the two lines
    // have to be changed together.
    Str entryType, entryMacAddr, entryOffs, entrySize;
    Str cameraName, macAddress, offset, size;
    zurovo::zurovo_lut lut{};
};

// One object holds the connection, the state machine and both server ports. Port, channel and
// timer callbacks arrive as member functions bound with `on`, and guards and actions of the state
// machine share the flags and lists below. Clients, cameras, pictures and monitors live in
// registries and are linked to one another through the `assoc` members of their records. Since
// everything runs on the main thread, the shared members carry no locks, and a call from another
// thread would break that.
class imgdrv : public vorn::applobjct {
public:
    imgdrv();
    ~imgdrv() override;

private:
    // clang-format off
    enum State {
        // `stIdle` is the resting state: the driver test uses the ports only once it is reached
        // and a camera is listed. Without a server the driver comes to `stFailure`, from which it
        // still connects when a server starts later.
        stStart, stRscCntFail, stRscCntOk, stInitRsc, stFailure, stOpenZurOvo, stReady, stSvrConfig, stOperational,
        stIdle, stFlashState, stFlashStateDecr, stIcuRead
    };
    // clang-format on
    enum Event { evClose, evRspOk, evRspFail, evIcuRead, evIcuRsp, evCfgReady, evFlashState, evTimer };
    using WscPort = MultiPort<iwscctrl::Client, WscData>;
    using WscChannel = WscPort::Channel;

    // The first limit decides how long a dead server can go unnoticed; the driver test allows 75 s
    // for a reconnection on its account. Raising it means raising that allowance too.
    static constexpr std::chrono::milliseconds aliveLimit{30000}, openRetry{1000};

    // Every client that asks is accepted, because `attachreq` returns true without looking at
    // anything. C++ requires designated initializers to follow the declaration order of the
    // handlers, so a new handler goes in at its place in the interface.
    Port<icamimg::Server> spCamImg{this,
                                   "spCamImg",
                                   {.attachreq = [] { return true; },
                                    .attachackn = on(&imgdrv::spCamImg_attachackn),
                                    .detach = on(&imgdrv::spCamImg_detach),
                                    .abort = on(&imgdrv::spCamImg_abort),
                                    .getCamlist = on(&imgdrv::spCamImg_getCamlist),
                                    .register_ = on(&imgdrv::spCamImg_register),
                                    .unregister = on(&imgdrv::spCamImg_unregister),
                                    .attach = on(&imgdrv::spCamImg_attach),
                                    .livemode_select = on(&imgdrv::spCamImg_livemode_select),
                                    .livemode_query = on(&imgdrv::spCamImg_livemode_query),
                                    .grab = on(&imgdrv::spCamImg_grab),
                                    .grab_cancel = on(&imgdrv::spCamImg_grab_cancel)}};
    // Accepts every client as `spCamImg` does. Its clients are kept apart in `icuClients`, so a
    // program that uses both ports is registered once for each.
    Port<iicu::Server> spIcu{this,
                             "spIcu",
                             {.attachreq = [] { return true; },
                              .attachackn = on(&imgdrv::spIcu_attachackn),
                              .detach = on(&imgdrv::spIcu_detach),
                              .abort = on(&imgdrv::spIcu_abort),
                              .getCamlist = on(&imgdrv::spIcu_getCamlist),
                              .getMonlist = on(&imgdrv::spIcu_getMonlist),
                              .query_monsize = on(&imgdrv::spIcu_query_monsize),
                              .register_ = on(&imgdrv::spIcu_register),
                              .unregister = on(&imgdrv::spIcu_unregister),
                              .attach = on(&imgdrv::spIcu_attach),
                              .set = on(&imgdrv::spIcu_set),
                              .query = on(&imgdrv::spIcu_query),
                              .view_assign_live = on(&imgdrv::spIcu_view_assign_live),
                              .view_assign_img = on(&imgdrv::spIcu_view_assign_img),
                              .view_adjust = on(&imgdrv::spIcu_view_adjust),
                              .read = on(&imgdrv::spIcu_read)}};
    // The name of the channel on which the image server listens. It has to equal the name the
    // server was started with, which the driver test passes to it as `-n`.
    Attr<Str> DevDrv{this, "DevDrv"};
    // Each row is one entry name and its value as text, such as "Pmon_0.Dim" with "641:480", after
    // which a monitor read back unshrunk measures 641 x 480.
    Attr<vorn::Mrcrd> SvrCfg{this, "SvrCfg", {.columns = vorn::Rcrddscr("CfgEntry:string,CfgValue:string")}};
    // Translates the server's numeric ids into the keys that clients use: with the row CamId 0,
    // Key "cam0", clients see camera 0 as "cam0". `MonKey` does the same for monitors.
    Attr<vorn::Mrcrd> CamKey{this, "CamKey", {.columns = vorn::Rcrddscr("CamId:int16,Key:string")}};
    Attr<vorn::Mrcrd> MonKey{this, "MonKey", {.columns = vorn::Rcrddscr("MonId:int16,Key:string")}};
    Attr<vorn::Mrcrd> LUT{this, "LUT", {.columns = vorn::Rcrddscr("Idx:int16,Red:int16,Green:int16,Blue:int16")}};
    Attr<vorn::Mrcrd> MRT{this, "MRT", {.columns = vorn::Rcrddscr("CamId:int16,Mirror:string,Rotate:int16")}};
    // The range admits 0 besides -1 and 1, so code that reads this has three values to deal with.
    Attr<std::int16_t> DsplDir{this, "DsplDir", {.init = 1, .min = -1, .max = 1}};
    Attr<std::int16_t> TestPic{this, "TestPic", {.init = 0, .min = 0, .max = 3}};
    // The lambda builds a handler set for each channel and binds the channel into it. That is how
    // the same four methods serve all controllers and still know which one is calling.
    WscPort mcpWscCtrl{this, "mcpWscCtrl", plain, [this](WscChannel& channel) {
                           return iwscctrl::Client::Handlers{.cbOpen = on(&imgdrv::mcpWscCtrl_cbOpen, channel),
                                                             .cbClose = on(&imgdrv::mcpWscCtrl_cbClose, channel),
                                                             .cbRespond = on(&imgdrv::mcpWscCtrl_cbRespond, channel),
                                                             .cbTriggerCnt =
                                                                 on(&imgdrv::mcpWscCtrl_cbTriggerCnt, channel)};
                       }};

    // Clients are looked up by their connection context, while cameras, pictures and monitors are
    // looked up by key. A client that leaves therefore has to be removed under the same context
    // with which it came.
    vorn::objctreg<cltpctxt, camimgclt> camClients;
    vorn::objctreg<Str, imgcam> cameras;
    vorn::objctreg<Str, imgpict> pictures;
    vorn::objctreg<cltpctxt, icuclt> icuClients;
    vorn::objctreg<Str, imgmon> monitors;

    zurovoclt server;
    std::vector<std::int16_t> camIds, readyIds;
    std::vector<std::uint16_t> monIds;
    vorn::Mstr camKeys, monKeys;
    // Plain pointers to channels that belong to `mcpWscCtrl`, as is `lastAnswered`. An entry must
    // not stay here longer than its channel exists.
    std::vector<WscChannel*> pendingFlash;
    WscChannel* lastAnswered = nullptr;

    // The running read-back.
    cltpctxt readRequester;
    // These fields exist once for the whole driver and not per monitor, so only one read-back can
    // be under way. The target is held because the client gets its answer only after the server
    // has delivered the image.
    vorn::Out<vorn::image> readTarget;
    std::uint16_t readState = 0;
    zurovo::zurovo_imghdr readHeader{};

    bool opened = false;
    bool rscChangeSeen = false;
    bool aliveLost = false; ///< the watchdog, not an attribute, asked for the new connection
    bool configuring = false;
    bool camlistPending = false;
    bool monlistPending = false;
    bool channelOpened = false;
    bool flashWanted = false; ///< the flash state is due once the driver is idle
    std::int16_t lastOpen = -1;
    vorn::Timer aliveTimer{on(&imgdrv::alive_timer_event)};
    vorn::Timer openTimer{on(&imgdrv::open_timer_event)};

    // Connection and configuration (imgdrv.cpp).
    void attr_postupd() override;
    void notify(std::int16_t pulse);
    void OpenRsc();
    bool OpenCheck() const;
    bool NotReady() const;
    void OpenZurOvo();
    void open_timer_event();
    void CloseRsc();
    void SvrConfig();
    void SvrConfigDev();
    // This guard and the next only read their flags. The flag stays set, and a second query gives
    // the same answer, until some other method resets it.
    bool guardRscChange() const { return rscChangeSeen; }
    bool guardAliveLost() const { return aliveLost; }
    void alive();
    void alive_timer_event();
    void reportRscChange();
    void camlist();
    void cfgready();
    void monlist();
    int setIcuMon();
    void healthstate();
    int mon_lut();
    void mon_rotation();
    void testpicture();
    int setMrt();
    // This and `findOpenWsc` answer the two conditions that `imgcam` sets for a ready camera.
    // Either can change without the other, so one of them alone does not show that a camera can be
    // offered.
    bool isReady(std::int16_t id) const;
    WscChannel* findOpenWsc(std::int16_t id) const;
    void enter_stOperational();
    void leave_stOperational();
    void enter_stIdle();
    void leave_stIdle();
    vorn::Tables tables() override;

    // Cameras (camimg.cpp).
    void spCamImg_attachackn(const cltpctxt& client);
    void spCamImg_detach(const cltpctxt& client);
    void spCamImg_abort(const cltpctxt& client);
    vorn::Mstr spCamImg_getCamlist() const;
    void spCamImg_register(const cltpctxt& client, const vorn::Buffer<icamimg::Status>& record);
    void spCamImg_unregister(const cltpctxt& client);
    void spCamImg_attach(const cltpctxt& client, const vorn::Mstr& off, const vorn::Mstr& on);
    void spCamImg_livemode_select(const cltpctxt& client, const Str& key, std::int16_t mode);
    void spCamImg_livemode_query(const cltpctxt& client, const Str& key, const vorn::Out<std::int16_t>& mode);
    // Answers when the grab has started, not when it has ended. In the driver test `cbBusy` has
    // already arrived when the 0 is returned; the end follows as `cbGrabEnd`, with `Busy` and
    // `Failed` in the client's registered record. A key without a camera, such as "cam1" there,
    // gets -1.
    void spCamImg_grab(const cltpctxt& client, const Str& key, const vorn::Buffer<vorn::image>& target);
    void spCamImg_grab_cancel(const cltpctxt& client, const Str& key);
    void grabstate();
    bool fetchGrab(imgcam& camera);
    void abort_grab(const cltpctxt& client);
    void endGrab(imgcam& camera);
    void do_cbBusy(camimgclt& client, const imgcam& camera);
    void do_cbGrabEnd(camimgclt& client, const imgcam& camera);
    // Takes no client, unlike the two methods above; the clients attached to a camera are linked
    // in `imgcam::clients`.
    void tellFollowers(const imgcam& camera);
    /// `evFlashState`, which waits for the idle state if the driver is elsewhere.
    void flashStateDue();

    // Monitors (icu.cpp).
    void spIcu_attachackn(const cltpctxt& client);
    void spIcu_detach(const cltpctxt& client);
    void spIcu_abort(const cltpctxt& client);
    vorn::Mstr spIcu_getCamlist() const;
    vorn::Mstr spIcu_getMonlist() const;
    void spIcu_query_monsize(const cltpctxt& client, const Str& key, const vorn::Out<vorn::Lpnt>& size);
    void spIcu_register(const cltpctxt& client, const vorn::Buffer<iicu::ViewState>& record);
    void spIcu_unregister(const cltpctxt& client);
    void spIcu_attach(const cltpctxt& client, const vorn::Mstr& off, const vorn::Mstr& on);
    // `views` describes the layout and `images` carries the pictures it refers to by `SrcKey`. A
    // view whose source is neither supplied nor known makes the call answer -1: the driver test is
    // refused with an empty `images` and gets 0 once the row for "pic" is added.
    void spIcu_set(const cltpctxt& client, const Str& key, const vorn::Mrcrd& views, const vorn::Mrcrd& images);
    void spIcu_query(const cltpctxt& client, const Str& key, const vorn::Out<vorn::Mrcrd>& views,
                     const vorn::Out<vorn::Mrcrd>& images);
    void spIcu_view_assign_live(const cltpctxt& client, const Str& key, const Str& view, const Str& camera);
    void spIcu_view_assign_img(const cltpctxt& client, const Str& key, const Str& view, const Str& source,
                               const vorn::image& picture);
    void spIcu_view_adjust(const cltpctxt& client, const Str& key, const Str& view, const vorn::Lrect& sourceStep,
                           const vorn::Lrect& destinationStep);
    // The shrink factors divide the size, so they start at 1: with 1 and 1 a monitor of 641 x 480
    // comes back at full size, while an `xShrink` of 0 gets -1. An unknown monitor key gets -1 as
    // well.
    void spIcu_read(const cltpctxt& client, const Str& key, const vorn::Out<vorn::image>& picture, std::int16_t xShrink,
                    std::int16_t yShrink);
    void viewrect();
    // Only raises the event. What a read state means for the running read-back is left to the
    // guards and actions of the state machine, so nothing is answered from here.
    void readstate() { fsm_event(evIcuRsp); }
    int imgmon_set(imgmon& monitor, const vorn::Mrcrd& views, const vorn::Mrcrd& images);
    int imgmon_query(imgmon& monitor, vorn::Mrcrd& views, vorn::Mrcrd* images);
    int imgmon_view_assign_live(imgmon& monitor, const Str& view, const Str& camera);
    int imgmon_view_assign_img(imgmon& monitor, const Str& view, const Str& source, const vorn::image& picture);
    int imgmon_view_adjust(imgmon& monitor, const Str& view, const vorn::Lrect& sourceStep,
                           const vorn::Lrect& destinationStep);
    imgpict* create_pict(const Str& source);
    void check_pict_objct();
    void imgmon_do_cbViewsrc(imgmon& monitor);
    void do_cbViewsrc(icuclt& client, const imgmon& monitor);
    void do_cbViewrect(icuclt& client, const imgmon& monitor);
    void do_cbViewadj(icuclt& client, const imgmon& monitor);
    // Not const, like `guard_getImageHdrError` and `guard_ImageReadError`, so evaluating it may
    // change the driver. The order in which the state table asks the guards therefore matters, and
    // none of these three should be asked twice for good measure.
    bool guard_getReadStateError();
    bool guard_ContextNull() const;
    bool guard_ReadWorking() const;
    bool guard_ReadError() const;
    bool guard_getImageHdrError();
    bool guard_ImageReadError();
    void action_ReadRspFalse();
    void action_ReadRspOk();
    void answerRead(int status);

    // Camera controllers and the flash (wscctrl.cpp).
    void mcpWscCtrl_cbOpen(WscChannel& channel);
    void mcpWscCtrl_cbClose(WscChannel& channel);
    void mcpWscCtrl_cbRespond(WscChannel& channel, std::int16_t status);
    void mcpWscCtrl_cbTriggerCnt(WscChannel& channel, std::uint32_t count);
    WscChannel* channelOf(const imgcam& camera) const;
    void action_FlashState();
    void enter_stFlashStateDecr();
    // Also true when no controller was ever put on the list, so an empty list counts as finished
    // and not as an error.
    bool guard_wsclist_empty() const { return pendingFlash.empty(); }
    void withdrawFlash();
};

} // namespace imgdrv
