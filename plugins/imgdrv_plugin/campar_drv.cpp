// The cameras' parameters as `icamparam` serves them, through the image server's camera-parameter client. A change
// is answered when the server reports the camera's result; a command at once, its outcome by callback.
#include "ifaces/vistral_ifc/icamparam.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/imgdrv_plugin/classes.hpp"
#include "plugins/imgdrv_plugin/zurovo_client.hpp"

#include <cstdio>
#include <cstdlib>

namespace imgdrv {

namespace {

using vorn::cltpctxt;

enum class ParamType { none = 0, floating = 1, integer = 2, enumeration = 3, command = 4 };

/// What the value text of a change means: a decimal number, or an integer whose prefix gives its base, each read as
/// far as it goes, 0 when there is none.
double numberOf(const Str& text) {
    return std::strtod(text.c_str(), nullptr);
}

std::int32_t integerOf(const Str& text) {
    return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 0));
}

class campar_drv : public vorn::applobjct {
    enum State {
        stStart,
        stRscCntFail,
        stRscCntOk,
        stInitRsc,
        stFailure,
        stReady,
        stOperational,
        stIdle,
        stWaitCommandReady,
        stWaitParamReady
    };
    enum Event { evParamRspOk, evParamRspFail, evRspFail, evWaitParam, evWaitCommand };

    static constexpr std::chrono::milliseconds aliveLimit{30000};

    Port<icamparam::Server> spParamCtrl{this,
                                        "spParamCtrl",
                                        {.detach = on(&campar_drv::spParamCtrl_detach),
                                         .abort = on(&campar_drv::spParamCtrl_abort),
                                         .getCamlist = on(&campar_drv::spParamCtrl_getCamlist),
                                         .getParamlist = on(&campar_drv::spParamCtrl_getParamlist),
                                         .execCommand = on(&campar_drv::spParamCtrl_execCommand),
                                         .updateParam = on(&campar_drv::spParamCtrl_updateParam),
                                         .queryParam = on(&campar_drv::spParamCtrl_queryParam),
                                         .querySupport = on(&campar_drv::spParamCtrl_querySupport)}};
    Attr<vorn::Mstrpair> ParamDef{this, "ParamDef"};
    Attr<Str> DevDrv{this, "DevDrv"};
    Attr<vorn::Mrcrd> CamKey{this, "CamKey", {.columns = vorn::Rcrddscr("CamId:int16,Key:string")}};

    vorn::Mstr camKeys;
    std::vector<std::int16_t> readyIds;
    cltpctxt pending;
    std::int16_t pendingCamera = -1;
    bool opened = false;
    std::int16_t lastOpen = -1;
    zurovoclt server{zurovoclt::parameters, [this](std::int16_t pulse) { rcvhnd(pulse); }};
    vorn::Timer aliveTimer{on(&campar_drv::alive_timer_event)};
    icamparam::CamparamInfo change; ///< the pending change: camera, parameter and value

public:
    campar_drv() { diagn(".construct\n"); }
    ~campar_drv() override {
        diagn(".destruct\n");
        std::puts("campar_svr_destroy()");
        std::puts("campar_svr_close()");
        server.close();
    }

private:
    void rcvhnd(std::int16_t pulse) {
        switch (zurovo::CamparamPulse(pulse)) {
        case zurovo::CamparamPulse::alive: return aliveTimer.arm(aliveLimit);
        case zurovo::CamparamPulse::camlist: std::puts("campar_svr_msghnd(): campar_svrCbCamlist"); return camlist();
        case zurovo::CamparamPulse::paramrsp: std::puts("campar_svr_msghnd(): campar_svrCbParamrsp"); return paramrsp();
        }
        std::puts("campar_svr_msghnd(): Pulscode undefined");
    }

    void alive_timer_event() {
        diagn(".campar_drv_alive_timer_event()\n");
        rsc_change();
        aliveTimer.arm(aliveLimit);
    }

    void attr_postupd() override {
        diagn(".attr_postupd\n");
        if (DevDrv.changed() || CamKey.changed())
            rsc_change();
    }

