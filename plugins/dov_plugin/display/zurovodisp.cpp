/*
 * Fetches an image on each port callback, scales it to the configured size and stores it with its
 * arrival time in the front slot, the older ones moving back. The callback then raises evImage,
 * which leads stIdle into itself again; its entry has the displays update, and they read the slots
 * through their get-value handlers. Entering stOperational empties the slots, so a restart begins
 * with blank displays.
 */
#include "ifaces/vistral_ifc/iimagesvr.hpp"
#include "platform/vorn/images/geometry.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/dov_plugin/classes.hpp"

#include <array>
#include <ctime>

namespace {

using vorn::Str;

constexpr size_t timeTextLimit = 29; ///< characters

/// Shows the last three images of an image server, normally the result server's overlays, newest first, each with
/// the local time at which it came.
class zurovodisp : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stOperational, stIdle };
    enum Event { evImage };

    // Every picture is scaled to this width and height whatever its own proportions. The minimum
    // of 1 keeps the target image from having an empty side.
    Attr<int16_t> Width{this, "Width", {.init = 40, .min = 1, .max = 1000}, restarts};
    Attr<int16_t> Height{this, "Height", {.init = 30, .min = 1, .max = 1000}, restarts};
    Attr<Str> DateTimeFormat{this, "DateTimeFormat", {.init = "%H:%M:%S"}, required};
    Port<iimagesvr::Client> scpOverlay{this, "scpOverlay", required, {.cbImage = on(&zurovodisp::scpOverlay_cbImage)}};
    vorn::Display Display1If{this, "Display1If", {.onGetValue = [this] { return picture(0); }}};
    vorn::Display Display2If{this, "Display2If", {.onGetValue = [this] { return picture(1); }}};
    vorn::Display Display3If{this, "Display3If", {.onGetValue = [this] { return picture(2); }}};
    vorn::StrDisplay Time1If{this, "Time1If", {.onGetValue = [this] { return time(0); }}};
    vorn::StrDisplay Time2If{this, "Time2If", {.onGetValue = [this] { return time(1); }}};
    vorn::StrDisplay Time3If{this, "Time3If", {.onGetValue = [this] { return time(2); }}};

    struct Slot {
        vorn::image picture;
        Str time;
    };
    std::array<Slot, 3> slots; ///< newest first

    vorn::image picture(size_t slot) const {
        diagn(".Display%dIf_onGetValue()\n", slot + 1);
        return slots[slot].picture;
    }

    Str time(size_t slot) const {
        diagn(".Time%dIf_onGetValue()\n", slot + 1);
        return slots[slot].time;
    }

    void scpOverlay_cbImage() {
        diagn(".scpOverlay_cbImage()\n");
        const std::optional<vorn::image> fetched = scpOverlay.getImage();
        if (!fetched)
            return;
        diagn(".zurovodisp_shift_images()\n");
        // Slot 1 moves to 2 and slot 0 to 1, and the oldest entry drops out. Slot 0 is left
        // moved-from, so it is reset before anything can read it.
        std::shift_right(slots.begin(), slots.end(), 1);
        slots[0] = {};
        vorn::image scaled(vorn::ImageKind::Bgr, *Width, *Height);
        vorn::rgbzoomop zoom;
        // The kind is tested first, so the filter only gets a Bgr source to match its Bgr target.
        // On either failure slot 0 stays empty and no evImage is raised.
        if (fetched->kind() != vorn::ImageKind::Bgr || vorn::image_filter(zoom, *fetched, {}, scaled) < 0)
            return;
        slots[0].picture = scaled;
        slots[0].time = localTime();
        diagn(".zurovodisp_get_time() %s\n", slots[0].time);
        // Raised last, once picture and time are both in place, because the displays read the slot
        // as a result of it.
        fsm_event(evImage);
    }

    /// Empty when the format gives nothing or more than the limit.
    Str localTime() const {
        // The time is that of handling the callback, taken from the system clock and not from the
        // image.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[timeTextLimit + 1];
        // The buffer has one character more than the limit for the closing zero. When the text
        // does not fit, strftime returns 0 and leaves the buffer's contents unspecified, so the
        // string is built from the length and not from the zero.
        const size_t length = std::strftime(text, sizeof text, DateTimeFormat->c_str(), &local);
        return Str(text, length);
    }

    void enter_stOperational() {
        diagn(".zurovodisp_clear_images()\n");
        slots = {};
        svrp_open();
    }

    // Serves both the first entry, when the slots are empty, and the return after each image. All
    // six displays are updated because a new image shifts every slot.
    void enter_stIdle() {
        run();
        for (vorn::Display* display : {&Display1If, &Display2If, &Display3If})
            display->update();
        for (vorn::StrDisplay* display : {&Time1If, &Time2If, &Time3If})
            display->update();
    }

    // Hung on stRscReady, the parent of stOperational, through the exit action in the state table.
    void leave_stRscReady() { scpOverlay.abort(); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = zurovodisp;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational, .entry = traceEntry, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stOperational, stRscReady, initial(stIdle),        &T::enter_stOperational, &T::svrp_close},
            {stIdle,        stOperational, leaf,                &T::enter_stIdle,     &T::halt},
        }));
        // evRscChange leads stOperational into itself, through svrp_close and enter_stOperational,
        // which discards the pictures kept so far. evImage has a row here only for stIdle.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stOperational, evRscChange, stOperational},
            {stIdle,        evImage,     stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_zurovodisp = vorn::applclass<zurovodisp>("zurovodisp");
