#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/convert/converter.hpp"
#include "plugins/jobman_plugin/frame/catalogue.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

namespace {

using namespace convert::words;
namespace Bc = tables::BcGlobal;
namespace Entry = tables::Catalogue;

/// With the two columns of the general report, which only the converter carries.
vorn::Rcrddscr globalColumns() {
    return {Bc::SettingId,
            Bc::WarnLevVal,
            Bc::WarnLevId,
            Bc::ErrLevVal,
            Bc::ErrLevId,
            Bc::HornActive,
            Bc::LampActive,
            Bc::Overlay,
            Bc::ErrRepVal,
            Bc::ErrRepId,
            vorn::Field<std::int16_t>{"GenRepVal"},
            vorn::Field<Str>{"GenRepId"},
            Bc::BarcodeId};
}

/// The barcode verification's settings. A job without them gets a row of the selection lists' defaults: the default
/// error report, the default level as the error level and the level two steps beyond it as the warning level.
class convbc : public convert::converter {
public:
    convbc() : converter("convbc") {}

private:
    Attr<Str> BCdefault{this, "BCdefault"};
    Attr<Str> BcId{this, "BcId"};

    std::span<const Read> reads() const override {
        static const Read list[] = {{Bc::name, globalColumns()},
                                    {tables::BcErrorRep::name, tables::BcErrorRep::columns(), From::Sel},
                                    {tables::BcLevel::name, tables::BcLevel::columns(), From::Sel}};
        return list;
    }

    void takeErrorReport(Mrcrd& global, const Mrcrd& reports) {
        global.set(0, Bc::ErrRepId, "");
        global.set(0, Bc::ErrRepVal, 0);
        if (reports.empty())
            return diagn(".convbc_prepwrite() Default failure ErrorRep-Table empty \n");
        if (const auto entry = edit::defaultOf(reports)) {
            global.set(0, Bc::ErrRepId, reports.get(*entry, Entry::Id));
            global.set(0, Bc::ErrRepVal, reports.get(*entry, tables::BcErrorRep::Value));
        }
    }

    /// Without a default level both levels stay empty.
    void takeLevels(Mrcrd& global, const Mrcrd& levels) {
        global.set(0, Bc::WarnLevId, "");
        global.set(0, Bc::ErrLevId, "");
        global.set(0, Bc::WarnLevVal, 0.0);
        global.set(0, Bc::ErrLevVal, 0.0);
        if (levels.empty())
            return diagn(".convbc_prepwrite() Default failure Level-Table empty \n");
        const auto error = edit::defaultOf(levels);
        if (!error)
            return;
        const Str& id = levels.get(*error, Entry::Id);
        global.set(0, Bc::ErrLevId, id);
        global.set(0, Bc::ErrLevVal, levels.get(*error, tables::BcLevel::Value));
        const edit::Beyond warning = edit::entryBeyond(levels, id, 2);
        if (warning.missing)
            diagn(".convbc_prepwrite() failure - Level %s not found\n", *warning.missing);
        if (!warning.row)
            return;
        global.set(0, Bc::WarnLevId, levels.get(*warning.row, Entry::Id));
        global.set(0, Bc::WarnLevVal, levels.get(*warning.row, tables::BcLevel::Value));
    }

    bool prepwrite(const dbacccont& found, dbacccont& writes) override {
        diagn(".convbc_prepwrite() \n");
        Mrcrd global = found.result(0);
        if (global.empty()) {
            global.redef(globalColumns());
            if (!global.resize(1))
                return false;
            takeErrorReport(global, found.result(1));
            takeLevels(global, found.result(2));
            global[0]
                .set(Bc::Overlay, false)
                .set(Bc::LampActive, true)
                .set(Bc::HornActive, true)
                .set(Bc::SettingId, *BcId)
                .set(Bc::BarcodeId, *BCdefault);
        }
        writes.erase(sys(Bc::name), idatabase::AllRows).insert(sys(Bc::name), global);
        return true;
    }
};

} // namespace

const vorn::ApplClass class_convbc = vorn::applclass<convbc>("convbc");