    ParamType calc_partype(const Str& name) const {
        const auto found = std::ranges::find(*ParamDef, name, &vorn::Strpair::first);
        if (found == ParamDef->end()) {
            diagn(".campar_drv_calc_partype() FAILUE param %s not supported\n", name);
            return ParamType::none;
        }
        const Str& type = found->second;
        if (type == "IFloat")
            return ParamType::floating;
        if (type == "IInteger")
            return ParamType::integer;
        if (type == "IEnumeration")
            return ParamType::enumeration;
        if (type == "ICommand")
            return ParamType::command;
        diagn(".campar_drv_calc_partype() FAILUE type %s not supported\n", type);
        return ParamType::none;
    }

    std::int16_t cameraOf(const Str& key) const {
        for (auto row : *CamKey)
            if (row.get<Str>("Key") == key)
                return row.get<std::int16_t>("CamId");
        return -1;
    }

    int set_data(const Str& name, std::int16_t camera, ParamType type, const Str& value) {
        const auto id = std::uint16_t(camera);
        switch (type) {
        case ParamType::floating: return server.cam_setDouble(id, name, numberOf(value));
        case ParamType::integer: return server.cam_setInt32(id, name, integerOf(value));
        case ParamType::enumeration: return server.cam_setEnum(id, name, value);
        case ParamType::command:
            diagn(".campar_drv_exec_command name=%s camid=%d\n", name, camera);
            return server.cam_execCommand(id, name);
        case ParamType::none: break;
        }
        return -1;
    }

    int fetch_data(const Str& name, std::int16_t camera, ParamType type, bool& supported, Str* range, Str& value) {
        const auto id = std::uint16_t(camera);
        switch (type) {
        case ParamType::integer: {
            zurovo::Int32ValueReply reply{};
            if (server.cam_getInt32(id, name, reply) < 0)
                return -1;
            const auto support = zurovo::fieldAt<std::uint32_t>(reply, offsetof(zurovo::Int32ValueReply, support));
            const auto number = zurovo::fieldAt<std::int32_t>(reply, offsetof(zurovo::Int32ValueReply, value));
            const auto minimum = zurovo::fieldAt<std::int32_t>(reply, offsetof(zurovo::Int32ValueReply, minimum));
            const auto maximum = zurovo::fieldAt<std::int32_t>(reply, offsetof(zurovo::Int32ValueReply, maximum));
            supported = support == 1;
            if (supported) {
                value = std::to_string(number);
                if (range)
                    *range = vorn::toText(vorn::Lpair{minimum, maximum});
            }
            diagn(".campar_drv_fetch_int: param=%s v=%ld vmin=%ld vmax=%ld supp=%d\n", name, number, minimum, maximum,
                  support);
            return 0;
        }
        case ParamType::floating: {
            zurovo::DoubleValueReply reply{};
            if (server.cam_getDouble(id, name, reply) < 0)
                return -1;
            const auto support = zurovo::fieldAt<std::uint32_t>(reply, offsetof(zurovo::DoubleValueReply, support));
            const auto number = zurovo::fieldAt<double>(reply, offsetof(zurovo::DoubleValueReply, value));
            const auto minimum = zurovo::fieldAt<double>(reply, offsetof(zurovo::DoubleValueReply, minimum));
            const auto maximum = zurovo::fieldAt<double>(reply, offsetof(zurovo::DoubleValueReply, maximum));
            supported = support == 1;
            if (supported) {
                value = vorn::toText(number);
                if (range)
                    *range = vorn::toText(vorn::Dpair{minimum, maximum});
            }
            diagn(".campar_drv_fetch_double: param=%s v=%f vmin=%f vmax=%f supp=%d\n", name, number, minimum, maximum,
                  support);
            return 0;
        }
        case ParamType::enumeration: {
            Str text, options;
            std::uint32_t support = 0;
            const int result = server.cam_getEnum(id, name, text, options, support);
            supported = support == 1;
            if (result < 0)
                return -1;
            if (supported) {
                value = text;
                if (range)
                    *range = options;
            }
            diagn(".campar_drv_fetch_enum: param=%s v=%s rng=%s supp=%d\n", name, text, options, support);
            return 0;
        }
        case ParamType::command:
        case ParamType::none: break;
        }
        return -1;
    }

