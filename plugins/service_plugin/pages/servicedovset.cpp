// The sheet-inspection sets page: the sensitivity sets of the selected job (`DovSets`, `DovSetsParam`, `DovSetsFilter`
// in `SelArch`). The operator selects sets; the parameter table (rows named by `DovParamTblHeads`) and the filter
// table (rows by `DovFilterTblHeads`, columns 2 to 4 the filters 1 to 3) show the values that all selected sets share,
// and an entry goes into all of them: one parameter cell, or the cells of one filter row. The tables show values only
// during an edit.
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/cells.hpp"
#include "plugins/service_plugin/pages/numbered.hpp"
#include "plugins/service_plugin/pages/rows.hpp"
#include "plugins/service_plugin/tables.hpp"

#include "platform/vorn/values/text.hpp"

#include <array>
#include <cstdlib>
#include <map>

namespace service {
namespace {

namespace Sets = tables::DovSets;
namespace Param = tables::DovSetsParam;
namespace Filter = tables::DovSetsFilter;

using vorn::Str;

constexpr int filterCount = 3;

/// How a parameter or filter row reads its entry and shows its value.
struct rowkind {
    Parse parse;
    bool flag = false; ///< `RegFluc`: any decimal whole number, 0 false
};

constexpr std::array<rowkind, 8> paramRows{{{Parse::Decimal},
                                            {Parse::Int16},
                                            {Parse::Int16},
                                            {Parse::Int16},
                                            {Parse::Int16},
                                            {Parse::Int32, true},
                                            {Parse::Decimal},
                                            {Parse::Decimal}}};
constexpr std::array<const char*, 8> paramColumns{"SensitivityGain", "JitterW", "JitterH",     "RefSize",
                                                  "VerifyCnt",       "RegFluc", "RegFlucDist", "AdjLumRng"};
constexpr std::array<const char*, 4> filterColumns{"Width", "Height", "Contrast", "Gain"};

/// Rows 2 to 5 of the filter table; row 1 is the description.
constexpr std::array<rowkind, 4> filterRows{{{Parse::Int16}, {Parse::Int16}, {Parse::Decimal}, {Parse::Decimal}}};

Str filterName(int number) {
    return "Filter" + vorn::toText(static_cast<std::int64_t>(number));
}

double* filterValue(servicedovsetdscr::Filter& filter, int row) {
    switch (row) {
    case 2: return &filter.width;
    case 3: return &filter.height;
    case 4: return &filter.contrast;
    case 5: return &filter.gain;
    default: return nullptr;
    }
}

/// The text of the value that all `values` share: whole numbers in decimal, decimals with two places.
Str sharedText(const std::vector<double>& values, rowkind kind) {
    const std::optional<double> value = commonValue(values, nearlyEqual);
    if (!value)
        return "";
    if (kind.flag)
        return *value != 0 ? "1" : "0";
    return kind.parse == Parse::Decimal ? fixedText(*value, 2) : vorn::toText(static_cast<std::int64_t>(*value));
}

} // namespace

class servicedovset : public servicepage {
public:
    servicedovset() : servicepage({.traceName = "servicedovset"}) {}

private:
    /// The heads attributes restart the page; an emptied one is a resource fault.
    void attr_preupd() override {
        for (const Attr<vorn::Mstr>* heads : {&DovParamTblHeads, &DovFilterTblHeads})
            if (heads->next().empty() && !(*heads)->empty())
                diagn(".attr_preupd()  applobjct_rsc_fault\n");
    }

    void attr_postupd() override {
        if (DovParamTblHeads.changed())
            diagn(".attr_postupd(): tmp=%s\n", commaText(DovParamTblHeads.previous()));
        if (DovFilterTblHeads.changed())
            diagn(".attr_postupd(): self=%s\n", commaText(*DovFilterTblHeads));
    }

