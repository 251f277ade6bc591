#include "ifaces/vistral_ifc/ipreset.hpp"
#include "platform/vorn/interfaces/ianaout.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/presets/device_lists.hpp"
#include "plugins/vistral_plugin/presets/preset_port.hpp"
#include "plugins/vistral_plugin/presets/preset_words.hpp"

namespace {

using namespace vistral::preset_words;

/// What the preset keeps of one output.
struct anaprstchn {
    std::size_t row = 0;
    ListState state = ListState::none;
    double minimum = 0, maximum = 1; ///< every output is told to range over 0 to 1
};

/// Sets a group of analogue outputs, such as a camera's flashes, to a preset. An output takes its value at once, so
/// the start is answered when all have acknowledged, and Done follows at once.
class anaprst : public vistral::PresetPort<anaprst> {
    friend vistral::PresetPort<anaprst>;

    enum State { stIni, stRscFault, stRscReady, stRdylstBuild, stFailure, stOperational, stIdle, stActive };
    enum Event { evCfgChange, evPrstStart, evAnaRsp, evRdylist };

    using Outputs = MultiPort<ianaout::Client, anaprstchn>;
    using Output = Outputs::Channel;

    Outputs Device{this, "Device", plain, [this](Output& output) {
                       return ianaout::Client::Handlers{.cbOpen = on(&anaprst::Device_cbOpen, output),
                                                        .cbClose = on(&anaprst::Device_cbClose, output),
                                                        .cbRespond = on(&anaprst::Device_cbRespond, output)};
                   }};
    Port<ipreset::Server> Preset{this,
                                 "Preset",
                                 {.detach = on(&anaprst::Preset_detach),
                                  .getDevicelist = [this] { return devices; },
                                  .getReadylist = [this] { return ready; },
                                  .getBusy = [this] { return busy; }, // only while the busy callbacks go out
                                  .range_query = on(&anaprst::Preset_range_query),
                                  .query = on(&anaprst::Preset_query),
                                  .start = on(&anaprst::Preset_start),
                                  .cancel = on(&anaprst::Preset_cancel)},
                                 required};

    Mstr devices, ready;
    Mrcrd values;
    cltpctxt starter;
    bool failed = false;
    bool busy = false;

    void Device_cbOpen(Output& output) {
        diagn(".Device_cbOpen(): %s\n", output.name);
        output.data.minimum = 0;
        output.data.maximum = 1;
        fsm_event(evRdylist);
    }

    void Device_cbClose(Output& output) {
        diagn(".Device_cbClose(): %s\n", output.name);
        fsm_event(evRdylist);
        if (output.data.state == ListState::starting)
            output.data.state = ListState::none; // the fan-out counts the close as a refusal
    }

    void Device_cbRespond(Output& output, std::int16_t status) {
        diagn(".Device_cbRespond(): %s %d\n", output.name, status);
        output.data.state = ListState::none;
    }

    void Preset_detach(const cltpctxt& client) {
        if (starter == client)
            starter = {};
    }

    bool proclist_build(const Mrcrd& record) {
        return vistral::markRows(Device, record, [](const Str&, const Output*) {});
    }

    void Preset_start(const cltpctxt& client, const Mrcrd& preset) {
        diagn(".Preset_start()\n");
        if (!vistral::hasFields(preset, {Preset::Dim, Preset::Pos}) || !proclist_build(preset))
            return client.respond(-1);
        if (!preset.empty())
            values = preset;
        take_start(client, preset.empty());
    }

    void Preset_query(const cltpctxt& client, const Out<Mrcrd>& request) {
        diagn(".Preset_query()\n");
        Mrcrd result = request.peek();
        if (!vistral::hasFields(result, {Preset::Dim, Preset::Pos}) || !proclist_build(result))
            return client.respond(-1);
        for (Output* output : vistral::inState(Device, ListState::starting)) {
            output->data.state = ListState::none;
            result.set(output->data.row, Preset::Pos, output->getValue().value_or(0));
        }
        if (request.wanted())
            *request = result;
        client.respond(0);
    }

    void Preset_range_query(const cltpctxt& client, const Out<Mrcrd>& request) {
        diagn(".Preset_range_query()\n");
        Mrcrd result = request.peek();
        if (!vistral::hasFields(result, {Range::Dim, Range::Min, Range::Max}) || !proclist_build(result))
            return client.respond(-1);
        for (Output* output : vistral::inState(Device, ListState::starting)) {
            output->data.state = ListState::none;
            result.set(output->data.row, Range::Min, output->data.minimum);
            result.set(output->data.row, Range::Max, output->data.maximum);
        }
        if (request.wanted())
            *request = result;
        client.respond(0);
    }

    void Preset_cancel(const cltpctxt& client) {
        diagn(".Preset_cancel()\n");
        client.respond(0);
    }

    void start() {
        Device.askThose([](const Output& output) { return output.data.state == ListState::starting; },
                        [this](Output& output) { return output.setValue(values.get(output.data.row, Preset::Pos)); },
                        [this] {
                            failed |= Device.retval() < 0;
                            vistral::clearState(Device, ListState::starting);
                            fsm_event(evAnaRsp);
                        });
    }

    void finish() {
        const cltpctxt client = std::exchange(starter, {});
        const bool succeeded = !failed;
        failed = false;
        if (!client)
            return;
        client.respond(succeeded ? 0 : -1);
        if (!succeeded)
            return;
        // Busy for a moment, so that every client sees the preset pass.
        busy = true;
        Preset.cbBusy();
        busy = false;
        Preset.cbBusy();
        Preset.cbDone(client);
    }

    void attr_postupd() override {
        diagn(".attr_postupdate()\n");
        Mstr names = vistral::deviceNames(*Device.pairs());
        if (names == devices && !Device.pairs().changed())
            return;
        devices = std::move(names);
        fsm_event(evCfgChange);
    }

    bool check_rdylistbuild() {
        ready = vistral::openNames(Device);
        return true;
    }

    void reset() {
        starter = {};
        failed = false;
        Device.abort();
        for (Output& output : Device)
            output.data.state = ListState::none;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = anaprst;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stRdylstBuild}), rowsOf<S>({
            {stRdylstBuild, stRscReady},
            {stFailure,     stRscReady},
            {stOperational, stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,            &T::run,                 &T::halt},
            {stActive,      stOperational, leaf,            &T::start},
        }));
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRdylstBuild, evTrans,     stOperational, when(&T::check_rdylistbuild)},
            {stRdylstBuild, evTrans,     stFailure},
            {stFailure,     evCfgChange, stRdylstBuild},
            {stOperational, evRdylist,   internal,      when(&T::check_rdylistbuild), then(&T::cbrdylist)},
            {stOperational, evRdylist,   stFailure},
            {stOperational, evCfgChange, stRdylstBuild},
            {stIdle,        evPrstStart, stActive},
            {stActive,      evAnaRsp,    stIdle,        then(&T::finish)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_anaprst = vorn::applclass<anaprst>("anaprst");