    void forget(const cltpctxt& client) {
        if (pending == client)
            pending = {};
    }

    void spParamCtrl_detach(const cltpctxt& client) {
        diagn(".spParamCtrl_detach\n");
        forget(client);
    }

    void spParamCtrl_abort(const cltpctxt& client) {
        diagn(".spParamCtrl_abort\n");
        forget(client);
    }

    vorn::Mstr spParamCtrl_getCamlist() const {
        diagn(".spParamCtrl_getCamlist\n");
        return camKeys;
    }

    vorn::Mstrpair spParamCtrl_getParamlist() const {
        diagn(".spParamCtrl_getParamlist\n");
        return *ParamDef;
    }

    /// One change or command at a time; the camera and the name's type must be known, and the server take it.
    bool start(const Str& key, const Str& name, const Str& value) {
        const std::int16_t camera = cameraOf(key);
        if (pendingCamera != -1 || camera == -1)
            return false;
        const ParamType type = calc_partype(name);
        if (type == ParamType::none || set_data(name, camera, type, value) < 0)
            return false;
        pendingCamera = camera;
        return true;
    }

    void spParamCtrl_execCommand(const cltpctxt& client, const Str& key, const Str& command) {
        diagn(".spParamCtrl_execCommand cam=%s command=%s\n", key, command);
        if (!start(key, command, ""))
            return client.respond(-1);
        pending = client;
        client.respond(0);
        fsm_event(evWaitCommand);
    }

    void spParamCtrl_updateParam(const cltpctxt& client, const Str& key, const vorn::Strpair& parameter) {
        diagn(".spParamCtrl_updateParam cam=%s param=%s val=%s\n", key, parameter.first, parameter.second);
        if (!start(key, parameter.first, parameter.second))
            return client.respond(-1);
        pending = client;
        change = {key, parameter};
        fsm_event(evWaitParam);
    }

    void spParamCtrl_queryParam(const cltpctxt& client, const Str& key, const Str& name, const vorn::Out<Str>& value) {
        diagn(".spParamCtrl_queryParam cam=%s name=%s\n", key, name);
        const std::int16_t camera = cameraOf(key);
        const ParamType type = camera == -1 ? ParamType::none : calc_partype(name);
        bool supported = false;
        Str text;
        if (type == ParamType::none || fetch_data(name, camera, type, supported, nullptr, text) < 0 || !supported)
            return client.respond(-1);
        *value = text;
        client.respond(0);
    }

    void spParamCtrl_querySupport(const cltpctxt& client, const Str& key, const Str& name,
                                  const vorn::Out<bool>& supported, const vorn::Out<Str>& range,
                                  const vorn::Out<Str>& value) {
        diagn(".spParamCtrl_querySupport cam=%s name=%s\n", key, name);
        const std::int16_t camera = cameraOf(key);
        const ParamType type = camera == -1 ? ParamType::none : calc_partype(name);
        bool support = false;
        Str rangeText = range.peek(), valueText = value.peek();
        const int result =
            type == ParamType::none ? -1 : fetch_data(name, camera, type, support, &rangeText, valueText);
        *supported = support;
        *range = rangeText;
        *value = valueText;
        client.respond(result);
    }

    void camlist() {
        std::uint16_t size = 0;
        std::puts("campar_svr_getRdylistSize()");
        if (server.getRdylistSize(size) < 0)
            return;
        std::puts("campar_svr_getRdylist()");
        if (server.getRdylist(size, readyIds) < 0)
            return;
        diagn(".campar_drv_camlist() actsize=%d size=%d\n", readyIds.size(), size);
        if (readyIds.size() != size)
            diagn(".campar_drv_camlist() SIZE CHANGED!!!!\n");
        vorn::Mstr keys;
        bool pendingReady = false;
        for (std::int16_t id : readyIds) {
            diagn(".campar_drv_camlist() camid=%d\n", id);
            Str key;
            for (auto row : *CamKey)
                if (row.get<std::int16_t>("CamId") == id) {
                    key = row.get<Str>("Key");
                    break;
                }
            diagn(".campar_drv_camlist() name=%s\n", key);
            keys.push_back(key);
            pendingReady |= pendingCamera != -1 && id == pendingCamera;
        }
        if (!pendingReady)
            fsm_event(evParamRspFail);
        if (keys != camKeys) {
            camKeys = std::move(keys);
            spParamCtrl.cbCamlist();
        }
    }

