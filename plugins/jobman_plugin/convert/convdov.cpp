#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/convert/converter.hpp"
#include "plugins/jobman_plugin/frame/catalogue.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

namespace {

using namespace convert::words;
namespace Entry = tables::Catalogue;
namespace Choices = tables::Choices;

constexpr Field<Str> SettingId{"SettingId"};
constexpr Field<Str> SetId{"SetId"};
constexpr Field<std::int16_t> AutoDelayVal{"AutoDelayVal"};
constexpr Field<Str> AutoDelayId{"AutoDelayId"};
constexpr Field<double> WarnLevVal{"WarnLevVal"};
constexpr Field<Str> WarnLevId{"WarnLevId"};
constexpr Field<double> ErrLevVal{"ErrLevVal"};
constexpr Field<Str> ErrLevId{"ErrLevId"};
constexpr Field<std::int16_t> ErrRepVal{"ErrRepVal"};
constexpr Field<Str> ErrRepId{"ErrRepId"};
constexpr Field<std::int16_t> SensVal{"SensVal"};
constexpr Field<Str> SensId{"SensId"};

const vorn::Rcrddscr& globalColumns() {
    static const vorn::Rcrddscr columns = tables::Dov::globalColumns();
    return columns;
}
const vorn::Rcrddscr settingsColumns = tables::Dov::settingsColumns();
const vorn::Rcrddscr paramColumns = tables::Dov::paramColumns();
const vorn::Rcrddscr filterColumns = tables::Dov::filterColumns();

enum Query {
    qGlobal,
    qSettings,
    qSensitivity,
    qSets,
    qAutoDelay,
    qErrorRep,
    qLevel,
    qParam,
    qFilter,
    qSetsParam,
    qSetsFilter
};

/// The sheet inspection's settings: global switches and levels, sensitivity, and the parameter set with its filters.
/// Rows that the job lacks are built from the defaults of the selection lists; the parameter set is always the
/// selection archive's current one of the id that the job names.
class convdov : public convert::converter {
public:
    convdov() : converter("convdov") {}

private:
    Attr<Str> DovId{this, "DovId"};

    std::span<const Read> reads() const override {
        static const Read list[] = {
            {"DovGlobal", globalColumns()},
            {"DovSettings", settingsColumns},
            {"DovSensitivity", Choices::columns(Choices::Whole), From::Sel},
            {"DovSets", vorn::Rcrddscr("SetId:string,Default:bool"), From::Sel, "[]\nDefault\n1"},
            {"DovAutoDelay", Choices::columns(Choices::Whole), From::Sel},
            {"DovErrorRep", Choices::columns(Choices::Whole), From::Sel},
            {"DovLevel", Choices::columns(Choices::Real), From::Sel},
            {"DovParam", paramColumns},
            {"DovFilter", filterColumns},
            {"DovSetsParam", paramColumns, From::Sel},
            {"DovSetsFilter", filterColumns, From::Sel},
        };
        return list;
    }

    /// Sets `id` and `value` from the list's default entry; traces `empty` when the list has no rows.
    template <class T>
    void takeDefault(Mrcrd& row, const Mrcrd& list, Field<Str> id, Field<T> value, Field<T> listValue,
                     const char* empty) {
        row.set(0, id, "");
        row.set(0, value, T{});
        if (list.empty())
            return diagn(empty);
        if (const auto entry = edit::defaultOf(list)) {
            row.set(0, id, list.get(*entry, Entry::Id));
            row.set(0, value, list.get(*entry, listValue));
        }
    }

