/*
 * Shows a web drive's readings as text and counts its format clocks. A drive callback brings the
 * stored text or count up to date and then calls update() on the matching display, whose
 * onGetValue hands out what is stored. Entering the ready state fills the texts and the format
 * length before svrp_open(); leaving it clears them, so the counts last only as long as that
 * state. The operator's reset sets the same two counts to 0.
 */
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/machine_plugin/classes.hpp"

#include <cmath>
#include <fmt/format.h>

namespace {

using vorn::Str;

/// The text of a synchronisation state.
Str syncText(std::int16_t state) {
    switch (state) {
    case 0: return "SYNCOK";
    case 1: return "SYNCFAIL";
    case 2: return "SYNCMULTI";
    // Also reached with the -1 that stands for an unreadable state, so the display then goes blank
    // instead of naming a state.
    default: return "";
    }
}

/// The web drive's values on the operator's panel: speed in m/min, acceleration in m/s², the synchronisation state,
/// and the formats and metres of web since the operator last reset them.
class machdisplay : public vorn::applobjct {
    enum State { stIni, stFault, stReady };

    Port<iwebdrive::Client> WebDrive{this,
                                     "WebDrive",
                                     required,
                                     {.cbSpeed = on(&machdisplay::WebDrive_cbSpeed),
                                      .cbAccel = on(&machdisplay::WebDrive_cbAccel),
                                      .cbClock = on(&machdisplay::WebDrive_cbClock),
                                      .cbSyncState = on(&machdisplay::WebDrive_cbSyncState)}};
    vorn::StrDisplay SpeedIf{this,
                             "SpeedIf",
                             {.onGetInfo = [] { return Str(); },
                              .onGetValue =
                                  [this] {
                                      diagn(".SpeedIf_onGetValue(), Speed= %s m/min\n", speedText);
                                      return speedText;
                                  },
                              .onAbort = [this] { diagn(".SpeedIf_onAbort()\n"); }}};
    vorn::StrDisplay AccelIf{this,
                             "AccelIf",
                             {.onGetInfo = [] { return Str(); },
                              .onGetValue =
                                  [this] {
                                      diagn(".AccelIf_onGetValue(), Acceleration= %s mm/s^2\n", accelText);
                                      return accelText;
                                  },
                              .onAbort = [this] { diagn(".AccelIf_onAbort()\n"); }}};
    vorn::StrDisplay SyncIf{this,
                            "SyncIf",
                            {.onGetInfo = [] { return Str(); },
                             .onGetValue =
                                 [this] {
                                     diagn(".SyncIf_onGetValue() -- %s --\n", syncStateText);
                                     return syncStateText;
                                 }}};
    // The count is padded to six places; a larger number widens the text and is not cut.
    vorn::StrDisplay FmtCountIf{
        this,
        "FmtCountIf",
        {.onGetInfo = [] { return Str(); }, .onGetValue = [this] { return fmt::format("{:6d}", formats); }}};
    // The length is kept in mm and shown in metres with three decimals: 12 formats of 620 mm are
    // 7440 mm and show as 7.440.
    vorn::StrDisplay WebCountIf{
        this,
        "WebCountIf",
        {.onGetInfo = [] { return Str(); }, .onGetValue = [this] { return fmt::format("{:6.3f}", webLength / 1000); }}};
    vorn::Activator CntResetIf{this, "CntResetIf", {.onActivate = on(&machdisplay::CntResetIf_onActivate)}};

    Str speedText = "0";
    Str accelText = "0";
    Str syncStateText;
    // Read once, on entry to stReady, and used for the clocks until that state is left.
    double format = 0; ///< mm
    std::int32_t formats = 0;
    double webLength = 0; ///< mm

    static Str speedOf(double speed) {
        // Converts mm/s to m/min and rounds to the nearest whole number through floor: 1234 mm/s
        // is 74.04 and shows 74, 1242 mm/s is 74.52 and shows 75.
        return fmt::format("{:6d}", static_cast<std::int64_t>(std::floor(speed * 60 / 1000 + 0.5)));
    }
    static Str accelOf(double acceleration) { return fmt::format("{:6.3f}", acceleration / 1000); }

    void WebDrive_cbSpeed() {
        // The callback carries no value, so the speed is fetched here; a failed read shows as 0,
        // the same as a standing web.
        const double speed = WebDrive.getSpeed().value_or(0);
        diagn(".WebDrive_cbSpeed() val= %f\n", speed);
        // Stored before update(), as the display's value handler reads only this text.
        speedText = speedOf(speed);
        SpeedIf.update();
    }
    void WebDrive_cbAccel() {
        const double acceleration = WebDrive.getAccel().value_or(0);
        diagn(".WebDrive_cbAcceleration() val= %f\n", acceleration);
        accelText = accelOf(acceleration);
        AccelIf.update();
    }
    void WebDrive_cbSyncState() {
        const std::int16_t state = WebDrive.getSyncState().value_or(-1);
        diagn(".WebDrive_cbSyncState() Sate: %d\n", state);
        syncStateText = syncText(state);
        SyncIf.update();
    }
    void WebDrive_cbClock() {
        ++formats;
        // Worked out from the count each time and not added up, so rounding errors do not build up
        // over a long run.
        webLength = formats * format;
        FmtCountIf.update();
        WebCountIf.update();
    }
    void CntResetIf_onActivate() {
        diagn(".CntResetIf_onActivate()\n");
        // Clearing webLength alone would not last: the next clock works it out again from formats.
        formats = 0;
        webLength = 0;
        FmtCountIf.update();
        WebCountIf.update();
    }

    void enter_stReady() {
        format = WebDrive.getFormat().value_or(0);
        speedText = speedOf(WebDrive.getSpeed().value_or(0));
        accelText = accelOf(WebDrive.getAccel().value_or(0));
        syncStateText = syncText(WebDrive.getSyncState().value_or(-1));
        // Comes after the texts are set, so that they hold the drive's values by then.
        svrp_open();
        diagn(".enter_stReady() speed: %s, accel: %s\n", speedText, accelText);
    }
    void leave_stReady() {
        // The counts go too, so after the drive has been lost they start at 0 without an
        // operator's reset.
        format = 0;
        formats = 0;
        webLength = 0;
        speedText.clear();
        accelText.clear();
        syncStateText.clear();
        svrp_close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = machdisplay;
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady, top, leaf, &T::enter_stReady, &T::leave_stReady},
        };
        static constexpr auto transitions = resourceRows<T, State>({.fault = stFault, .ready = stReady});
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_machdisplay = vorn::applclass<machdisplay>("machdisplay");
