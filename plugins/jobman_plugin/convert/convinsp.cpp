#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/convert/converter.hpp"
#include "plugins/jobman_plugin/frame/catalogue.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

namespace {

using namespace convert::words;
namespace Resol = tables::InspResol;

/// The inspection's resolution and the flashes of the automatic scan. A job without a resolution gets the default of
/// the selection list `DovResolution`.
class convinsp : public convert::converter {
public:
    convinsp() : converter("convinsp") {}

private:
    std::span<const Read> reads() const override {
        static const Read list[] = {{Resol::name, Resol::columns()},
                                    {"FlashAutoScan", Resol::FlashAutoScan()},
                                    {"DovResolution", tables::Choices::columns(tables::Choices::Real), From::Sel}};
        return list;
    }

    bool prepwrite(const dbacccont& found, dbacccont& writes) override {
        diagn(".convinsp_prepwrite() \n");
        vorn::Mrcrd resolution = found.result(0);
        const vorn::Mrcrd& choices = found.result(2);
        if (resolution.empty()) {
            resolution.redef(Resol::columns());
            if (!resolution.resize(1))
                return false;
            resolution.set(0, Resol::ResolId, "");
            resolution.set(0, Resol::ResolVal, 0.0);
            if (choices.empty())
                diagn(".convinsp_prepwrite() Default failure Resolution-Table empty \n");
            if (const auto entry = edit::defaultOf(choices)) {
                resolution.set(0, Resol::ResolId, choices.get(*entry, tables::Catalogue::Id));
                resolution.set(0, Resol::ResolVal, choices.get(*entry, tables::Choices::Real));
            }
            resolution.set(0, Resol::CamInspect, "");
        }
        writes.erase(sys(Resol::name), idatabase::AllRows).insert(sys(Resol::name), resolution);
        writes.erase(sys("FlashAutoScan"), idatabase::AllRows).insert(sys("FlashAutoScan"), found.result(1));
        return true;
    }
};

} // namespace

const vorn::ApplClass class_convinsp = vorn::applclass<convinsp>("convinsp");