    void paramrsp() {
        std::int16_t camera = -1, result = 0;
        if (server.cam_getParamState(camera, result) < 0)
            return;
        diagn(".campar_drv_paramrsp() cam=%d state=%d\n", camera, result);
        if (camera != pendingCamera) {
            std::printf("campar_drv_paramrsp FAILURE camid=%d actcamid=%d\n", camera, pendingCamera);
            return;
        }
        pendingCamera = -1;
        if (result != 1)
            return fsm_event(evParamRspFail);
        spParamCtrl.cbParam(change);
        fsm_event(evParamRspOk);
    }

    void OpenRsc() {
        diagn(".OpenRsc\n");
        opened = false;
        if (DevDrv->empty())
            return;
        std::printf("campar_svr_open():  name=%s\n", DevDrv->c_str());
        lastOpen = std::int16_t(server.open(*DevDrv));
        if (lastOpen != 0) {
            diagn(".OpenRsc  -> %d\n", lastOpen);
            // The watchdog asks again for a server that is not there yet.
            aliveTimer.arm(aliveLimit);
            return;
        }
        camlist();
        opened = true;
        aliveTimer.arm(aliveLimit);
    }

    bool OpenCheck() const {
        diagn(".OpenCheck  %d\n", opened);
        return opened;
    }

    // The camera's result of a pending change cannot come over a closed connection: the next change may begin.
    void CloseRsc() {
        diagn(".CloseRsc\n");
        if (server.isopen())
            std::puts("campar_svr_close()");
        server.close();
        opened = false;
        pending = {};
        pendingCamera = -1;
    }

    void answer(int status) {
        const cltpctxt client = std::exchange(pending, {});
        pendingCamera = -1;
        client.respond(status);
    }

    void param_ok() { answer(0); }
    void param_fail() { answer(-1); }

    void command_ok() {
        const cltpctxt client = std::exchange(pending, {});
        pendingCamera = -1;
        if (client)
            spParamCtrl.cbCommandDone(client);
    }

    void command_fail() {
        const cltpctxt client = std::exchange(pending, {});
        pendingCamera = -1;
        if (client)
            spParamCtrl.cbCommandFault(client);
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = campar_drv;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.names = {.start = stStart, .fault = stRscCntFail, .ready = stRscCntOk}, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,          stRscCntOk,    leaf,                   &T::OpenRsc},
            {stFailure,          stRscCntOk},
            {stReady,            stRscCntOk,    initial(stOperational), none,                    &T::CloseRsc},
            {stOperational,      stReady,       initial(stIdle),        openServers,             closeServers},
            {stIdle,             stOperational, leaf,                   runIdle,                 haltIdle},
            {stWaitCommandReady, stOperational},
            {stWaitParamReady,   stOperational},
        }));
        static constexpr auto transitions = join(resourceRows<T, State>({.start = stStart, .fault = stRscCntFail, .ready = stRscCntOk}), rowsOf<R>({
            {stInitRsc,          evTrans,        stReady,      when(&T::OpenCheck)},
            {stInitRsc,          evTrans,        stFailure},
            {stFailure,          evRscChange,    stInitRsc},
            {stReady,            evRspFail,      stFailure},
            {stOperational,      evRscChange,    stInitRsc},
            {stIdle,             evWaitParam,    stWaitParamReady},
            {stIdle,             evWaitCommand,  stWaitCommandReady},
            {stWaitCommandReady, evParamRspOk,   stIdle,       then(&T::command_ok)},
            {stWaitCommandReady, evParamRspFail, stIdle,       then(&T::command_fail)},
            {stWaitParamReady,   evParamRspOk,   stIdle,       then(&T::param_ok)},
            {stWaitParamReady,   evParamRspFail, stIdle,       then(&T::param_fail)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

} // namespace imgdrv

const vorn::ApplClass class_campar_drv = vorn::applclass<imgdrv::campar_drv>("campar_drv");
