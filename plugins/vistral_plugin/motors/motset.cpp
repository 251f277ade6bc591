/*
 * Keeps a motor at `DefVal` by answering position reports with a new goto. On entering stReady the
 * motor's range is read; a set-point inside it is driven to in stPreset, one outside leads to
 * stMotFail. Once a goto is accepted the object rests in stIdle, from where a report of another
 * position leads through stGoto and back.
 */
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/motors/motor_owner.hpp"

namespace {

/// Holds a motor at a set-point: drives it there at the start and whenever it reports another position.
class motset : public vorn::applobjct {
    enum State { stIni, stFault, stReady, stMotFail, stPreset, stOperational, stIdle, stGoto };
    enum Event { evRspOk, evRspFail, evPosChg };

    Port<imotor::Client> scpMotor{
        this,
        "scpMotor",
        required,
        {.cbRespond = on(&motset::scpMotor_cbRespond), .cbPosition = on(&motset::scpMotor_cbPosition)}};
    Attr<double> DefVal{this, "DefVal", {.init = 0, .min = -100000, .max = 100000}, restarts};

    // Read on entry to stReady and used by `check_range_ok` from then on.
    vorn::Dpair range;

    void scpMotor_cbRespond(std::int16_t status) {
        diagn(".scpMotor_cbRespond %d \n", status);
        fsm_event(status == 0 ? evRspOk : evRspFail);
    }

    // Takes the position from the port, not from the argument. If the port has none, `DefVal`
    // stands in, which compares equal and so raises nothing.
    void scpMotor_cbPosition(double) {
        const double position = scpMotor.getPosition().value_or(*DefVal);
        diagn(".scpMotor_cbPosition %8.2f \n", position);
        if (!vistral::sameValue(position, *DefVal))
            fsm_event(evPosChg);
    }

    void enter_stReady() {
        range = scpMotor.getPosRange().value_or(vorn::Dpair{});
        diagn(".enter_stReady()\n");
    }
    bool check_range_ok() const { return range.first <= *DefVal && *DefVal <= range.second; }

    // Entry of both stPreset and stGoto, always at full speed. A request refused at once gets the
    // same event as a negative answer, so the state is not left waiting.
    void drive() {
        diagn(".enter_stPreset()\n");
        if (scpMotor.gotoabs(*DefVal, 1.0) < 0)
            fsm_event(evRspFail);
    }

    void enter_stOperational() { diagn(".enter_stOperational()\n"); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = motset;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,       top,           leaf,            &T::enter_stReady},
            {stMotFail,     stReady},
            {stPreset,      stReady,       leaf,            &T::drive},
            {stOperational, stReady,       initial(stIdle), &T::enter_stOperational},
            {stIdle,        stOperational, leaf,            &T::run,   &T::halt},
            {stGoto,        stOperational, leaf,            &T::drive},
        };
        // The guarded row stands before the unguarded one for the same event, which takes the
        // remaining case. evRspOk stands for the answer to the request, not for arrival: no
        // `cbDone` is handled, so a report from a motor still on its way in stIdle sends the goto
        // again.
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stReady,       evTrans,     stPreset,      when(&T::check_range_ok)},
            {stReady,       evTrans,     stMotFail},
            {stMotFail,     evRscChange, stPreset,      when(&T::check_range_ok)},
            {stPreset,      evRspOk,     stOperational},
            {stPreset,      evRspFail,   stMotFail},
            // A new set-point is checked against the range and driven to.
            {stOperational, evRscChange, stReady},
            {stIdle,        evPosChg,    stGoto},
            {stGoto,        evRspOk,     stIdle},
            {stGoto,        evRspFail,   stMotFail},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_motset = vorn::applclass<motset>("motset");
