#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/convert/converter.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

namespace {

using namespace convert::words;
namespace Form = tables::PrintForm;

constexpr Field<Str> PfId{"PfId"};
constexpr Field<Str> KeyUnit{"KeyUnit"};
constexpr Field<Str> RuId{"RuId"};
constexpr Field<Str> RefPu{"RefPu"};
constexpr Field<Str> PuId{"PuId"};
constexpr Field<Str> RegContr{"RegContr"};

/// With the instance and the group of the mark, which the job holds and the print-mark measurement reads.
vorn::Rcrddscr groupColumns() {
    return vorn::Rcrddscr("PfId:string,RmGroup:string,RpGroup:string,InstId:string,PiId:string,PgId:string");
}

enum Query { qGroups, qForms, qJobRegister, qRegister, qUnits };

/// The print forms' register groups, and the register units' reference: a unit refers to the job's key unit exactly
/// when it carries a print form that is assigned to a group. The key unit also goes into the machine's `RegGlobal`.
class convassign : public convert::converter {
public:
    convassign() : converter("convassign") {}

private:
    std::span<const Read> reads() const override {
        static const Read list[] = {
            {"PmgrpPform", groupColumns()},
            {Form::name, Form::columns()},
            {"RegGlobal", vorn::Rcrddscr{KeyUnit}},
            {"RegGlobal", vorn::Rcrddscr("KeyUnit:string,CycleTime:string,IncrSmall:string,IncrLarge:string"),
             From::Sys},
            {"RegUnit", vorn::Rcrddscr{RuId, RefPu, PuId, RegContr}, From::Sys},
        };
        return list;
    }

    bool prepwrite(const dbacccont& found, dbacccont& writes) override {
        const Mrcrd& units = found.result(qUnits);
        Mrcrd references(vorn::Rcrddscr{RuId, RefPu, PuId, RegContr});
        if (!references.resize(units.size()))
            return false;
        diagn(".convassign_prepwrite() \n");
        const Mrcrd& groups = found.result(qGroups);
        const Mrcrd& forms = found.result(qForms);
        const Str keyUnit = found.result(qJobRegister).get(0, KeyUnit);
        Mrcrd machine = found.result(qRegister);
        machine.set(0, KeyUnit, keyUnit);
        for (std::size_t index = 0; index < units.size(); ++index) {
            const auto unit = units[index];
            Str reference;
            for (auto form : forms)
                if (form[Form::PuId] == unit[PuId] && groups.contains(PfId, form[Form::PfId]))
                    reference = keyUnit;
            references[index]
                .set(PuId, unit[PuId])
                .set(RegContr, unit[RegContr])
                .set(RuId, unit[RuId])
                .set(RefPu, reference);
        }
        writes.erase(sys("PmgrpPform"), idatabase::AllRows)
            .erase(sys("RegUnit"), idatabase::AllRows)
            .update(sys("RegGlobal"), idatabase::AllRows, machine)
            .insert(sys("RegUnit"), references)
            .insert(sys("PmgrpPform"), groups);
        return true;
    }
};

} // namespace

const vorn::ApplClass class_convassign = vorn::applclass<convassign>("convassign");
