/*
 * Passes four deviations through four separate dead bands and answers within the call, so nothing
 * is carried over from one request to the next.
 */
#include "ifaces/cicontrol_ifc/iciregeval.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/cicontrol_plugin/core/deadband.hpp"

namespace {

using vorn::cltpctxt;
using vorn::Dpair;

/// Turns the register deviations of a print unit into corrections: a deviation counts only outside its function's
/// dead band. One object serves every print unit.
class ciregeval : public vorn::applobjct {
    enum State { stReady };

    // µm
    Attr<double> DeadBandPosS{this, "DeadBandPosS", {.min = 0, .max = 1000000}};
    Attr<double> DeadBandPosL{this, "DeadBandPosL", {.min = 0, .max = 1000000}};
    Attr<double> DeadBandDefS{this, "DeadBandDefS", {.min = 0, .max = 1000000}};
    Attr<double> DeadBandDefL{this, "DeadBandDefL", {.min = 0, .max = 1000000}};
    Port<iciregeval::Server> spEval{this, "spEval", {.exec = on(&ciregeval::spEval_exec)}};

    // In both pairs the first value belongs to the band ending in S and the second to the one
    // ending in L. The four are judged separately: one outside its band does not make the others
    // count. The bands are read at each call, so a changed attribute works from the next
    // evaluation.
    void spEval_exec(const cltpctxt& client, const Dpair& pos, const Dpair& def, const vorn::Out<Dpair>& posCorr,
                     const vorn::Out<Dpair>& defCorr) {
        diagn(".spEval_exec()\n");
        *posCorr = {cicontrol::outsideBand(pos.first, *DeadBandPosS),
                    cicontrol::outsideBand(pos.second, *DeadBandPosL)};
        *defCorr = {cicontrol::outsideBand(def.first, *DeadBandDefS),
                    cicontrol::outsideBand(def.second, *DeadBandDefL)};
        // The corrections are written before the answer, because the client picks them up when it
        // arrives. The status is 0 even when no deviation counts.
        client.respond(0);
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = ciregeval;
        static constexpr StateRow<T, State> states[] = {
            {stReady, top, leaf, &T::svrp_open, &T::svrp_close},
        };
        // This row never acts; it only fills the array.
        static constexpr Transition<T, State> transitions[] = {{stReady, evTrans, internal, when(&T::never)}};
        return tablesOf<states, transitions>(this);
    }
    bool never() const { return false; }
};

} // namespace

const vorn::ApplClass class_ciregeval = vorn::applclass<ciregeval>("ciregeval");