    /// Sets that a load no longer has go; the others keep their selection unless the load resets it.
    void take_loaded() override {
        vorn::objctreg<Str, servicedovsetdscr> loaded;
        for (const auto row : setTable.rows) {
            const Str id = row[Sets::SetId];
            diagn(".servicedovset_get_loadeddata() SetId: '%s'\n", id);
            if (id.empty() || loaded.contains(id))
                continue;
            const servicedovsetdscr* before = sets.find(id);
            servicedovsetdscr set{.selected = before && before->selected && !resetSelection(),
                                  .isDefault = row[Sets::Default],
                                  .enabled = row[Sets::Enable],
                                  .type = row[Sets::Type]};
            int filterRowsOfSet = 0;
            for (const auto filter : filterTable.rows)
                filterRowsOfSet += filter[Filter::SetId] == id;
            int paramRowsOfSet = 0;
            for (const auto param : paramTable.rows)
                paramRowsOfSet += param[Param::SetId] == id;
            diagn(".servicedovset_find_filt_elm()  %s\n", id);
            diagn(".servicedovset_find_filt_elm()  size=%d\n", filterRowsOfSet);
            diagn(".servicedovset_find_para_elm()  %s\n", id);
            diagn(".servicedovset_find_para_elm()  size=%d\n", paramRowsOfSet);
            if (const std::size_t p = paramTable.rows.find(Param::SetId, id); p < paramTable.rows.size()) {
                const auto params = paramTable.rows[p];
                set.name = params[Param::SetName];
                set.params = {params[Param::SensitivityGain],
                              static_cast<double>(params[Param::JitterW]),
                              static_cast<double>(params[Param::JitterH]),
                              static_cast<double>(params[Param::RefSize]),
                              static_cast<double>(params[Param::VerifyCnt]),
                              static_cast<double>(params[Param::RegFluc]),
                              params[Param::RegFlucDist],
                              params[Param::AdjLumRng]};
            }
            for (const auto filter : filterTable.rows)
                for (int number = 1; number <= filterCount; ++number)
                    if (filter[Filter::SetId] == id && filter[Filter::Filter] == filterName(number) &&
                        !set.filters.contains(number))
                        set.filters[number] = {filter[Filter::Descr], static_cast<double>(filter[Filter::Width]),
                                               static_cast<double>(filter[Filter::Height]), filter[Filter::Contrast],
                                               filter[Filter::Gain]};
            loaded.create(id, std::move(set));
        }
        sets = std::move(loaded);
        ServSelectDovSet.list();
        setsChanged();
        DovSetTextIf.update();
    }

    void put_values() override {
        diagn(".enter_stWriteUserData\n");
        for (const auto& [id, set] : sets) {
            if (const std::size_t row = setTable.rows.find(Sets::SetId, id); row < setTable.rows.size())
                setTable.rows.set(row, Sets::Enable, set.enabled);
            for (const auto& [number, values] : set.filters) {
                diagn(".servicedovset_find_key_filter()  %s  %s \n", id, filterName(number));
                std::size_t pos = 0;
                bool found = false;
                for (auto filter : filterTable.rows) {
                    found = filter[Filter::SetId] == id && filter[Filter::Filter] == filterName(number);
                    if (found) {
                        filter.set(Filter::Descr, values.descr)
                            .set(Filter::Width, static_cast<std::int16_t>(values.width))
                            .set(Filter::Height, static_cast<std::int16_t>(values.height))
                            .set(Filter::Contrast, values.contrast)
                            .set(Filter::Gain, values.gain);
                        break;
                    }
                    ++pos;
                }
                diagn(".servicedovset_find_key_filter()  %s  pos=%d \n", found ? "TRUE" : "FALSE",
                      static_cast<int>(pos));
            }
            const std::size_t p = paramTable.rows.find(Param::SetId, id);
            if (p >= paramTable.rows.size() || !set.params)
                continue;
            const auto& values = *set.params;
            paramTable.rows[p]
                .set(Param::SetName, set.name)
                .set(Param::SensitivityGain, values[0])
                .set(Param::JitterW, static_cast<std::int16_t>(values[1]))
                .set(Param::JitterH, static_cast<std::int16_t>(values[2]))
                .set(Param::RefSize, static_cast<std::int16_t>(values[3]))
                .set(Param::VerifyCnt, static_cast<std::int16_t>(values[4]))
                .set(Param::RegFluc, values[5] != 0)
                .set(Param::RegFlucDist, values[6])
                .set(Param::AdjLumRng, values[7]);
        }
    }

