/*
 * Collects the register and impression samples of a print unit and follows the state of its web on
 * either side. meas_include opens the unit for a measurement; while inclusion is None, deliveries
 * are dropped and reads give empty samples. Deliveries add up sums and the reads turn them into
 * means, so meas_clear has to empty the sums before a new measurement. The unit drops out again
 * when a side in use stops being ready or the last pending request goes.
 */
#include "plugins/pmmeas_plugin/automatic/pmapunit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pmmeas {

void pmapunit::meas_clear() {
    inclusion = None;
    includingArray = nullptr;
    regOwn = regReference = {};
    imp = {};
}

bool pmapunit::meas_include(const pmaarryinst* array, bool left, bool right) {
    const bool leftReady = pending > 0 && left_.state == WebState::Ready;
    const bool rightReady = pending > 0 && right_.state == WebState::Ready;
    // The sides asked for must all be ready, and there is no fallback to one side: asking for both
    // while only the left is ready gives None.
    if (left && right && leftReady && rightReady)
        inclusion = Both;
    else if (left && !right && leftReady)
        inclusion = Left;
    else if (right && !left && rightReady)
        inclusion = Right;
    else
        inclusion = None;
    if (inclusion == None)
        return false;
    includingArray = array;
    return true;
}

void pmapunit::regval_deliver(const RegSample& own, const RegSample& reference) {
    if (inclusion == None)
        return;
    regOwn.taken += own.taken;
    regReference.taken += reference.taken;
    // Positions are added only when both samples succeeded, so that the two sums cover the same
    // deliveries. The taken counts rise either way, which keeps failed attempts visible.
    if (own.successful > 0 && reference.successful > 0) {
        regOwn.successful += own.successful;
        regReference.successful += reference.successful;
        regOwn.position = regOwn.position + own.position;
        regReference.position = regReference.position + reference.position;
    }
}

void pmapunit::impval_deliver(const ImpSample& sample) {
    if (inclusion == None)
        return;
    imp.taken += sample.taken;
    imp.successful += sample.successful;
    // These values must arrive as sums over the sample's successful measurements, since
    // impval_read divides the totals by the number of successes.
    imp.stddevFt += sample.stddevFt;
    imp.covrgHt1 += sample.covrgHt1;
    imp.covrgHt2 += sample.covrgHt2;
}

RegSample pmapunit::regval_read(double xsign, double ysign) const {
    RegSample out;
    if (inclusion == None)
        return out;
    out.taken = std::min(regOwn.taken, regReference.taken);
    out.successful = std::min(regOwn.successful, regReference.successful);
    // Each sum is divided by its own count. An own sum of 12 over 4 and a reference sum of 5 over
    // 5 give 3 - 1 = 2, then multiplied by the sign.
    if (out.successful > 0)
        out.position = {
            (regOwn.position.x / regOwn.successful - regReference.position.x / regReference.successful) * xsign,
            (regOwn.position.y / regOwn.successful - regReference.position.y / regReference.successful) * ysign};
    return out;
}

ImpSample pmapunit::impval_read() const {
    ImpSample out;
    if (inclusion == None)
        return out;
    out = imp;
    if (out.successful > 0) {
        out.stddevFt /= out.successful;
        out.covrgHt1 /= out.successful;
        out.covrgHt2 /= out.successful;
    }
    return out;
}

void pmapunit::regval_setfail() {
    if (inclusion == None)
        return;
    regOwn = regReference = RegSample{1, 0, {}};
}

void pmapunit::promote() {
    if (!includingArray)
        return;
    inclusion = None;
    includingArray = nullptr;
}

const WebState* pmapunit::webstate_get(int side) const {
    // Only -1 and 1 name a side here and other values give null, whereas webstate_modify takes
    // each negative value as left and the rest, 0 included, as right.
    return side == -1 ? &left_ : side == 1 ? &right_ : nullptr;
}

void pmapunit::webstate_modify(int16_t state, int side) {
    WebState& web = side < 0 ? left_ : right_;
    if (web.state == state)
        return;
    const int16_t bit = side < 0 ? Left : Right;
    // Samples taken on a web that is no longer ready must not count, so the whole unit drops out,
    // even when the other side is still ready.
    if (web.state == WebState::Ready && (inclusion & bit))
        inclusion = None;
    if (state == WebState::Waiting)
        web.count = 0;
    web.state = state;
}

void pmapunit::measreq_decr() {
    if (pending <= 0)
        return;
    if (--pending == 0) {
        inclusion = None;
        includingArray = nullptr;
    }
}

void webstate_pass_downstream(WebState& sensor, const WebState& unit, double travelLen, double sheetH) {
    // Disturbed outranks everything: once one unit has passed it on, later units cannot change the
    // sensor.
    if (sensor.state == WebState::Disturbed)
        return;
    if (unit.state == WebState::Disturbed) {
        sensor = {WebState::Disturbed, 0};
        return;
    }
    if (unit.state != WebState::Waiting)
        return;
    // Travel is counted in whole sheets: 2500 over a sheet height of 1000 gives 2, and a unit
    // count of 1 makes it 3. A height of 0 adds nothing instead of dividing by zero.
    double clocks = sheetH > 0 ? std::trunc(travelLen / sheetH) : 0;
    // The sum is limited while still a double, because converting a value outside the range of
    // int32_t is undefined.
    clocks = std::clamp(clocks + unit.count, double(std::numeric_limits<int32_t>::min()),
                        double(std::numeric_limits<int32_t>::max()));
    sensor.state = WebState::Waiting;
    // The sensor has to wait for the slowest unit, so a smaller count from another unit does not
    // lower it.
    sensor.count = std::max(sensor.count, int32_t(clocks));
}

} // namespace pmmeas
