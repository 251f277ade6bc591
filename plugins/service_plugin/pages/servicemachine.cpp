// The machine page: the operating speed, the acceleration limit and the web length of the press, row 0 of `MachDscr`.
// Its width and rotation are written back as they were loaded.
#include "plugins/service_plugin/pages/servicepage.hpp"

#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/tables.hpp"

namespace service {
namespace {

namespace Mach = tables::MachDscr;

// Rounds only the text shown: a speed of 12.34 appears as "12.3", while the member, and the row
// written from it, keep 12.34.
vorn::Str oneDecimal(double value) {
    return fixedText(value, 1);
}

} // namespace

class servicemachine : public servicepage {
public:
    servicemachine() : servicepage({.namedLoadTrace = true, .modifyTrace = ".DataPort_cbModify() \n"}) {}

private:
    // `take_data` calls this once the rows of `machDscr` have been replaced, so the members take
    // the new load and drop whatever was entered before it.
    void take_loaded() override {
        oprSpeed = machDscr.value(Mach::OprSpeed, 0.0);
        accLimit = machDscr.value(Mach::AccLimit, 0.0);
        machWebLen = machDscr.value(Mach::MachWebLen, 0.0);
        // Width and rotation are read for the trace alone. No member holds them; they stay in the
        // row buffer, which the next write sends back.
        diagn(".servicemachine_get_loadeddata() OK! OprSpeed: %f, AccLimit: %f, MachWebLen %f, MachWebWidth=%d, "
              "Rotation=%d\n",
              oprSpeed, accLimit, machWebLen, machDscr.value(Mach::MachWebWidth, std::int16_t{0}),
              machDscr.value(Mach::Rotation, std::int16_t{0}));
        // The members were changed without passing through the fields' setters, so each field has
        // to be told to show its value again.
        for (vorn::StrFillin* field : {&OprSpeedIf, &AccLimitIf, &MachWebLenIf})
            field->update();
    }

    // Runs at the start of a write, before the table is erased and inserted again from its buffer.
    // A value not copied here would go out as it was last loaded.
    void put_values() override {
        diagn(".enter_stWriteUserData (OprSpeed=%f, AccLimit=%f, MachWebLen=%f) %d\n", oprSpeed, accLimit, machWebLen,
              2);
        // `row0` appends a row when the load gave none, so an empty table gets its first row here.
        // Only these columns are set; the others keep their contents.
        machDscr.row0().set(Mach::OprSpeed, oprSpeed).set(Mach::AccLimit, accLimit).set(Mach::MachWebLen, machWebLen);
    }

    // `enable_edit` switches exactly these elements. Number fields start disabled, so one left out
    // of this list would never be opened by an edit.
    std::vector<vorn::PanelElement*> editables() override { return {&OprSpeedIf, &AccLimitIf, &MachWebLenIf}; }

    // Bounds the limit attributes themselves, not the operator's entry. An entry is checked
    // against the Min and Max attributes, which start at 0 and 1 here.
    static constexpr vorn::AttrOptions<double> range(double init) {
        return {.init = init, .min = -1000000.0, .max = 1000000.0};
    }

    Attr<double> MinOprSpeed{this, "MinOprSpeed", range(0.0)};
    Attr<double> MaxOprSpeed{this, "MaxOprSpeed", range(1.0)};
    Attr<double> MinAccLimit{this, "MinAccLimit", range(0.0)};
    Attr<double> MaxAccLimit{this, "MaxAccLimit", range(1.0)};
    Attr<double> MinMachWebLen{this, "MinMachWebLen", range(0.0)};
    Attr<double> MaxMachWebLen{this, "MaxMachWebLen", range(1.0)};
    Attr<double> MinMinCorr{this, "MinMinCorr", range(0.0)}; // accepted, not used

    double oprSpeed = 0;
    double accLimit = 0;
    double machWebLen = 0;
    PageTable machDscr{this, "MachDscr", tables::rdfMachDscr()};

    NumberField OprSpeedIf{this,
                           "OprSpeedIf",
                           {.get = [this] { return oprSpeed; },
                            .set = [this](double value) { oprSpeed = value; },
                            .limits = minMax(MinOprSpeed, MaxOprSpeed),
                            .format = oneDecimal}};
    NumberField AccLimitIf{this,
                           "AccLimitIf",
                           {.get = [this] { return accLimit; },
                            .set = [this](double value) { accLimit = value; },
                            .limits = minMax(MinAccLimit, MaxAccLimit),
                            .format = oneDecimal}};
    NumberField MachWebLenIf{this,
                             "MachWebLenIf",
                             {.get = [this] { return machWebLen; },
                              .set = [this](double value) { machWebLen = value; },
                              .limits = minMax(MinMachWebLen, MaxMachWebLen),
                              .format = oneDecimal}};
};

} // namespace service

const vorn::ApplClass class_servicemachine = vorn::applclass<service::servicemachine>("servicemachine");