    void takeLevels(Mrcrd& global, const Mrcrd& levels) {
        global.set(0, WarnLevId, "");
        global.set(0, ErrLevId, "");
        global.set(0, WarnLevVal, 0.0);
        global.set(0, ErrLevVal, 0.0);
        if (levels.empty())
            return diagn(".convdov_prepwrite() Default failure Level-Table empty \n");
        const auto warning = edit::defaultOf(levels);
        if (!warning)
            return;
        global.set(0, WarnLevId, levels.get(*warning, Entry::Id));
        global.set(0, WarnLevVal, levels.get(*warning, Choices::Real));
        const edit::Beyond error = edit::entryBeyond(levels, levels.get(*warning, Entry::Id), 2);
        if (error.missing)
            diagn(".convdov_prepwrite() failure - Level %s not found\n", *error.missing);
        if (!error.row)
            return;
        global.set(0, ErrLevId, levels.get(*error.row, Entry::Id));
        global.set(0, ErrLevVal, levels.get(*error.row, Choices::Real));
    }

    bool buildGlobal(Mrcrd& global, const dbacccont& found) {
        global.redef(globalColumns());
        if (!global.resize(1))
            return false;
        takeDefault(global, found.result(qAutoDelay), AutoDelayId, AutoDelayVal, Choices::Whole,
                    ".convdov_prepwrite() Default failure AutoISP-Table empty \n");
        takeDefault(global, found.result(qErrorRep), ErrRepId, ErrRepVal, Choices::Whole,
                    ".convdov_prepwrite() Default failure ErrorRep-Table empty \n");
        takeLevels(global, found.result(qLevel));
        global[0]
            .set("LampActive", true)
            .set("HornActive", true)
            .set("GlobalActive", false)
            .set("AutoIspActive", false)
            .set(SettingId, *DovId);
        return true;
    }

    bool buildSettings(Mrcrd& settings, const dbacccont& found) {
        settings.redef(settingsColumns);
        if (!settings.resize(1))
            return false;
        takeDefault(settings, found.result(qSensitivity), SensId, SensVal, Choices::Whole,
                    ".convdov_prepwrite() Default failure Sensity-Table empty \n");
        settings.set(0, SettingId, *DovId);
        return true;
    }

    /// The parameters and filters of the set that the job names, as the selection archive has them now.
    void takeParameterSet(Mrcrd& param, Mrcrd& filter, const dbacccont& found) {
        const Mrcrd& setsParam = found.result(qSetsParam);
        const Mrcrd& setsFilter = found.result(qSetsFilter);
        const bool jobHasParam = !param.empty();
        Str set;
        if (!jobHasParam) {
            diagn(".convdov_prepwrite() Warning PARAM-Job-Table empty - Default values loaded!\n");
            set = found.result(qSets).get(0, SetId);
        } else {
            set = param.get(0, SetId);
            if (setsParam.empty())
                diagn(".convdov_prepwrite() Failure PARAM-SELECT-Table empty \n");
        }
        const std::size_t row = setsParam.find(SetId, set);
        if (row == setsParam.size()) {
            diagn(jobHasParam ? ".convdov_prepwrite() warning - SetId %s not found\n"
                              : ".convdov_prepwrite() Warning - SetId %s not found\n",
                  set);
            return;
        }
        param = setsParam.select(std::vector<std::size_t>{row});
        filter = setsFilter.filter([&](auto entry) { return entry[SetId] == set; });
    }

    bool prepwrite(const dbacccont& found, dbacccont& writes) override {
        diagn(".convdov_prepwrite() \n");
        Mrcrd global = found.result(qGlobal);
        Mrcrd settings = found.result(qSettings);
        if (global.empty() && !buildGlobal(global, found))
            return false;
        if (settings.empty() && !buildSettings(settings, found))
            return false;
        Mrcrd param = found.result(qParam);
        Mrcrd filter = found.result(qFilter);
        takeParameterSet(param, filter, found);
        for (const char* table : {"DovGlobal", "DovSettings", "DovParam", "DovFilter"})
            writes.erase(sys(table), idatabase::AllRows);
        writes.insert(sys("DovGlobal"), global)
            .insert(sys("DovSettings"), settings)
            .insert(sys("DovParam"), param)
            .insert(sys("DovFilter"), filter);
        return true;
    }
};

} // namespace

const vorn::ApplClass class_convdov = vorn::applclass<convdov>("convdov");
