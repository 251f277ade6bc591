// The driver's connection to the image server: opening and closing it, the configuration, the alive watchdog, the
// camera and monitor lists, and the colour tables, rotation, test picture and mirror settings.
#include "plugins/imgdrv_plugin/imgdrv.hpp"

#include "platform/vorn/values/calendar.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/imgdrv_plugin/classes.hpp"

#include <cstdio>

namespace imgdrv {

namespace {

void print(const std::string& line) {
    std::fputs(line.c_str(), stdout);
}

} // namespace

imgdrv::imgdrv() : server(zurovoclt::application, [this](std::int16_t pulse) { notify(pulse); }) {
    diagn(".construct\n");
}

imgdrv::~imgdrv() {
    diagn(".destruct\n");
    server.close();
}

void imgdrv::notify(std::int16_t pulse) {
    switch (zurovo::AppPulse(pulse)) {
    case zurovo::AppPulse::alive: return alive();
    case zurovo::AppPulse::camlist: return camlist();
    case zurovo::AppPulse::grabstate: return grabstate();
    case zurovo::AppPulse::healthstate: return healthstate();
    case zurovo::AppPulse::monlist: return monlist();
    case zurovo::AppPulse::viewrect: return viewrect();
    case zurovo::AppPulse::readstate: return readstate();
    case zurovo::AppPulse::cfgready: return cfgready();
    }
}

void imgdrv::reportRscChange() {
    rscChangeSeen = true;
    rsc_change();
}

void imgdrv::attr_postupd() {
    diagn(".attr_postupd\n");
    if (DevDrv.changed() || CamKey.changed() || MonKey.changed() || SvrCfg.changed())
        reportRscChange();
    if (configuring || !server.isopen())
        return;
    if (LUT.changed())
        mon_lut();
    if (DsplDir.changed())
        mon_rotation();
    if (TestPic.changed())
        testpicture();
    if (MRT.changed())
        setMrt();
}

void imgdrv::OpenRsc() {
    diagn(".OpenRsc\n");
    opened = false;
    aliveLost = false;
    if (DevDrv->empty()) {
        aliveTimer.disarm();
        return;
    }
    lastOpen = std::int16_t(server.open(*DevDrv));
    if (lastOpen != 0)
        diagn(".OpenRsc  -> %d\n", lastOpen);
    opened = lastOpen == 0;
    // A server that is not there yet is asked again when the watchdog runs out.
    if (lastOpen < 0)
        aliveTimer.arm(aliveLimit);
}

bool imgdrv::OpenCheck() const {
    diagn(".OpenCheck  %d\n", opened);
    return opened;
}

bool imgdrv::NotReady() const {
    diagn(".imgdrv_NotReady  %d\n", lastOpen);
    return lastOpen == 1;
}

void imgdrv::OpenZurOvo() {
    diagn(".OpenZurOvo\n");
    openTimer.arm(openRetry);
}

void imgdrv::open_timer_event() {
    diagn(".imgdrv_open_timer_event()\n");
    fsm_event(evTimer);
}

// A grab that the closed connection would have brought ends with it: the camera may grab again on the next one.
void imgdrv::CloseRsc() {
    diagn(".CloseRsc\n");
    withdrawFlash();
    server.close();
    opened = false;
    configuring = false;
    for (auto& [key, camera] : cameras)
        if (camera.grabRequester) {
            camera.grabbing = false;
            camera.failed = true;
            camera.grabRequester = {};
            camera.target = {};
        }
}

void imgdrv::SvrConfig() {
    diagn(".imgdrv_SvrConfig\n");
    rscChangeSeen = false;
    std::array<std::uint16_t, 3> version{};
    if (server.getInfo(version) < 0)
        diagn(".imgdrv_SvrConfig:  ERROR get Server Version.\n");
    else
        diagn(".imgdrv_SvrConfig:  Server Version: %d.%d.%d\n", version[0], version[1], version[2]);

    diagn(".imgdrv_svr_cfg()\n");
    server.cfg_clear();
    const auto refused = [this] {
        diagn(".imgdrv_svr_cfg()  ERROR\n");
        aliveTimer.arm(aliveLimit);
    };
    for (auto row : *SvrCfg) {
        const Str entry = row.get<Str>("CfgEntry");
        const Str value = row.get<Str>("CfgValue");
        diagn(".imgdrv_svr_cfg()  %s=%s\n", entry, value);
        if (server.svr_cfg(entry, value) < 0)
            return refused();
    }
    for (WscChannel& channel : mcpWscCtrl) {
        if (!channel.isopen())
            continue;
        const WscData& data = channel.data;
        for (const auto& [entry, value] : {std::pair{&data.entryMacAddr, &data.macAddress},
                                           {&data.entryType, &data.cameraName},
                                           {&data.entryOffs, &data.offset},
                                           {&data.entrySize, &data.size}})
            if (server.svr_cfg(*entry, *value) < 0)
                return refused();
    }
    server.cfg_set();
    configuring = true;
    aliveTimer.arm(aliveLimit);
}

void imgdrv::cfgready() {
    configuring = false;
    if (camlistPending || channelOpened) {
        channelOpened = false;
        camlist();
    }
    if (monlistPending)
        monlist();
    fsm_event(evCfgReady);
}

void imgdrv::SvrConfigDev() {
    diagn(".imgdrv_SvrConfigDev\n");
    mon_lut();
    mon_rotation();
    testpicture();
    setMrt();
}

void imgdrv::alive() {
    aliveTimer.arm(aliveLimit);
}

void imgdrv::alive_timer_event() {
    diagn(".imgdrv_alive_timer_event()\n");
    aliveLost = true;
    reportRscChange();
    aliveTimer.arm(aliveLimit);
}

bool imgdrv::isReady(std::int16_t id) const {
    return std::ranges::find(readyIds, id) != readyIds.end();
}

imgdrv::WscChannel* imgdrv::findOpenWsc(std::int16_t id) const {
    for (WscChannel& channel : mcpWscCtrl)
        if (channel.isopen() && channel.data.cameraId == id)
            return &channel;
    return nullptr;
}

void imgdrv::camlist() {
    if (configuring) {
        diagn(".imgdrv_camlist - delayed\n");
        camlistPending = true;
        return;
    }
    diagn(".imgdrv_camlist - direct\n");
    camlistPending = false;
    camKeys.clear();

    std::uint16_t camSize = 0, rdySize = 0;
    std::array<std::uint16_t, 3> version{};
    const char* failure = server.getCamlistSize(camSize) < 0         ? "imgdrv_getLists() - FAILURE 1"
                          : server.getCamlist(camSize, camIds) < 0   ? "imgdrv_getLists() - FAILURE 2"
                          : server.getRdylistSize(rdySize) < 0       ? "imgdrv_getLists() - FAILURE 3"
                          : server.getRdylist(rdySize, readyIds) < 0 ? "imgdrv_getLists() - FAILURE 4"
                          : server.getInfo(version) < 0              ? "imgdrv_processCamlist() - FAILURE 5"
                                                                     : nullptr;
    if (failure) {
        print(Str(failure) + "\n");
        cameras.clear();
        camIds.clear();
        readyIds.clear();
    } else {
        diagn(".imgdrv_getLists():  camlistsize=%u rdylistsize=%u, actcamsize=%u actrdysize=%u\n", camSize, rdySize,
              camIds.size(), readyIds.size());
        if (camSize != camIds.size() || rdySize != readyIds.size())
            diagn(".imgdrv_getLists() SIZE CHANGED!!!!\n");
        for (auto row : *CamKey) {
            const auto id = row.get<std::int16_t>("CamId");
            const Str key = row.get<Str>("Key");
            diagn(".imgdrv_processCamlist()  CamId=%d  Key=%s\n", id, key);
            WscChannel* channel = nullptr;
            if (isReady(id)) {
                diagn(".imgdrv_findOpenWsc()\n");
                channel = findOpenWsc(id);
            }
            if (channel) {
                imgcam& camera = cameras.findOrCreate(key);
                camera.id = id;
                camera.key = key;
                diagn(".imgdrv_processCamlist() created: CamId=%d  cnt=%lu\n", id, channel->data.triggerCount);
                server.cam_trgcnt(std::uint16_t(id), channel->data.triggerCount);
                continue;
            }
            const bool exists = cameras.contains(key);
            diagn(".imgdrv_processCamlist() removing=%s exists=%d\n", key, exists);
            cameras.destroy(key);
        }
        for (const auto& [key, camera] : cameras) {
            camKeys.push_back(key);
            diagn(".imgdrv_processCamlist() Key=%s\n", key);
        }
    }

    diagn(".imgdrv_cam_lut()\n");
    for (WscChannel& channel : mcpWscCtrl)
        if (channel.isopen() && isReady(channel.data.cameraId) &&
            server.cam_lut(std::uint16_t(channel.data.cameraId), channel.data.lut) < 0)
            break;
    setMrt();
    spCamImg.cbCamlist();
    spIcu.cbCamlist();
    if (camIds.size() > readyIds.size())
        server.cfg_set();
}

void imgdrv::monlist() {
    if (configuring) {
        monlistPending = true;
        return;
    }
    monlistPending = false;
    setIcuMon();
    spIcu.cbMonlist();
}

int imgdrv::setIcuMon() {
    monitors.clear();
    monKeys.clear();
    if (server.icu_getMonlist(monIds) < 0)
        return -1;
    diagn(".imgdrv_getMonlist():  Mon Size=%u\n", monIds.size());
    for (auto row : *MonKey) {
        const auto id = row.get<std::int16_t>("MonId");
        const Str key = row.get<Str>("Key");
        diagn(".imgdrv_getMonlist()  MonId=%d  Key=%s\n", id, key);
        if (std::ranges::find(monIds, std::uint16_t(id)) == monIds.end())
            continue;
        imgmon* monitor = monitors.create(key);
        if (!monitor)
            return -1;
        monitor->id = std::uint16_t(id);
        monitor->key = key;
    }
    for (const auto& [key, monitor] : monitors) {
        monKeys.push_back(key);
        diagn(".imgdrv_getMonlist()  mstr Key=%s\n", key);
    }
    return 0;
}

void imgdrv::healthstate() {
    print("===================== imgdrv_healthstate===================== \n");
    for (std::uint16_t camera : {0, 1}) {
        zurovo::zurovo_cam_health health{};
        if (server.cam_get_health(camera, health) < 0)
            continue;
        const auto time = [](std::int32_t seconds) {
            const vorn::LocalTime local = vorn::localTimeOf(seconds);
            return fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02}", local.date.day, local.date.month, local.date.year,
                               local.time.hour, local.time.minute, local.time.second);
        };
        print(fmt::format("cam{} HealthState={}\n", camera, health.state));
        print(fmt::format("cam{} OkCnt={} ErrCnt={} TimeoutCnt={}\n", camera, health.count[0], health.count[2],
                          health.count[1]));
        print(fmt::format("cam{} OkLast      - {}\n", camera, time(health.time[0])));
        print(fmt::format("cam{} ErrLast     - {}\n", camera, time(health.time[2])));
        print(fmt::format("cam{} TimeoutLast - {}\n", camera, time(health.time[1])));
        print("\n");
    }
    print("============================================================= \n");
}

