/*
 * Keeps a tally of barcode grades for the running job and shows it on ten text displays, a count
 * and a percentage per grade. A result arriving at `ResultPort` is read in the port's callback and
 * handed to `counts`, after which the displays are told to update; they get their texts from the
 * closures that `number` and `share` build. The tally is emptied when `JobDataBase` changes and on
 * each entry into stReady.
 */
#include "ifaces/barcode_ifc/ibcdataman.hpp"
#include "platform/vorn/interfaces/iresult.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/barcode_plugin/classes.hpp"
#include "plugins/barcode_plugin/results/grade_counts.hpp"

namespace {

using barcode::GradeCounts;
using vorn::Str;

/// Counts the job's barcode results by grade and shows each count and share.
class bcrescnt : public vorn::applobjct {
    enum State { stIni, stFault, stReady, stOperational };

    Attr<double> WrnTol{this, "WrnTol", {.init = 2.0, .min = 0.0, .max = 4.0}}; // kept for the configuration
    Attr<double> ErrTol{this, "ErrTol", {.init = 1.0, .min = 0.0, .max = 4.0}};
    Port<ibcdataman::Client> BCDataman{this, "BCDataman", required};
    Attr<Str> JobDataBase{this, "JobDataBase"};
    // The closures are built before `counts` is constructed, since it is declared further down.
    // That works because they capture `this` and don't read the tally until they are called.
    vorn::StrDisplay ANbrIf{this, "ANbrIf", {.onGetValue = number(GradeCounts::A, ".ANbrIf_onGetValue()")}};
    vorn::StrDisplay BNbrIf{this, "BNbrIf", {.onGetValue = number(GradeCounts::B, ".BNbrIf_onGetValue()")}};
    vorn::StrDisplay CNbrIf{this, "CNbrIf", {.onGetValue = number(GradeCounts::C, ".CNbrIf_onGetValue()")}};
    vorn::StrDisplay DNbrIf{this, "DNbrIf", {.onGetValue = number(GradeCounts::D, ".DNbrIf_onGetValue()")}};
    vorn::StrDisplay FNbrIf{this, "FNbrIf", {.onGetValue = number(GradeCounts::F, ".FNbrIf_onGetValue()")}};
    vorn::StrDisplay APercIf{this, "APercIf", {.onGetValue = share(GradeCounts::A, ".APercIf_onGetValue()")}};
    vorn::StrDisplay BPercIf{this, "BPercIf", {.onGetValue = share(GradeCounts::B, ".BPercIf_onGetValue()")}};
    vorn::StrDisplay CPercIf{this, "CPercIf", {.onGetValue = share(GradeCounts::C, ".CPercIf_onGetValue()")}};
    vorn::StrDisplay DPercIf{this, "DPercIf", {.onGetValue = share(GradeCounts::D, ".DPercIf_onGetValue()")}};
    vorn::StrDisplay FPercIf{this, "FPercIf", {.onGetValue = share(GradeCounts::F, ".FPercIf_onGetValue()")}};
    Port<iresult::Client> ResultPort{this, "ResultPort", required, {.cbResult = on(&bcrescnt::ResultPort_cbResult)}};

    GradeCounts counts;
    double lastResult = 0;

    // `trace` is captured as a pointer, not as a copy of the text, so callers have to pass
    // something that outlives the display, such as the string literals above.
    std::function<Str()> number(GradeCounts::Grade g, const char* trace) {
        return [this, g, trace] {
            diagn(trace);
            return Str(std::to_string(counts.number(g)));
        };
    }
    std::function<Str()> share(GradeCounts::Grade g, const char* trace) {
        return [this, g, trace] {
            diagn(trace);
            return Str(std::to_string(counts.share(g)) + " %");
        };
    }

    void ResultPort_cbResult() {
        const auto result = ResultPort.getResult();
        // A callback without a readable result counts as 0.0 and so raises the number of F.
        lastResult = result ? result->Value : 0.0;
        diagn(".ResultPort_cbResult Result: %le", lastResult);
        diagn(".bcrescnt_updateResults() ");
        counts.count(lastResult);
        using G = GradeCounts;
        diagn(".bcrescnt_updateResults() Anzahl a: %i b: %i c: %i D: %i f: %i", counts.number(G::A),
              counts.number(G::B), counts.number(G::C), counts.number(G::D), counts.number(G::F));
        diagn(".bcrescnt_calcPercentages() ");
        diagn(".bcrescnt_updateResults() Prozent a: %i b: %i c: %i D: %i f: %i", counts.share(G::A), counts.share(G::B),
              counts.share(G::C), counts.share(G::D), counts.share(G::F));
        diagn(".bcrescnt_updateDisplays() ");
        // All ten are refreshed because one result can move the other grades' shares as well:
        // after a single A its share is 100, and a following B makes it 50 to 50.
        for (vorn::StrDisplay* d :
             {&ANbrIf, &BNbrIf, &CNbrIf, &DNbrIf, &FNbrIf, &APercIf, &BPercIf, &CPercIf, &DPercIf, &FPercIf})
            d->update();
    }

    // A changed `JobDataBase` is the sign of a new job and restarts the tally at zero. Updates of
    // other attributes, such as the tolerances, leave the counts alone.
    void attr_postupd() override {
        if (!JobDataBase.changed()) {
            diagn(".__bcdataman_attr_postupd: Kein neuer Job geladen");
            return;
        }
        diagn(".__bcdataman_attr_postupd: Neuer Job wurde geladen");
        diagn(".__bcdataman_attr_postupd: Datenspeicher wird gelöscht");
        counts.clear();
    }

    void bcrescnt_initialize() { counts.clear(); }
    void enter_stOperational() { svrp_open(); }
    void leave_stOperational() { svrp_close(); }

    // stOperational lies inside stReady, so the tally is emptied before the object becomes
    // operational. Returning from stFault passes through stReady too and therefore also starts
    // from zero.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = bcrescnt;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,       top,     initial(stOperational), &T::bcrescnt_initialize},
            {stOperational, stReady, leaf,                   &T::enter_stOperational, &T::leave_stOperational},
        };
        // The first two rows form a choice: stIni goes to stReady if `rsc_check` holds, otherwise
        // the row without a condition leads to stFault.
        static constexpr Transition<T, State> transitions[] = {
            {stIni,         evTrans,     stReady, when(&T::rsc_check)},
            {stIni,         evTrans,     stFault},
            {stFault,       evRscReady,  stReady},
            {stReady,       evRscFault,  stFault},
            {stOperational, evRscChange, stOperational},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_bcrescnt = vorn::applclass<bcrescnt>("bcrescnt");
