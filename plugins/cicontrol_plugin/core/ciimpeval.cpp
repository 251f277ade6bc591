/*
 * Answers each evaluation within the call: it finds the motor steps of the print form, gathers the
 * configured limits and leaves the decision to `impDecide`. Nothing from a step is kept here, so
 * any progress has to travel in the caller's `Step`. Apart from that, the object publishes which
 * print forms it knows. A change of configuration builds that list in `attr_check`, and
 * `attr_postupd` puts it into service.
 */
#include "ifaces/cicontrol_ifc/iciimpeval.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/cicontrol_plugin/core/impdecide.hpp"
#include "plugins/cicontrol_plugin/tables.hpp"

namespace {

using namespace cicontrol;
using vorn::cltpctxt;
using vorn::Mstr;
using vorn::Str;
namespace Form = tables::ImpFormDef;

/// Decides the steps of the impression procedure of every print unit, with the motor steps of each print form.
class ciimpeval : public vorn::applobjct {
    enum State { stRscReady };

    Attr<bool> Simul{this, "Simul"};
    Attr<double> AniloxOffs{this, "AniloxOffs", {.min = 0, .max = 10000}};
    Attr<double> PrintcylOffs{this, "PrintcylOffs", {.min = 0, .max = 10000}};
    Attr<double> StddevMax{this, "StddevMax", {.min = 0, .max = 100}};
    Attr<double> StddevThrshld1{this, "StddevThrshld1", {.min = 0, .max = 1}};
    Attr<double> StddevThrshld2{this, "StddevThrshld2", {.min = 0, .max = 10}};
    Attr<double> StddevThrshld3{this, "StddevThrshld3", {.min = 0, .max = 10}};
    Attr<double> CovrgNomHt1{this, "CovrgNomHt1", {.min = 0, .max = 1}};
    Attr<double> CovrgNomHt2{this, "CovrgNomHt2", {.min = 0, .max = 1}};
    Attr<double> CovrgThrshld1{this, "CovrgThrshld1", {.min = 0, .max = 1}};
    Attr<double> CovrgThrshld2{this, "CovrgThrshld2", {.min = 0, .max = 1}}; // kept, decides nothing
    Attr<double> SuccTotalMin{this, "SuccTotalMin", {.min = 0, .max = 1}};
    Attr<int16_t> EstablishMax{this, "EstablishMax", {.init = 1, .min = 0, .max = 100}};
    Attr<int16_t> OverpressMax{this, "OverpressMax", {.init = 1, .min = 0, .max = 100}};
    Attr<int16_t> CurveMin{this, "CurveMin", {.min = 0, .max = 100}};
    Attr<int16_t> CurveMax{this, "CurveMax", {.init = 1, .min = 0, .max = 100}};
    Attr<vorn::Mrcrd> ImpFormCfg{this,
                                 "ImpFormCfg",
                                 {.columns = {Form::PfId, Form::PRW, Form::PDZ, Form::AniloxFwd, Form::AniloxRev,
                                              Form::PrintcylFwd, Form::PrintcylRev}}};
    Port<iciimpeval::Server> spEval{
        this, "spEval", {.getPflist = [this] { return pflist; }, .exec = on(&ciimpeval::spEval_exec)}};

    // The ids that clients are served now; `pending` holds the ids gathered from the configuration
    // being checked.
    Mstr pflist;
    Mstr pending;

    bool attr_check() override {
        // Emptied first, because each check gathers the full list again and would otherwise append
        // to the last one. The served list is left alone until `attr_postupd`.
        pending.clear();
        for (auto row : ImpFormCfg.next())
            pending.push_back(row[Form::PfId]);
        return true;
    }

    void attr_postupd() override {
        // Clients hear only of a changed set of ids. New motor steps for a known print form cause
        // no callback, yet the next evaluation uses them, since it reads the table afresh.
        if (pending == pflist)
            return;
        // Assigned before the callback, because clients fetch the list through `getPflist` once
        // they are told.
        pflist = pending;
        spEval.cbPflist();
    }

    // Gathered anew for each evaluation, so a changed attribute takes effect with the next step.
    ImpLimits limits() const {
        return {.Simul = *Simul,
                .AniloxOffs = *AniloxOffs,
                .PrintcylOffs = *PrintcylOffs,
                .StddevMax = *StddevMax,
                .StddevThrshld1 = *StddevThrshld1,
                .StddevThrshld2 = *StddevThrshld2,
                .StddevThrshld3 = *StddevThrshld3,
                .CovrgNomHt1 = *CovrgNomHt1,
                .CovrgNomHt2 = *CovrgNomHt2,
                .CovrgThrshld1 = *CovrgThrshld1,
                .SuccTotalMin = *SuccTotalMin,
                .EstablishMax = *EstablishMax,
                .OverpressMax = *OverpressMax,
                .CurveMin = *CurveMin,
                .CurveMax = *CurveMax};
    }

    /// A print form without steps is answered with the result left as it was.
    void spEval_exec(const cltpctxt& client, const Str& pfId, const iciimpeval::Step& step,
                     const vorn::Out<iciimpeval::Result>& result) {
        diagn(".spEval_exec()\n");
        const vorn::Mrcrd& forms = *ImpFormCfg;
        // An unknown print form is not an error to the caller: the status is 0 in both cases, so a
        // result that must be told from an untouched one has to be preset by the client.
        if (const auto row = forms[forms.find(Form::PfId, pfId)]) {
            const ImpForm form{.PRW = row[Form::PRW],
                               .PDZ = row[Form::PDZ],
                               .AniloxFwd = row[Form::AniloxFwd],
                               .AniloxRev = row[Form::AniloxRev],
                               .PrintcylFwd = row[Form::PrintcylFwd],
                               .PrintcylRev = row[Form::PrintcylRev]};
            *result = impDecide(form, limits(), step);
        }
        // The answer comes last because the client reads the result when it is answered.
        client.respond(0);
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = ciimpeval;
        // A single state is enough, since an evaluation starts and ends in one call. Its entry
        // opens the server port and its exit closes it.
        static constexpr StateRow<T, State> states[] = {
            {stRscReady, top, leaf, &T::svrp_open, &T::svrp_close},
        };
        // The guard is false each time, so this row never acts. It gives the array the one element
        // that C++ requires.
        static constexpr Transition<T, State> transitions[] = {{stRscReady, evTrans, internal, when(&T::never)}};
        return tablesOf<states, transitions>(this);
    }
    bool never() const { return false; }
};

} // namespace

const vorn::ApplClass class_ciimpeval = vorn::applclass<ciimpeval>("ciimpeval");