// Without rows the tables are the identity: all-zero tables would turn every monitor black.
int imgdrv::mon_lut() {
    diagn(".imgdrv_mon_lut()\n");
    zurovo::zurovo_lut tables{};
    if (LUT->empty()) {
        diagn(".imgdrv_mon_lut()  LUT empty\n");
        for (int table = 0; table < 3; ++table)
            for (int entry = 0; entry < 256; ++entry)
                tables.table[table][entry] = std::uint8_t(entry);
        return server.mon_lut(tables);
    }
    bool missing = LUT->size() < 256;
    std::size_t position = 0;
    for (auto row : *LUT) {
        const auto index = std::uint16_t(row.get<std::int16_t>("Idx"));
        const std::int16_t colour[] = {row.get<std::int16_t>("Red"), row.get<std::int16_t>("Green"),
                                       row.get<std::int16_t>("Blue")};
        if (index > 255 || std::ranges::any_of(colour, [](std::int16_t value) { return value < 0 || value > 255; })) {
            diagn(".imgdrv_mon_lut()  LUT Configuration ERROR\n");
            return -1;
        }
        for (int table = 0; table < 3; ++table)
            tables.table[table][index] = std::uint8_t(colour[table]);
        missing |= index != position++;
    }
    if (missing)
        diagn(".imgdrv_mon_lut()  WARNING: Missing LUT entries.\n");
    return server.mon_lut(tables);
}

