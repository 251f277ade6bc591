// The converters that copy their tables as they stand: every table read from the job is erased in the machine
// configuration and inserted again with the job's rows, all erasures first.
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/convert/converter.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

#include <vector>

namespace {

using namespace convert::words;

class copier : public convert::converter {
protected:
    copier(std::string_view className, std::vector<Read> tables) : converter(className), tables_(std::move(tables)) {}

private:
    std::span<const Read> reads() const override { return tables_; }

    bool prepwrite(const dbacccont& found, dbacccont& writes) override {
        diagn(".%s_prepwrite() \n", className());
        for (const Read& table : tables_)
            writes.erase(sys(table.table), idatabase::AllRows);
        for (std::size_t index = 0; index < tables_.size(); ++index)
            writes.insert(sys(tables_[index].table), found.result(index));
        return true;
    }

    std::vector<Read> tables_;
};

/// The inspection's sensitivity sets, its masks and their shapes.
struct convzel : copier {
    convzel()
        : copier("convzel", {{"ZelSensiSets", tables::ZelSensiSetsColumns()},
                             {"ZelMaskSets", tables::ZelMaskSetsColumns()},
                             {"ElipsCoord", tables::ElipsCoordColumns()},
                             {"RectCoord", tables::RectCoordColumns()},
                             {"PolyCoord", tables::PolyCoordColumns()}}) {}
};

/// Which defect classes fire the markers.
struct convzelmarker : copier {
    convzelmarker() : copier("convzelmarker", {{"ZelMarkerParam", tables::ZelMarkerParamColumns()}}) {}
};

struct convillum : copier {
    convillum() : copier("convillum", {{"IllumDscr", tables::IllumDscrColumns()}}) {}
};

/// The job's colours and the print forms that print them.
struct convcolor : copier {
    convcolor()
        : copier("convcolor", {{"PrintColor", tables::PrintColorColumns()},
                               {tables::PrintForm::name, tables::PrintForm::columns()}}) {}
};

/// The layout of the impressions on the format.
struct convimpress : copier {
    convimpress() : copier("convimpress", {{tables::PrintImpress::name, tables::PrintImpress::columns()}}) {}
};

} // namespace

const vorn::ApplClass class_convzel = vorn::applclass<convzel>("convzel");
const vorn::ApplClass class_convzelmarker = vorn::applclass<convzelmarker>("convzelmarker");
const vorn::ApplClass class_convillum = vorn::applclass<convillum>("convillum");
const vorn::ApplClass class_convcolor = vorn::applclass<convcolor>("convcolor");
const vorn::ApplClass class_convimpress = vorn::applclass<convimpress>("convimpress");
