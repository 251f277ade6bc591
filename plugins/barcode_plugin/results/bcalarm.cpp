#include "platform/vorn/interfaces/iresult.hpp"
#include "plugins/barcode_plugin/classes.hpp"
#include "plugins/common/lamps/lamp_alarm.hpp"

namespace {

/// The traffic lamp of the barcode grades: each result lights the lamp of its class, error at or below `ErrTol`,
/// warning at or below `WrnTol`, else OK, and all go off `Holding` seconds after the last result.
class bcalarm : public LampAlarm {
    Attr<double> WrnTol{this, "WrnTol", {.init = 4.0, .min = 0.0, .max = 100.0}};
    Attr<double> ErrTol{this, "ErrTol", {.init = 4.0, .min = 0.0, .max = 100.0}};
    Port<iresult::Client> ResultPort{this, "ResultPort", required, {.cbResult = on(&bcalarm::ResultPort_cbResult)}};

    double lastResult = 0;

public:
    bcalarm() : LampAlarm("bcalarm", {"OkPort", "WrnPort", "ErrPort"}, "TrafficLampOn") {}

private:
    void ResultPort_cbResult() {
        const auto result = ResultPort.getResult();
        lastResult = result ? result->Value : -1.0;
        diagn(".ResultPort_cbResult %f\n", lastResult);
        if (lastResult >= 0.0 && *LampsOn)
            fsm_event(evResult);
    }

    bool check_result_nocorr() override { return false; } // every grade lights a lamp
    bool check_result_err() override {
        diagn(".check_result_err() ErrorTol: %f Result: %f\n", *ErrTol, lastResult);
        const bool err = TrafficLamps::judge(lastResult, ErrTol, WrnTol) == Lamp::Error;
        diagn(err ? ".check_result_err() return true \n" : ".check_result_err() return false \n");
        return err;
    }
    bool check_result_wrn() override {
        diagn(".check_result_wrn() WarningTol: %f Result: %f\n", *WrnTol, lastResult);
        const bool wrn = WrnTol >= lastResult;
        diagn(wrn ? ".check_result_wrn() return true \n" : ".check_result_wrn() return false \n");
        return wrn;
    }

    void attr_postupd() override {
        followSwitch();
        if (*LampsOn && JobDataBase.changed())
            rsc_change();
    }
};

} // namespace

const vorn::ApplClass class_bcalarm = vorn::applclass<bcalarm>("bcalarm");
