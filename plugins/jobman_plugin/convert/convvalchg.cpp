#include "plugins/common/trigger/pulses.hpp"
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/convert/converter.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

namespace {

using namespace convert::words;

constexpr Field<Str> Value{"Value"};
constexpr Field<Str> TrigId{"TrigId"};
constexpr Field<std::int32_t> DigitRes{"DigitRes"};
constexpr Field<std::int16_t> DigitMult{"DigitMult"};
constexpr Field<std::int16_t> DigitDiv{"DigitDiv"};
constexpr Field<double> MmPerRevol{"MmPerRevol"};
constexpr Field<std::int32_t> DigPerFormat{"DigPerFormat"};
constexpr Field<std::int16_t> Mode{"Mode"};
constexpr Field<std::int16_t> EncDir{"EncDir"};
constexpr Field<std::int16_t> EncDirNorm{"EncDirNorm"};
constexpr Field<std::int16_t> EncDirRevers{"EncDirRevers"};
constexpr Field<double> StdstllSpeed{"StdstllSpeed"};
constexpr Field<double> StdstllSpeedFrq{"StdstllSpeedFrq"};
constexpr Field<double> StdstllHyst{"StdstllHyst"};
constexpr Field<double> StdstllHystFrq{"StdstllHystFrq"};
constexpr Field<std::int16_t> GearEnc{"GearEnc"};
constexpr Field<std::int16_t> GearPrintCyl{"GearPrintCyl"};
constexpr Field<std::int16_t> TeethPerRevol{"TeethPerRevol"};
constexpr Field<bool> Activ{"Activ"};
constexpr Field<double> BaseValue{"BaseValue"};

enum Query { qValue, qProduct, qPrint, qUnits };

/// Prepares the machine's trigger units for the job: the unit that serves the job's format value (`ValDgtz`) becomes
/// the active one, and every unit gets its pulses per format, its encoder direction for the job's print side and its
/// standstill frequencies; the gear wheel's base value follows the active unit.
class convvalchg : public convert::converter {
public:
    convvalchg() : converter("convvalchg") {}

private:
    Attr<vorn::Mstrpair> ValDgtz{this, "ValDgtz"};
    Attr<Str> Reverse{this, "Reverse"};

    std::span<const Read> reads() const override {
        static const Read list[] = {
            {"ValueTransf", vorn::Rcrddscr("Unit:string,Value:string,Numerator:double,Denominator:double"), From::Job,
             "[]\nUnit\nformat"},
            {tables::ProductDscr::name, tables::ProductDscr::columns()},
            {tables::PrintProcess::name, vorn::Rcrddscr{tables::PrintProcess::Konter}},
            {"TriggerUnit",
             vorn::Rcrddscr("TrigId:string,DigitRes:int32,DigitMult:int16,DigitDiv:int16,MmPerRevol:double,"
                            "RevolPerDigit:double,DigPerFormat:int32,Mode:int16,EncDir:int16,EncDirNorm:int16,"
                            "EncDirRevers:int16,Simulation:bool,SigRange:int16,AccelHyst:double,SpeedHyst:double,"
                            "StdstllSpeed:double,StdstllSpeedFrq:double,StdstllHyst:double,StdstllHystFrq:double,"
                            "GearEnc:int16,GearPrintCyl:int16,ZeroPosWH:int32,TeethPerRevol:int16,Activ:bool"),
             From::Sys},
        };
        return list;
    }

    Str triggerOf(const Str& value) const {
        Str trigger;
        for (const vorn::Strpair& pair : *ValDgtz)
            if (pair.first == value)
                trigger = pair.second;
        return trigger;
    }