    std::vector<vorn::PanelElement*> editables() override {
        return {&ServSelectDovSet, &EnableSetIf, &DisableSetIf, &DovSetNameIf, &filters.List, &params.List};
    }

    /// The end of an edit deselects every set and every cell.
    void enable_edit(bool on) override {
        servicepage::enable_edit(on);
        if (!on) {
            for (auto& [id, set] : sets)
                set.selected = false;
            filters.clearSelection();
            params.clearSelection();
        }
        setsChanged();
    }

    std::vector<servicedovsetdscr*> selectedSets() {
        std::vector<servicedovsetdscr*> chosen;
        for (auto& [id, set] : sets)
            if (set.selected)
                chosen.push_back(&set);
        return chosen;
    }

    void setsChanged() {
        ServSelectDovSet.state();
        ServSelectDovSet.value();
        filters.List.value();
        params.List.value();
        DovSetNameIf.update();
        EditTableIf.enable(editActive() && (!filters.selection().empty() || !params.selection().empty()));
        EditTableIf.update();
    }

    Str paramCell(TableCell cell) {
        if (!editActive() || cell.column < 1)
            return "";
        if (cell.column == 1)
            return cell.row <= static_cast<int>(DovParamTblHeads->size()) ? (*DovParamTblHeads)[cell.row - 1] : "";
        if (cell.row > static_cast<int>(paramRows.size()))
            return "";
        std::vector<double> values;
        for (const servicedovsetdscr* set : selectedSets())
            if (set->params)
                values.push_back((*set->params)[cell.row - 1]);
        const Str text = sharedText(values, paramRows[cell.row - 1]);
        diagn(".servicedovset_get_param_elm():  row=%d col=%d -> %s\n", cell.row, cell.column, text);
        return text;
    }

    Str filterCell(TableCell cell) {
        if (!editActive() || cell.column < 1)
            return "";
        if (cell.column == 1)
            return cell.row <= static_cast<int>(DovFilterTblHeads->size()) ? (*DovFilterTblHeads)[cell.row - 1] : "";
        const int number = cell.column - 1;
        std::vector<Str> descriptions;
        std::vector<double> values;
        for (servicedovsetdscr* set : selectedSets()) {
            const auto filter = set->filters.find(number);
            if (filter == set->filters.end())
                continue;
            descriptions.push_back(filter->second.descr);
            if (const double* value = filterValue(filter->second, cell.row))
                values.push_back(*value);
        }
        Str text;
        if (cell.row == 1)
            text = commonValue(descriptions).value_or("");
        else if (cell.row >= 2 && cell.row <= 5)
            text = sharedText(values, filterRows[cell.row - 2]);
        diagn(".servicedovset_get_filter_elm():  row=%d col=%d -> %s\n", cell.row, cell.column, text);
        return text;
    }

    Str EditTableIf_onGetValue() {
        Str shown;
        if (!params.selection().empty()) {
            diagn(".EditTableIf_onGetValue()  Param element selected\n");
            shown = paramCell(params.selection().front());
        } else if (!filters.selection().empty()) {
            diagn(".EditTableIf_onGetValue()  Filter element selected\n");
            std::vector<Str> texts;
            for (const TableCell& cell : filters.selection()) {
                texts.push_back(filterCell(cell));
                diagn(".EditTableIf_onGetValue()  %s=%s\n", cell.key(), texts.back());
            }
            shown = commonValue(texts).value_or("");
        }
        diagn(".EditTableIf_onGetValue()  %s\n", shown);
        return shown;
    }

    std::pair<double, double> paramLimits(int row) const {
        switch (row) {
        case 1: return {*MinSensitivityGain, *MaxSensitivityGain};
        case 2: return {*MinJitterW, *MaxJitterW};
        case 3: return {*MinJitterH, *MaxJitterH};
        case 4: return {*MinRefSize, *MaxRefSize};
        case 5: return {*MinVerifyCnt, *MaxVerifyCnt};
        case 7: return {*MinRegFlucDist, *MaxRegFlucDist};
        case 8: return {*MinAdjLumRng, *MaxAdjLumRng};
        default: return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
        }
    }

