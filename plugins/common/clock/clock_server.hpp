// The base of the clock drivers: the port that serves the date and time, the panel's two displays of them, and the
// date and time that both show. A driver keeps `now` and `clock` up to date and answers the two setters.
#pragma once

#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/calendar.hpp"
#include "platform/vorn/values/text.hpp"

#include <cstdint>

namespace clockdrv {

class ClockServer : public vorn::applobjct {
protected:
    explicit ClockServer(vorn::Role portRole = vorn::Role::plain)
        : TimerPort{this,
                    "TimerPort",
                    {.getClock = on(&ClockServer::TimerPort_getClock),
                     .getDateTime = on(&ClockServer::TimerPort_getDateTime),
                     .setClock = on(&ClockServer::TimerPort_setClock),
                     .setDateTime = on(&ClockServer::TimerPort_setDateTime)},
                    portRole} {}

    Port<itimerdrv::Server> TimerPort;
    vorn::StrDisplay DateIf{this, "DateIf", {.onGetValue = on(&ClockServer::DateIf_onGetValue), .onAbort = [this] {
                                                 diagn(".DateIf_onAbort()\n");
                                             }}};
    vorn::StrDisplay TimeIf{this, "TimeIf", {.onGetValue = on(&ClockServer::TimeIf_onGetValue), .onAbort = [this] {
                                                 diagn(".TimeIf_onAbort()\n");
                                             }}};

    vorn::LocalTime now;    ///< the local date and time, as of the last tick or setting
    std::int32_t clock = 0; ///< seconds since 1970

    virtual void TimerPort_setClock(const vorn::cltpctxt& client, std::int32_t seconds) = 0;
    virtual void TimerPort_setDateTime(const vorn::cltpctxt& client, const vorn::ymddate& date,
                                       const vorn::hmstime& time) = 0;

private:
    std::int32_t TimerPort_getClock() const {
        diagn(".TimerPort_getClock = %d\n", clock);
        return clock;
    }

    itimerdrv::DateTime TimerPort_getDateTime() const {
        diagn(".TimerPort_getDateTime\n");
        return {now.date, now.time};
    }

    vorn::Str DateIf_onGetValue() const {
        diagn(".DateIf_onGetValue()\n");
        return vorn::toText(now.date);
    }

    vorn::Str TimeIf_onGetValue() const {
        diagn(".TimeIf_onGetValue()\n");
        return vorn::toText(now.time);
    }
};

} // namespace clockdrv
