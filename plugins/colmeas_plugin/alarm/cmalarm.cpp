#include "platform/vorn/interfaces/iresult.hpp"
#include "plugins/colmeas_plugin/classes.hpp"
#include "plugins/common/lamps/lamp_alarm.hpp"

#include <cmath>

namespace {

/// The colour lamps: the overall alarm number of each measurement lights OK (1), warning (2) or error (3); 4, a
/// measurement that could not be evaluated, puts all out, and so does `Holding` seconds without a result. The
/// tenths (3.1, the first result after the inspect value changed) light the lamp of their class.
class cmalarm : public LampAlarm {
    Port<iresult::Client> scpResult{this, "scpResult", required, {.cbResult = on(&cmalarm::scpResult_cbResult)}};

    int16_t resultClass = 0; ///< the alarm number truncated: 3.1 is 3

public:
    cmalarm() : LampAlarm("cmalarm", {"scpOk", "scpWrn", "scpErr"}, "LampOn") {}

private:
    void scpResult_cbResult() {
        const auto result = scpResult.getResult();
        const double value = result ? result->Value : 0.0;
        resultClass = int16_t(std::trunc(value));
        const bool tenths = int(std::lround(value * 10)) % 10 != 0;
        diagn(".scpResult_cbResult Res:%f m_Res:%i reschange:%i\n", value, int(resultClass), int(tenths));
        if (resultClass > 0 && *LampsOn)
            fsm_event(evResult);
    }

    bool check_result(const char* name, int16_t wanted) const {
        diagn(".%s() Result: %i\n", name, int(resultClass));
        const bool verdict = resultClass == wanted;
        diagn(verdict ? ".%s() return true \n" : ".%s() return false \n", name);
        return verdict;
    }
    bool check_result_nocorr() override { return check_result("check_result_nocorr", 4); }
    bool check_result_err() override { return check_result("check_result_err", 3); }
    bool check_result_wrn() override { return check_result("check_result_wrn", 2); }

    void attr_postupd() override {
        followSwitch();
        diagn(".__cmalarm_attr_postupd Holding:%i\n", int(*Holding));
        if (JobDataBase.changed())
            rsc_change();
    }
};

} // namespace

const vorn::ApplClass class_cmalarm = vorn::applclass<cmalarm>("cmalarm");
