/*
 * Serves a number worked out from a motor's position and keeps it current. The motor's range is
 * read on entering stReady, and a check of that range decides between service and stFault; when it
 * passes, the factor is computed and then the server opened. Each position callback computes the
 * factor again and passes the news on, while readers get the stored value without a question to
 * the motor.
 */
#include "platform/vorn/interfaces/ianain.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/vistral_plugin/classes.hpp"

namespace {

/// Offers a zoom motor's position as a factor: the zoom's smallest position over its current one, scaled by
/// Percentage and never above 1, so that it shrinks as the camera zooms in.
class zoomposconv : public vorn::applobjct {
    enum State { stIni, stFault, stReady, stOperational };

    Port<imotor::Client> scpMotor{this, "scpMotor", required, {.cbPosition = on(&zoomposconv::scpMotor_cbPosition)}};
    Port<ianain::Server> spFactor{this, "spFactor", {.getValue = on(&zoomposconv::spFactor_getValue)}};
    Attr<std::int16_t> Percentage{this, "Percentage", {.init = 100, .min = 1, .max = 100}, restarts}; // percent

    vorn::Dpair range;
    double factor = 1;

    double spFactor_getValue() const {
        diagn(".spFactor_getValue = %f\n", factor);
        return factor;
    }

    void scpMotor_cbPosition(double) {
        // The factor is renewed before the signal, so a client that reads it back at once gets the
        // new value.
        calc_fact();
        spFactor.cbValue();
    }

    /// A position of 0 or below the range gives 1.
    void calc_fact() {
        const double position = scpMotor.getPosition().value_or(0);
        // With Percentage 50 and a range from 10, position 20 gives 0.5 * 10 / 20 = 0.25. At
        // position 0 the quotient means nothing, and the test below discards it.
        const double quotient = *Percentage / 100.0 * range.first / position;
        factor = position > 0 && quotient < 1 ? quotient : 1.0;
    }

    void enter_stReady() {
        range = scpMotor.getPosRange().value_or(vorn::Dpair{});
        diagn(".enter_stReady()\n");
    }

    // The lower end must be above 0 because it is the numerator of the factor, which would
    // otherwise be 0 at every position.
    bool check_range_ok() const { return range.second > range.first && range.first > 0; }

    void enter_stOperational() {
        calc_fact();
        diagn(".enter_stOperational()\n");
        svrp_open();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = zoomposconv;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,       top,     leaf, &T::enter_stReady},
            {stOperational, stReady, leaf, &T::enter_stOperational, &T::svrp_close},
        };
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stReady,       evTrans,     stOperational, when(&T::check_range_ok)},
            {stReady,       evTrans,     stFault},
            {stOperational, evRscChange, internal, then(&T::calc_fact)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_zoomposconv = vorn::applclass<zoomposconv>("zoomposconv");