    void setPulses(Mrcrd::Row unit, double format) {
        const trigger::Digitizer digitizer{.DigitRes = unit[DigitRes],
                                           .DigitMult = unit[DigitMult],
                                           .DigitDiv = unit.tryGet(DigitDiv).value_or(1),
                                           .MmPerRevol = unit[MmPerRevol],
                                           .Mode = unit[Mode],
                                           .GearEnc = unit.tryGet(GearEnc),
                                           .GearPrintCyl = unit.tryGet(GearPrintCyl)};
        const trigger::Pulses found = trigger::pulsesPerFormat(digitizer, format);
        if (found.fault == trigger::PulsesFault::MmPerRevolZero)
            return diagn(".convvalchg_prepwrite() failure - MmPerRevol == 0.0\n");
        if (found.fault == trigger::PulsesFault::DigitDivZero)
            return diagn(".convvalchg_prepwrite() failure - DigitDiv == 0\n");
        if (found.fault == trigger::PulsesFault::GearPrintCylZero)
            diagn(".convvalchg_prepwrite() failure - GearPrintCyl == 0\n");
        diagn(".convvalchg_prepwrite() DigitizerMulti=%d DigitizerDivisor=%d digitres=%ld mm_per_revol=%f "
              "result=%ld \n",
              digitizer.DigitMult, digitizer.DigitDiv, digitizer.DigitRes, digitizer.MmPerRevol, *found.pulses);
        unit.set(DigPerFormat, *found.pulses);
    }

    /// Formats per second at a standstill speed in m/min, for a format in mm.
    void setFrequency(Mrcrd::Row unit, Field<double> speed, Field<double> frequency, const char* name, double format) {
        if (format == 0.0)
            return diagn(".convvalchg_prepwrite() failure - format == 0\n");
        const double value = unit.tryGet(speed).value_or(0) * 100 / (format * 6);
        diagn(".convvalchg_prepwrite()  %s = %f:  %s = %f  format = %f \n", name, value, speed.name,
              unit.tryGet(speed).value_or(0), format);
        unit.set(frequency, value);
    }

    bool prepwrite(const dbacccont& found, dbacccont& writes) override {
        diagn(".convvalchg_prepwrite() \n");
        Mrcrd units = found.result(qUnits);
        const Mrcrd& product = found.result(qProduct);
        Mrcrd unitDefine(vorn::Rcrddscr{BaseValue});
        if (!unitDefine.resize(1))
            return false;
        double base = 1.0;
        const Str value = found.result(qValue).get(0, Value);
        diagn(".current Value = '%s' \n", value);
        const Str konter = found.result(qPrint).get(0, tables::PrintProcess::Konter);
        diagn(".convvalchg_prepwrite(): Konter:%s \n", konter);
        const Str trigger = triggerOf(value);
        diagn(".current Trigger = '%s' \n", trigger);
        for (Mrcrd::Row unit : units) {
            diagn(".TrigId = '%s' \n", unit[TrigId]);
            const bool active = unit[TrigId] == trigger;
            unit.set(Activ, active);
            if (product.empty())
                continue;
            const double format = product.get(0, tables::ProductDscr::FormatLength);
            if (active) {
                if (unit[TeethPerRevol] == 0)
                    diagn(".convvalchg_prepwrite() failure - TeethPerRevol == 0\n");
                else
                    base = unit[MmPerRevol] / unit[TeethPerRevol];
            }
            setPulses(unit, format);
            const std::int16_t direction =
                konter == *Reverse ? unit.tryGet(EncDirRevers).value_or(0) : unit.tryGet(EncDirNorm).value_or(0);
            diagn(".convvalchg_prepwrite(): Reverse:%s EncDir:%i\n", *Reverse, direction);
            unit.set(EncDir, direction);
            setFrequency(unit, StdstllSpeed, StdstllSpeedFrq, "StdstllSpeedFrq", format);
            setFrequency(unit, StdstllHyst, StdstllHystFrq, "StdstllHystFrq", format);
        }
        diagn(".convvalchg_prepwrite() ende \n");
        unitDefine.set(0, BaseValue, base);
        writes.erase(sys("TriggerUnit"), idatabase::AllRows)
            .insert(sys("TriggerUnit"), units)
            .update(sys("UnitDefine"), "[]\nUnitKey\ngearwheel", unitDefine);
        return true;
    }
};

} // namespace

const vorn::ApplClass class_convvalchg = vorn::applclass<convvalchg>("convvalchg");
