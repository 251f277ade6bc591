// A print unit of the automatic measurement: whether it takes part in the running measurement and on which web side,
// the sums of its samples and of its reference's, and the web state of each side.
#pragma once

#include "plugins/pmmeas_plugin/automatic/samples.hpp"

namespace pmmeas {

class pmaarryinst;

/// A web side's state as the web monitors report it, and a count of format clocks still to wait in state 2.
struct WebState {
    enum : int16_t { Ready = 0, Disturbed = 1, Waiting = 2 };
    int16_t state = Ready;
    int32_t count = 0;
};

/// What a disturbed or waiting print unit does to a sensor downstream of it, `travelLen` (mm) further along a web of
/// `sheetH` (mm) formats: a disturbance passes on at once, a wait for as many format clocks as the travel spans, less
/// those the unit has already waited. A sensor that is disturbed already stays so. Without a format height the travel
/// spans no clocks.
void webstate_pass_downstream(WebState& sensor, const WebState& unit, double travelLen, double sheetH);

class pmapunit {
public:
    enum Inclusion : int16_t { None = 0, Left = 1, Right = 2, Both = 3 };

    explicit pmapunit(vorn::Str name) : name(std::move(name)) {}
    const vorn::Str name;

    void meas_clear();
    /// Takes part for `array` on the sides asked for, if it has counted requests and those sides are ready.
    bool meas_include(const pmaarryinst* array, bool left, bool right);
    /// One sample of its own and of the reference unit's; the positions count only when both were found.
    void regval_deliver(const RegSample& own, const RegSample& reference);
    void impval_deliver(const ImpSample& sample);
    /// The mean position less the reference's, with the signs applied; zeros unless it takes part.
    RegSample regval_read(double xsign, double ysign) const;
    /// The means of the successful samples.
    ImpSample impval_read() const;
    /// One sample taken and none successful.
    void regval_setfail();
    /// No longer takes part.
    void promote();

    /// -1 the left side, +1 the right side.
    const WebState* webstate_get(int side) const;
    /// Leaving the ready state excludes it from that side at once; a new waiting state starts its count at 0.
    void webstate_modify(int16_t state, int side);
    WebState& webstate(int side) { return side < 0 ? left_ : right_; }

    /// One counted request fewer; none left excludes it.
    void measreq_decr();

    int32_t pending = 0; ///< counted requests
    int16_t inclusion = None;
    const pmaarryinst* includingArray = nullptr;

    RegSample regOwn, regReference; ///< sums
    ImpSample imp;                  ///< sums

private:
    WebState left_, right_;
};

} // namespace pmmeas