void imgdrv::mon_rotation() {
    diagn(".imgdrv_mon_rotation()\n");
    server.mon_rotation(*DsplDir == -1 ? 180 : 0);
}

void imgdrv::testpicture() {
    for (std::int16_t id : readyIds)
        server.testpicture(std::uint16_t(id), std::uint16_t(*TestPic));
}

int imgdrv::setMrt() {
    diagn(".imgdrv_setMrt()\n");
    int result = 0;
    for (auto row : *MRT) {
        const auto id = row.get<std::int16_t>("CamId");
        if (!isReady(id))
            continue;
        const auto rotate = std::uint16_t(row.get<std::int16_t>("Rotate"));
        const Str mirror = row.get<Str>("Mirror");
        const std::uint16_t mirrored = mirror == "off" ? 0 : mirror == "vert" ? 1 : mirror == "horz" ? 2 : 0xFFFF;
        if (mirrored == 0xFFFF) {
            result = -1;
            continue;
        }
        diagn(".imgdrv_setMrt()  cam=%u  mirror=%u  rotate=%u\n", id, mirrored, rotate);
        if (server.cam_setMrt(std::uint16_t(id), mirrored, rotate) < 0)
            result = -1;
    }
    return result;
}

// The lists may have changed while the ports were closed, as after a new connection: clients hear of them anew.
void imgdrv::enter_stOperational() {
    diagn(".enter_stOperational()\n");
    svrp_open();
    spCamImg.cbCamlist();
    spIcu.cbCamlist();
    spIcu.cbMonlist();
}

