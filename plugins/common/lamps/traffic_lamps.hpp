// Three lamp outputs of an application object, OK, warning and error, of which at most one is lit. The owner
// declares them through this class under its own port names and hears once all three outputs have answered a change.
// An output that refuses the change at once (not connected, or busy) counts as answered, so one missing lamp never
// holds up the others.
//
//     TrafficLamps lamps{this, {"OkPort", "WrnPort", "ErrPort"}, raise(evRsp)};
//
//     void set_err_lamp() { lamps.light(TrafficLamps::Lamp::Error); }
//     Str StateDsp_onGetValue() { return lamps.text(); }
#pragma once

#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/objects/port_attributes.hpp"
#include "platform/vorn/ports/fanout.hpp"

#include <array>

class TrafficLamps {
public:
    enum class Lamp : int16_t { Off = 0, Ok = 1, Warning = 2, Error = 3 };

    struct Names {
        vorn::Str ok, warning, error;
    };

    /// `answered` runs on the main thread after the last output of a change has answered.
    TrafficLamps(vorn::applobjct* owner, Names names, vorn::Handler<> answered);

    /// Sends the three states, the lit one first in the order OK, warning, error. Also when nothing changes: the
    /// outputs may have been set by someone else meanwhile.
    void light(Lamp lamp);
    Lamp lit() const { return lit_; }
    /// "OK", "WARN", "ERROR", or empty while all are off.
    vorn::Str text() const;
    /// Whether any output refused or failed in the latest change.
    bool failed() const { return fanout_.status() < 0; }
    /// Drops the answers awaited; no `answered` follows.
    void abort();

    /// The lamp of a result: error at or below `errTol`, else warning at or below `wrnTol`, else OK.
    static Lamp judge(double result, double errTol, double wrnTol);

private:
    using Output = vorn::ClientPort<idigout::Client>;

    idigout::Client::Handlers handlers(const vorn::Str& name, const Output& port);

    vorn::applobjct* owner_;
    vorn::Fanout fanout_;
    vorn::Handler<> answered_;
    Output ok_, warning_, error_;
    Lamp lit_ = Lamp::Off;
};
