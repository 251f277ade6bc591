// The state machine of a traffic-lamp class: each result that the owner judges lights the lamp of its class, a lamp
// that is lit already only holds on, and `Holding` seconds without a result put all three out, as does a result that
// the owner judges unusable. The owner derives from it, declares its result port, raises `evResult` for each result
// to judge and answers the three guards; the OK lamp is what none of them claims.
#pragma once

#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/common/lamps/traffic_lamps.hpp"

class LampAlarm : public vorn::applobjct {
protected:
    using Lamp = TrafficLamps::Lamp;
    enum State { stIni, stFault, stReady, stOperational, stIdle, stAllOffIsp, stOk, stWaitRsp, stWrn, stErr };
    enum Event { evResult = vorn::firstClassEvent, evRsp, evTimer };

    /// `name` begins the timer's traces, as "bcalarm"; `lampsOn` names the switch that lets results light the lamps.
    LampAlarm(const char* name, TrafficLamps::Names outputs, const vorn::Str& lampsOn);

    /// The result of the latest `evResult` puts every lamp out.
    virtual bool check_result_nocorr() = 0;
    /// It lights the error lamp, or the warning lamp.
    virtual bool check_result_err() = 0;
    virtual bool check_result_wrn() = 0;

    /// The hold stops; with the lamps switched off they all go out.
    void followSwitch();

    TrafficLamps lamps;
    vorn::StrDisplay StateDsp;
    Attr<vorn::Str> JobDataBase;
    Attr<bool> LampsOn;
    Attr<int32_t> Holding; ///< s

private:
    vorn::Timer hold;
    const char* name_;

    vorn::Str StateDsp_onGetValue();
    bool check_ok_lamp();
    bool check_wrn_lamp();
    bool check_err_lamp();
    void light(Lamp lamp, const char* trace);
    void set_ok_lamp();
    void set_wrn_lamp();
    void set_err_lamp();
    void set_all_lamps_off();
    void arm_timer();
    void enter_stOperational();
    void leave_stOperational();
    void enter_stIdle();

    vorn::Tables tables() override;
};