    std::pair<double, double> filterLimits(int row) const {
        switch (row) {
        case 2: return {*MinWidth, *MaxWidth};
        case 3: return {*MinHeight, *MaxHeight};
        case 4: return {*MinContrast, *MaxContrast};
        default: return {*MinGain, *MaxGain};
        }
    }

    /// The value goes into every selected set; outside the row's limits, or for a cell without a value, it is refused.
    int EditTableIf_onSetValue(const Str& text) {
        if (!acceptsEntries())
            return -1;
        if (!params.selection().empty()) {
            const TableCell cell = params.selection().front();
            diagn(".servicedovset_set_param_elm():  row=%d col=%d -> %s\n", cell.row, cell.column, text);
            if (cell.column < 2 || cell.row < 1 || cell.row > static_cast<int>(paramRows.size()))
                return -1;
            const rowkind kind = paramRows[cell.row - 1];
            // A flag is any decimal whole number: "08" is on.
            double value =
                kind.flag ? static_cast<double>(std::strtol(text.c_str(), nullptr, 10)) : parseNumber(kind.parse, text);
            const auto [low, high] = paramLimits(cell.row);
            if (!(low <= value && value <= high))
                return -1;
            if (kind.flag)
                value = value != 0;
            for (servicedovsetdscr* set : selectedSets())
                if (set->params) {
                    (*set->params)[cell.row - 1] = value;
                    if (kind.flag)
                        diagn(".servicedovset_set_param_bool() %s %d\n", paramColumns[cell.row - 1],
                              static_cast<int>(value));
                    else if (kind.parse == Parse::Decimal)
                        diagn(".servicedovset_set_param_double() %s %f\n", paramColumns[cell.row - 1], value);
                    else
                        diagn(".servicedovset_set_param_int16() %s %d\n", paramColumns[cell.row - 1],
                              static_cast<int>(value));
                }
            params.List.value();
        } else if (!filters.selection().empty()) {
            const int row = filters.selection().front().row;
            if (row < 2 || row > 5)
                return -1;
            const double value = parseNumber(filterRows[row - 2].parse, text);
            const auto [low, high] = filterLimits(row);
            if (!(low <= value && value <= high))
                return -1;
            for (const TableCell& cell : filters.selection()) {
                diagn(".EditTableIf_onSetValue()  %s = %s\n", cell.key(), text);
                diagn(".servicedovset_set_filter_elm():  row=%d col=%d <- %s\n", cell.row, cell.column, text);
                const Str filterId = filterName(cell.column - 1);
                for (servicedovsetdscr* set : selectedSets())
                    if (const auto filter = set->filters.find(cell.column - 1); filter != set->filters.end()) {
                        *filterValue(filter->second, row) = value;
                        if (filterRows[row - 2].parse == Parse::Decimal)
                            diagn(".servicedovset_set_filter_double() %s %s=%f\n", filterId, filterColumns[row - 2],
                                  value);
                        else
                            diagn(".servicedovset_set_filter_int16() %s %s=%d\n", filterId, filterColumns[row - 2],
                                  static_cast<int>(value));
                    }
            }
            filters.List.value();
        } else {
            return -1;
        }
        diagn(".EditTableIf_onSetValue()  %s\n", text);
        EditTableIf.update();
        user_change();
        return 0;
    }

    void ServSelectDovSet_onQryValue(const vorn::Mstr& keys, vorn::Mrcrd& answer) const {
        for (const Str& key : keys)
            if (const servicedovsetdscr* set = sets.find(key))
                answer.append()
                    .set(vorn::ItemName, key)
                    .set(vorn::Field<Str>{"JobName"}, set->name)
                    .set(vorn::Field<Str>{"JobState"}, set->isDefault ? "Default"
                                                       : set->enabled ? "Enable"
                                                                      : "Disable");
    }

    /// Sets that are no default; the change is written at once.
    int enable(bool on) {
        diagn(on ? ".EnableSetIf_onActivate\n" : ".DisableSetIf_onActivate\n");
        diagn(".servicedovset_enable():\n");
        if (!acceptsEntries())
            return -1;
        for (servicedovsetdscr* set : selectedSets())
            if (!set->isDefault)
                set->enabled = on;
        ServSelectDovSet.value();
        user_change();
        return 0;
    }

