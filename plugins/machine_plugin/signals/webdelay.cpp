/*
 * Delays a digital signal by web length, measured as clocks of the web drive times the format
 * length. An input change starts a delay in startDelay(), each clock of a moving web counts it on,
 * and setOutput() hands the result to the clients once the length is reached. The callbacks work
 * directly on the flags and counters and raise no events, so the states serve to open, close and
 * reset.
 */
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/machine_plugin/classes.hpp"

namespace {

/// A digital signal delayed by a length of web: the switch-on edge after `DelayLenAn` metres, the switch-off edge
/// after `DelayLenAb` metres, counted in whole formats while the web moves.
class webdelay : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stIdle };

    Port<idigin::Server> spSignalOut{this, "spSignalOut", {.getState = on(&webdelay::spSignalOut_getState)}};
    Port<iwebdrive::Client> scpWebDrive{
        this,
        "scpWebDrive",
        required,
        {.cbMove = on(&webdelay::scpWebDrive_cbMove), .cbClock = on(&webdelay::scpWebDrive_cbClock)}};
    Port<idigin::Client> scpSignalIn{this, "scpSignalIn", required, {.cbState = on(&webdelay::scpSignalIn_cbState)}};
    Attr<double> DelayLenAn{this, "DelayLenAn", {.init = 100.0, .min = 0.0, .max = 100000.0}}; // m
    Attr<double> DelayLenAb{this, "DelayLenAb", {.init = 100.0, .min = 0.0, .max = 100000.0}}; // m

    bool onDelay = false;
    bool offDelay = false;
    bool output = false;
    bool move = false;
    std::uint32_t onCount = 0;
    std::uint32_t offCount = 0;
    double format = 0; ///< m

    bool spSignalOut_getState() const {
        diagn(".spSignalOut_getState = %s\n", output ? "true" : "false");
        return output;
    }

    void setOutput(bool on) {
        if (output == on)
            return;
        output = on;
        diagn("._cbState %s\n", on ? "true" : "false");
        spSignalOut.cbState();
    }

    void scpSignalIn_cbState() {
        diagn(".scpSignalIn_cbState()\n");
        const bool input = scpSignalIn.getState().value_or(false);
        if (*DelayLenAn == 0 && *DelayLenAb == 0)
            return setOutput(input);
        if (*DelayLenAb < *DelayLenAn)
            return;
        if (!input) {
            startDelay(offDelay, offCount, ".webdelay_startdelayAb \n");
            return;
        }
        // An input that comes back within the off delay cancels it, so the output does not drop
        // for short gaps.
        offDelay = false;
        if (*DelayLenAn == 0)
            return setOutput(true);
        // A running on delay keeps its count, so it is measured from the first switch-on and not
        // from a later repeat.
        if (!onDelay)
            startDelay(onDelay, onCount, ".webdelay_startdelayAn \n");
    }

    void startDelay(bool& running, std::uint32_t& count, const char* trace) {
        // Millimetres to metres. Both delays share this value, and it is read just here, so a new
        // format takes effect with the next start.
        format = scpWebDrive.getFormat().value_or(0) / 1000;
        count = 0;
        running = true;
        diagn(trace);
    }

    void scpWebDrive_cbClock() {
        if (!move)
            return;
        // With 600 mm formats and a delay of 100 m, clock 166 gives 99.6 m and clock 167 gives
        // 100.2 m, which switches. The on delay is handled first, so if both end at the same clock
        // the output goes on and then off.
        if (onDelay && ++onCount * format >= *DelayLenAn) {
            diagn(".webdelay_stopdelayAn %f\n", onCount * format);
            onDelay = false;
            setOutput(true);
        }
        if (offDelay && ++offCount * format >= *DelayLenAb) {
            diagn(".webdelay_stopdelayAb %f\n", offCount * format);
            offDelay = false;
            setOutput(false);
        }
    }

    void scpWebDrive_cbMove() {
        move = scpWebDrive.getMove().value_or(false);
        diagn(move ? ".scpWebDrive_cbMove() MOVING\n" : ".scpWebDrive_cbMove() STANDING\n");
    }

    void enter_stRscReady() {
        move = scpWebDrive.getMove().value_or(false);
        diagn(".enter_stRscReady() DelayAn= %f  DelayAb= %f\n", *DelayLenAn, *DelayLenAb);
        spSignalOut.open();
    }
    void leave_stRscReady() {
        diagn(".leave_stRscReady()\n");
        spSignalOut.close();
        scpWebDrive.abort();
        scpSignalIn.abort();
        // Cleared directly and not through setOutput(), as the port is already closed. The
        // counters need no reset because startDelay() zeroes them.
        onDelay = offDelay = output = false;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = webdelay;
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault},
            {stRscReady, top, initial(stIdle), &T::enter_stRscReady, &T::leave_stRscReady},
            {stIdle, stRscReady},
        };
        static constexpr auto transitions = resourceRows<T, State>();
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_webdelay = vorn::applclass<webdelay>("webdelay");
