// The main settings page: the reactivation time and the two speed percentages, row 0 of `MainDscr`, and the
// computer's date and time, which go to the clock service rather than to the store. The page answers a start at once.
//
// A date or time entry freezes the shown date and time until the next control command; it is handed to the clock once,
// at the next apply or commit of the same edit, and only when it names a real date and time. A cancel, abort or detach
// forgets it.
#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/servicepage.hpp"
#include "plugins/service_plugin/tables.hpp"

#include "platform/vorn/values/text.hpp"

#include <chrono>

namespace service {
namespace {

namespace Main = tables::MainDscr;

bool isValid(const vorn::ymddate& date, const vorn::hmstime& time) {
    const std::chrono::year_month_day day{std::chrono::year(date.year), std::chrono::month(date.month),
                                          std::chrono::day(date.day)};
    return day.ok() && time.hour < 24 && time.minute < 60 && time.second < 60;
}

} // namespace

class servicemain : public servicepage {
public:
    servicemain() : servicepage({.watch = false, .namedLoadTrace = true, .modifyTrace = ".DataPort_cbModify() \n"}) {}

private:
    void take_loaded() override {
        reactivate = table.value(Main::ReactivateTime, std::int16_t{0});
        speedX = table.value(Main::SpeedPercentageX, std::int16_t{100});
        speedY = table.value(Main::SpeedPercentageY, std::int16_t{100});
        diagn(".servicemain_get_loadeddata() OK! ReactivateTime: %i\n", reactivate);
        for (vorn::StrFillin* field : {&ReactivateTime, &SpeedPercentageX, &SpeedPercentageY})
            field->update();
    }

    void put_values() override {
        diagn(".enter_stEditWriteData (ReactivateTime=%i) %d\n", reactivate, 2);
        table.row0()
            .set(Main::ReactivateTime, reactivate)
            .set(Main::SpeedPercentageX, speedX)
            .set(Main::SpeedPercentageY, speedY);
    }

    std::vector<vorn::PanelElement*> editables() override {
        return {&ReactivateTime,   &SpeedPercentageX, &SpeedPercentageY, &ServSelectorDay, &ServSelectorMonth,
                &ServSelectorYear, &ServSelectorHour, &ServSelectorMin,  &ServSelectorSec};
    }

    void on_ctrl(std::int16_t command) override {
        dateEdited = false;
        if (command == ieditctrl::Command::Cancel)
            datePending = false;
        if (command != ieditctrl::Command::Commit && command != ieditctrl::Command::Apply)
            return;
        if (!std::exchange(datePending, false))
            return;
        if (!isValid(pendingDate, pendingTime)) {
            diagn(".servicemain_setDateTime no such date or time: %s %s\n", vorn::toText(pendingDate),
                  vorn::toText(pendingTime));
            return;
        }
        TimerPort.setDateTime(pendingDate, pendingTime);
    }

    void on_release() override { datePending = false; }

    void TimerPort_cbClock() {
        if (dateEdited) {
            clockHold = 2;
            return;
        }
        if (clockHold > 0) {
            --clockHold;
            return;
        }
        if (const std::optional<itimerdrv::DateTime> now = TimerPort.getDateTime()) {
            shownDate = now->Date;
            shownTime = now->Time;
        }
        for (vorn::StrFillin* field : {&ServSelectorDay, &ServSelectorMonth, &ServSelectorYear, &ServSelectorHour,
                                       &ServSelectorMin, &ServSelectorSec})
            field->update();
    }

    /// An element of the shown date or time: never refused, and no write.
    template <class T>
    NumberField::Setup dateEntry(T& element, Parse parse) {
        return {.parse = parse,
                .get = [&element] { return static_cast<double>(element); },
                .set =
                    [this, &element](double value) {
                        dateEdited = true;
                        element = static_cast<T>(value);
                        pendingDate = shownDate;
                        pendingTime = shownTime;
                        datePending = true;
                    },
                .editable = [this] { return editActive(); },
                .writes = false};
    }

    NumberField::Setup speedEntry(std::int16_t& value) {
        return {.parse = Parse::Int16,
                .get = [&value] { return static_cast<double>(value); },
                .set = [&value](double entry) { value = static_cast<std::int16_t>(entry); }};
    }

    Attr<double> MinReactivateTime{this, "MinReactivateTime", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxReactivateTime{this, "MaxReactivateTime", {.init = 99.0, .min = -1000000.0, .max = 1000000.0}};
    Port<itimerdrv::Client> TimerPort{this, "TimerPort", required, {.cbClock = on(&servicemain::TimerPort_cbClock)}};

    std::int16_t reactivate = 0;
    std::int16_t speedX = 100;
    std::int16_t speedY = 100;
    vorn::ymddate shownDate{};
    vorn::hmstime shownTime{};
    vorn::ymddate pendingDate{};
    vorn::hmstime pendingTime{};
    bool dateEdited = false;  ///< from a date or time entry until the holder's next control command
    bool datePending = false; ///< an entry of this edit that the clock has not yet been given
    std::int16_t clockHold = 0;
    PageTable table{this, "MainDscr", tables::rdfMainDscr()};

    NumberField ReactivateTime{this,
                               "ReactivateTime",
                               {.parse = Parse::Int16,
                                .get = [this] { return static_cast<double>(reactivate); },
                                .set = [this](double value) { reactivate = static_cast<std::int16_t>(value); },
                                .limits = minMax(MinReactivateTime, MaxReactivateTime)}};
    NumberField SpeedPercentageX{this, "SpeedPercentageX", speedEntry(speedX)};
    NumberField SpeedPercentageY{this, "SpeedPercentageY", speedEntry(speedY)};
    NumberField ServSelectorDay{this, "ServSelectorDay", dateEntry(shownDate.day, Parse::Uint8)};
    NumberField ServSelectorMonth{this, "ServSelectorMonth", dateEntry(shownDate.month, Parse::Uint8)};
    NumberField ServSelectorYear{this, "ServSelectorYear", dateEntry(shownDate.year, Parse::Int16)};
    NumberField ServSelectorHour{this, "ServSelectorHour", dateEntry(shownTime.hour, Parse::Uint8)};
    NumberField ServSelectorMin{this, "ServSelectorMin", dateEntry(shownTime.minute, Parse::Uint8)};
    NumberField ServSelectorSec{this, "ServSelectorSec", dateEntry(shownTime.second, Parse::Uint8)};
};

} // namespace service

const vorn::ApplClass class_servicemain = vorn::applclass<service::servicemain>("servicemain");