    Str sharedName() {
        std::vector<Str> names;
        for (const servicedovsetdscr* set : selectedSets())
            names.push_back(set->name);
        const Str name = commonValue(names).value_or("");
        diagn(".servicedovset_get_DovSetName()  %s\n", name);
        return name;
    }

    vorn::Mstr itemList() const {
        for (const auto& [id, set] : sets)
            diagn(".servicedovset_build_itemlist() '%s'\n", id);
        return sets.keys();
    }

    Attr<Str> SelArch{this, "SelArch", required};
    Attr<vorn::Mstr> DovParamTblHeads{this, "DovParamTblHeads", required | restarts};
    Attr<vorn::Mstr> DovFilterTblHeads{this, "DovFilterTblHeads", required | restarts};
    Attr<std::int16_t> MinWidth{this, "MinWidth", {.init = 1, .min = -32000, .max = 32000}};
    Attr<std::int16_t> MaxWidth{this, "MaxWidth", {.init = 99, .min = -32000, .max = 32000}};
    Attr<std::int16_t> MinHeight{this, "MinHeight", {.init = 1, .min = -32000, .max = 32000}};
    Attr<std::int16_t> MaxHeight{this, "MaxHeight", {.init = 99, .min = -32000, .max = 32000}};
    Attr<std::int16_t> MinJitterW{this, "MinJitterW", {.init = 0, .min = -32000, .max = 32000}};
    Attr<std::int16_t> MaxJitterW{this, "MaxJitterW", {.init = 1, .min = -32000, .max = 32000}};
    Attr<std::int16_t> MinJitterH{this, "MinJitterH", {.init = 0, .min = -32000, .max = 32000}};
    Attr<std::int16_t> MaxJitterH{this, "MaxJitterH", {.init = 1, .min = -32000, .max = 32000}};
    Attr<std::int16_t> MinRefSize{this, "MinRefSize", {.init = 0, .min = -32000, .max = 32000}};
    Attr<std::int16_t> MaxRefSize{this, "MaxRefSize", {.init = 1, .min = -32000, .max = 32000}};
    Attr<std::int16_t> MinVerifyCnt{this, "MinVerifyCnt", {.init = 0, .min = -32000, .max = 32000}};
    Attr<std::int16_t> MaxVerifyCnt{this, "MaxVerifyCnt", {.init = 1, .min = -32000, .max = 32000}};
    Attr<double> MinRegFlucDist{this, "MinRegFlucDist", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxRegFlucDist{this, "MaxRegFlucDist", {.init = 10000.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinAdjLumRng{this, "MinAdjLumRng", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxAdjLumRng{this, "MaxAdjLumRng", {.init = 1.1, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinContrast{this, "MinContrast", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxContrast{this, "MaxContrast", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinGain{this, "MinGain", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxGain{this, "MaxGain", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MinSensitivityGain{this, "MinSensitivityGain", {.init = 0.0, .min = -1000000.0, .max = 1000000.0}};
    Attr<double> MaxSensitivityGain{this, "MaxSensitivityGain", {.init = 1.0, .min = -1000000.0, .max = 1000000.0}};

    static inline std::int16_t lastFilterHead = -1;
    static inline std::int16_t lastParamHead = -1;
    vorn::objctreg<Str, servicedovsetdscr> sets;
    PageTable setTable{this, "DovSets", tables::rdfDovSets(), &SelArch};
    PageTable filterTable{this, "DovSetsFilter", tables::rdfDovSetsFilter(), &SelArch};
    PageTable paramTable{this, "DovSetsParam", tables::rdfDovSetsParam(), &SelArch};

    vorn::ListBrowser ServSelectDovSet{
        this,
        "ServSelectDovSet",
        {.onQryState =
             [this](const vorn::Mstr& keys, vorn::Mrcrd& answer) {
                 for (const Str& key : keys)
                     if (const servicedovsetdscr* set = sets.find(key))
                         answer.append().set(vorn::ItemName, key).set(vorn::ItemState, std::int16_t{set->selected});
             },
         .onQryValue = [this](const vorn::Mstr& keys, const Str&,
                              vorn::Mrcrd& answer) { ServSelectDovSet_onQryValue(keys, answer); },
         .onSelect =
             [this](const Str& text) {
                 diagn(".ServSelectDovSet_onSelect\n");
                 diagn(".servicedovset_select(): %s\n", text);
                 for (const Str& key : splitKeys(text)) {
                     diagn(".servicedovset_select(): Key= %s\n", key);
                     if (servicedovsetdscr* set = sets.find(key))
                         set->selected = !set->selected;
                 }
                 setsChanged();
             },
         .onSelectAll =
             [this](bool all) {
                 diagn(".servicedovset_select_all() mode=%d\n", static_cast<int>(all));
                 for (auto& [id, set] : sets)
                     set.selected = all;
                 setsChanged();
             },
         .onGetItemList = [this] { return itemList(); },
         .onGetListDiff = [] { return vorn::ListDiff{}; },
         .onGetStateDiff = [this] { return itemList(); },
         .onGetValueDiff = [this] { return itemList(); }},
        vorn::startsDisabled};
    NumberedTable filters{this,
                          "DovFilterTable",
                          lastFilterHead,
                          {.rows = [this] { return static_cast<int>(DovFilterTblHeads->size()); },
                           .columns = 1 + filterCount,
                           .cell = [this](TableCell cell) { return filterCell(cell); },
                           .selectable = [](int row) { return row >= 2; },
                           .selected =
                               [this] {
                                   params.clearSelection();
                                   setsChanged();
                               },
                           .readTrace = ".servicedovset_get_row_col()  row=%d  col=%d\n",
                           .addTrace = ".servicedovset_add_mstr()  key=%s\n",
                           .removeTrace = ".servicedovset_sub_mstr()  key=%s\n"}};
    NumberedTable params{this,
                         "DovParamTable",
                         lastParamHead,
                         {.rows = [this] { return static_cast<int>(DovParamTblHeads->size()); },
                          .cell = [this](TableCell cell) { return paramCell(cell); },
                          .selected =
                              [this] {
                                  filters.clearSelection();
                                  setsChanged();
                              },
                          .readTrace = ".servicedovset_get_row_col()  row=%d  col=%d\n",
                          .addTrace = ".servicedovset_make_str()  key=%s\n"}};
    vorn::Activator EnableSetIf{
        this, "EnableSetIf", {.onActivate = [this] { return enable(true); }}, vorn::startsDisabled};
    vorn::Activator DisableSetIf{
        this, "DisableSetIf", {.onActivate = [this] { return enable(false); }}, vorn::startsDisabled};
    vorn::StrDisplay DovSetTextIf{this,
                                  "DovSetTextIf",
                                  {.onGetInfo = [] { return Str(); },
                                   .onGetValue =
                                       [this] {
                                           const Str type = sets.empty() ? Str() : sets.begin()->second.type;
                                           diagn(".servicedovset_get_sets_type() %s \n", type);
                                           return "Name of " + type + " Set";
                                       }}};
    vorn::StrFillin DovSetNameIf{this,
                                 "DovSetNameIf",
                                 {.onGetInfo = [] { return Str(); },
                                  .onGetValue = [this] { return sharedName(); },
                                  .onSetValue =
                                      [this](const Str& name) {
                                          if (!acceptsEntries())
                                              return -1;
                                          diagn(".servicedovset_set_DovSetName()  %s\n", name);
                                          for (servicedovsetdscr* set : selectedSets())
                                              set->name = name;
                                          DovSetNameIf.update();
                                          ServSelectDovSet.value();
                                          user_change();
                                          return 0;
                                      }},
                                 vorn::startsDisabled};
    vorn::StrFillin EditTableIf{this,
                                "EditTableIf",
                                {.onGetInfo = [] { return Str(); },
                                 .onGetValue = on(&servicedovset::EditTableIf_onGetValue),
                                 .onSetValue = on(&servicedovset::EditTableIf_onSetValue)},
                                vorn::startsDisabled};
};

} // namespace service

const vorn::ApplClass class_servicedovset = vorn::applclass<service::servicedovset>("servicedovset");
