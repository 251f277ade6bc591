/*
 * Simulates a lamp that clients switch through a port and that an operator sees on the panel. A
 * switch request ends in `spLamp_setState`, which changes the shared state, `lit` and `log`, and
 * then tells the port, the picture and the list that there is something new. The panel's callbacks
 * only read that state.
 */
#include "hosts/vornhost/test/lamp_plugin/classes.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/panel/elements.hpp"

namespace {

/// A lamp that shows on the panel, with a log of how it was switched.
class lampsim : public vorn::applobjct {
    enum State { stOperational };

    Port<idigout::Server> spLamp{
        this, "spLamp", {.getState = [this] { return lit; }, .setState = on(&lampsim::spLamp_setState)}};
    vorn::Display PictureIf{this, "PictureIf", {.onGetValue = on(&lampsim::PictureIf_onGetValue)}};
    vorn::ListBrowser LogIf{
        this, "LogIf", {.onQryValue = on(&lampsim::LogIf_onQryValue), .onGetItemList = [this] { return log.keys(); }}};

    bool lit = false;
    vorn::objctreg<vorn::Str, bool> log;

    void spLamp_setState(const vorn::cltpctxt& client, bool state) {
        lit = state;
        // The keys count up from "1"; they stay unique because no entry is ever removed.
        log.create(std::to_string(log.size() + 1), state);
        // State and log are changed before the reply and the notifications, so that whoever reads
        // them in response gets the new values.
        client.respond(0);
        spLamp.cbState();
        PictureIf.update();
        LogIf.list();
    }

    vorn::image PictureIf_onGetValue() const {
        // The picture is a single grey pixel, 255 when lit and 0 when dark.
        const std::uint8_t grey[] = {std::uint8_t(lit ? 255 : 0)};
        return {vorn::ImageKind::Grey, 1, 1, grey};
    }

    void LogIf_onQryValue(const vorn::Mstr& items, const vorn::Str& /*table*/, vorn::Mrcrd& rows) const {
        // Items that the log does not hold are left out, so there may be fewer rows than items
        // asked for.
        for (const vorn::Str& item : items)
            if (const bool* state = log.find(item))
                rows.append().set(vorn::ItemName, item).set("Text", *state ? "on" : "off");
    }

    void leave_stOperational() {
        diagn(".leave_stOperational() switched %lu times\n", log.size());
        svrp_close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = lampsim;
        static constexpr StateRow<T, State> states[] = {
            {stOperational, top, leaf, &T::svrp_open, &T::leave_stOperational}};
        static constexpr Transition<T, State> transitions[] = {{stOperational, evRscChange, stOperational}};
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_lampsim = vorn::applclass<lampsim>("lampsim");