// Closing the ports ends the requests of the clients, the running read-back's too: the next read may begin.
void imgdrv::leave_stOperational() {
    diagn(".leave_stOperational()\n");
    svrp_close();
    withdrawFlash();
    readRequester = {};
    readTarget = {};
}

void imgdrv::enter_stIdle() {
    diagn(".enter_stIdle()\n");
    run();
    if (flashWanted)
        fsm_event(evFlashState);
}

void imgdrv::leave_stIdle() {
    diagn(".leave_stIdle()\n");
    halt();
}

vorn::Tables imgdrv::tables() {
    using namespace vorn::rows;
    using T = imgdrv;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stStart},
        {stRscCntFail},
        {stRscCntOk,       top,           initial(stInitRsc)},
        {stInitRsc,        stRscCntOk,    leaf,                 &T::OpenRsc},
        {stFailure,        stRscCntOk},
        {stOpenZurOvo,     stRscCntOk,    leaf,                 &T::OpenZurOvo},
        {stReady,          stRscCntOk,    initial(stSvrConfig), nullptr,                 &T::CloseRsc},
        {stSvrConfig,      stReady,       leaf,                 &T::SvrConfig},
        {stOperational,    stReady,       initial(stIdle),      &T::enter_stOperational, &T::leave_stOperational},
        {stIdle,           stOperational, leaf,                 &T::enter_stIdle,        &T::leave_stIdle},
        {stFlashState,     stOperational},
        {stFlashStateDecr, stOperational, leaf,                 &T::enter_stFlashStateDecr},
        {stIcuRead,        stOperational},
    };
    static constexpr Transition<T, State> transitions[] = {
        {stStart,          evTrans,     stRscCntOk,       when(&T::rsc_check)},
        {stStart,          evTrans,     stRscCntFail},
        {stRscCntFail,     evRscReady,  stRscCntOk},
        {stRscCntOk,       evRscFault,  stRscCntFail},
        {stInitRsc,        evTrans,     stReady,          when(&T::OpenCheck)},
        {stInitRsc,        evTrans,     stOpenZurOvo,     when(&T::NotReady)},
        {stInitRsc,        evTrans,     stFailure},
        {stFailure,        evRscChange, stInitRsc},
        {stOpenZurOvo,     evTimer,     stInitRsc},
        {stReady,          evRspFail,   stFailure},
        // A lost server, or a change while configuring, needs a connection anew.
        {stReady,          evRscChange, stInitRsc},
        {stSvrConfig,      evCfgReady,  stSvrConfig,      when(&T::guardRscChange)},
        {stSvrConfig,      evCfgReady,  stOperational,    then(&T::SvrConfigDev)},
        {stOperational,    evRscChange, stInitRsc,        when(&T::guardAliveLost)},
        {stOperational,    evRscChange, stSvrConfig},
        {stIdle,           evIcuRead,   stIcuRead},
        {stIdle,           evFlashState, stFlashState,    then(&T::action_FlashState)},
        {stFlashState,     evTrans,     stIdle,           when(&T::guard_wsclist_empty)},
        {stFlashState,     evRspOk,     stFlashStateDecr},
        {stFlashState,     evClose,     stIdle,           when(&T::guard_wsclist_empty)},
        {stFlashStateDecr, evTrans,     stIdle,           when(&T::guard_wsclist_empty)},
        {stFlashStateDecr, evTrans,     stFlashState},
        {stIcuRead,        evIcuRsp,    stIdle,           when(&T::guard_getReadStateError), then(&T::action_ReadRspFalse)},
        {stIcuRead,        evIcuRsp,    stIdle,           when(&T::guard_ContextNull)},
        {stIcuRead,        evIcuRsp,    stIcuRead,        when(&T::guard_ReadWorking)},
        {stIcuRead,        evIcuRsp,    stIdle,           when(&T::guard_ReadError),         then(&T::action_ReadRspFalse)},
        {stIcuRead,        evIcuRsp,    stIdle,           when(&T::guard_getImageHdrError),  then(&T::action_ReadRspFalse)},
        {stIcuRead,        evIcuRsp,    stIdle,           when(&T::guard_ImageReadError),    then(&T::action_ReadRspFalse)},
        {stIcuRead,        evIcuRsp,    stIdle,                                              then(&T::action_ReadRspOk)},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace imgdrv

const vorn::ApplClass class_imgdrv = vorn::applclass<imgdrv::imgdrv>("imgdrv");
