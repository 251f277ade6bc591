#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/convert/converter.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

namespace {

using namespace convert::words;

constexpr Field<vorn::Str> PfId{"PfId"};

vorn::Rcrddscr impressionColumns() {
    return vorn::Rcrddscr("ImpId:string,Descr:string,PDZ:double,PRW:double,AniloxFwd:double,AniloxRev:double,"
                          "PrintcylFwd:double,PrintcylRev:double,PfId:string");
}

/// The impression forms of the print forms that are assigned to a mark group, with the assignment itself.
class convaiass : public convert::converter {
public:
    convaiass() : converter("convaiass") {}

private:
    std::span<const Read> reads() const override {
        static const Read list[] = {{"PmgrpPform", vorn::Rcrddscr("PiId:string,PgId:string,PfId:string")},
                                    {"ImpForm", impressionColumns()}};
        return list;
    }

    bool prepwrite(const dbacccont& found, dbacccont& writes) override {
        diagn(".convaiass_prepwrite() \n");
        const Mrcrd& groups = found.result(0);
        const Mrcrd forms =
            found.result(1).filter([&](Mrcrd::ConstRow form) { return groups.contains(PfId, form[PfId]); });
        diagn(".convaiass_prepwrite(size=%i )\n", groups.size());
        writes.erase(sys("PmgrpPform"), idatabase::AllRows)
            .erase(sys("ImpForm"), idatabase::AllRows)
            .insert(sys("PmgrpPform"), groups)
            .insert(sys("ImpForm"), forms);
        return true;
    }
};

} // namespace

const vorn::ApplClass class_convaiass = vorn::applclass<convaiass>("convaiass");
