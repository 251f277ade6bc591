#include "platform/vorn/sections/parser.hpp"
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/convert/converter.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

namespace {

using namespace convert::words;
namespace Global = tables::SysGlobal;

/// The job's name, customer, comment and date of the last print, into this machine's row of `SysGlobal`. Other
/// machines' rows, and this row's other columns, stay as they are.
class convadmin : public convert::converter {
public:
    convadmin() : converter("convadmin") {}

private:
    Attr<Str> MachId{this, "MachId"};

    std::span<const Read> reads() const override {
        static const Read list[] = {{"JobDscr", Global::job()},
                                    {Global::name, vorn::Rcrddscr{Global::MachId}, From::Sys}};
        return list;
    }

    bool prepwrite(const dbacccont& found, dbacccont& writes) override {
        const Mrcrd& job = found.result(0);
        Mrcrd row(Global::job());
        if (!row.resize(1))
            return false;
        row[0]
            .set(Global::JobName, job.get(0, Global::JobName))
            .set(Global::Customer, job.get(0, Global::Customer))
            .set(Global::Comment, job.get(0, Global::Comment))
            .set(Global::LastPrint, job.get(0, Global::LastPrint));
        if (!found.result(1).contains(Global::MachId, *MachId))
            diagn(".convadmin_prepwrite() no row of MachId %s\n", *MachId);
        writes.update(sys(Global::name), "[]\nMachId\n" + vorn::escapeField(*MachId), row);
        return true;
    }
};

} // namespace

const vorn::ApplClass class_convadmin = vorn::applclass<convadmin>("convadmin");
