// The single-choice lists of catalogue entries that a session offers, and the coupled warning and error levels.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/jobman_plugin/frame/catalogue.hpp"
#include "plugins/jobman_plugin/frame/edittool.hpp"
#include "plugins/jobman_plugin/items/leveldscr.hpp"

namespace edit {

/// The entries of one list in chain order, keyed by their `Id`, at most one of them selected. `Item` has `selected`,
/// `id` and `value`.
template <class Item>
struct ChoiceList {
    vorn::objctreg<vorn::Str, Item> items;
    vorn::Str itemList;  ///< the `Id`s joined by ","
    vorn::Str loaded;    ///< `itemList` as it was when the session was set up
    vorn::Str stateDiff; ///< the `Id` selected last

    /// Nothing, and no entry in the list, when the key is taken.
    Item* create(const vorn::Str& id, decltype(Item::value) value, bool selected) {
        Item* item = items.create(id);
        if (!item)
            return nullptr;
        item->id = id;
        item->value = value;
        item->selected = selected;
        appendItem(itemList, id);
        return item;
    }

    /// Clears every selection, then selects the item `id`; null when there is none.
    Item* select(const vorn::Str& id) {
        stateDiff.clear();
        for (auto& [key, item] : items)
            item.selected = false;
        Item* item = items.find(id);
        if (!item)
            return nullptr;
        item->selected = true;
        stateDiff = id;
        return item;
    }

    /// A state reply that names only the chosen entry: as many rows as asked names are items, the selected ones
    /// first, with `ItemState` 1.
    void stateRows(const vorn::Mstr& asked, vorn::Mrcrd& rows) const {
        const auto count = std::ranges::count_if(asked, [this](const vorn::Str& name) { return items.contains(name); });
        rows.resize(static_cast<std::size_t>(count));
        std::size_t row = 0;
        for (const auto& [key, item] : items) {
            if (!item.selected || row >= rows.size())
                continue;
            rows[row++].set(vorn::ItemName, item.id).set(vorn::ItemState, std::int16_t(1));
        }
    }

    vorn::ListDiff diff() const { return {itemsOf(itemList), itemsOf(loaded)}; }
    vorn::Mstr changed() const { return itemsOf(stateDiff); }
};

/// Gives a single-choice list the requests that it answers with 0 and no data, each tracing the element's name.
inline vorn::ListBrowser::Handlers tracingRest(const vorn::applobjct& tool, std::string_view element,
                                               vorn::ListBrowser::Handlers handlers) {
    handlers.onQryValue = [&tool, element](const vorn::Mstr&, const vorn::Str&, vorn::Mrcrd&) {
        tool.diagn(".%s_onQryValue\n", element);
    };
    handlers.onSelectAll = [&tool, element](bool) { tool.diagn(".%s_onSelectAll\n", element); };
    handlers.onGetValueDiff = [&tool, element] {
        tool.diagn(".%s_onGetValueDiff\n", element);
        return vorn::Mstr();
    };
    return handlers;
}

/// The handlers of a session's single-choice list `listOf`: states, items and differences come from the list, and a
/// choice goes to `select`, which refreshes what it changed, and is then written.
template <class Proc, class Item>
vorn::ListBrowser::Handlers
choiceHandlers(edittool<Proc>& tool, std::string_view element, std::function<ChoiceList<Item>&(Proc&)> listOf,
               std::function<void(Proc&, const vorn::Str&)> select, bool tracesAbort = true) {
    vorn::ListBrowser::Handlers handlers{
        .onQryState =
            [&tool, listOf, element](vorn::PanelKey key, const vorn::Mstr& asked, vorn::Mrcrd& rows) {
                tool.diagn(".%s_onQryState()\n", element);
                if (Proc* proc = tool.procOf(key))
                    listOf(*proc).stateRows(asked, rows);
            },
        .onSelect =
            [&tool, select, element](vorn::PanelKey key, const vorn::Str& item) {
                tool.diagn(".%s_onSelect\n", element);
                if (Proc* proc = tool.procOf(key)) {
                    select(*proc, item);
                    tool.user_change(key);
                }
            },
        .onGetItemList =
            [&tool, listOf](vorn::PanelKey key) {
                Proc* proc = tool.procOf(key);
                return proc ? itemsOf(listOf(*proc).itemList) : vorn::Mstr();
            },
        .onGetListDiff =
            [&tool, listOf](vorn::PanelKey key) {
                Proc* proc = tool.procOf(key);
                return proc ? listOf(*proc).diff() : vorn::ListDiff();
            },
        .onGetStateDiff =
            [&tool, listOf](vorn::PanelKey key) {
                Proc* proc = tool.procOf(key);
                return proc ? listOf(*proc).changed() : vorn::Mstr();
            }};
    if (tracesAbort)
        handlers.onAbort = [&tool, element] { tool.diagn(".%s_onAbort\n", element); };
    return tracingRest(tool, element, std::move(handlers));
}

/// A level chosen from a list: its `Id` and value.
struct Level {
    vorn::Str id;
    double value = 0;
    bool operator==(const Level&) const = default;
};

/// The level two entries after the catalogue's default along its chain, or the last one met where the chain ends
/// sooner or there is no default; where the chain ends at a missing `Id`, that `Id` with the value met last.
inline Level levelAfterDefault(const vorn::Mrcrd& catalogue, const Chain& chain, std::optional<std::size_t> defaultRow,
                               vorn::Field<double> value) {
    int countdown = -1;
    Level level;
    for (const std::size_t row : chain.rows) {
        level = {catalogue.get(row, vorn::Field<vorn::Str>("Id")), catalogue.get(row, value)};
        countdown = row == defaultRow ? 2 : countdown - 1;
        if (countdown == 0)
            return level;
    }
    if (chain.missing)
        level.id = *chain.missing;
    return level;
}

/// The warning and error levels of a quality check, chosen from one catalogue. After the operator has chosen either,
/// the error level's value is not above the warning level's: the other level follows to the same entry.
struct CoupledLevels {
    ChoiceList<leveldscr> warning;
    ChoiceList<leveldscr> error;

    /// False when no error level has that `Id`; nothing then changes but the error list's selection.
    bool selectError(const vorn::Str& id, Level& errorLevel, Level& warningLevel) {
        return follow(error, warning, id, errorLevel, warningLevel,
                      [](const Level& chosen, const Level& other) { return chosen.value > other.value; });
    }
    bool selectWarning(const vorn::Str& id, Level& warningLevel, Level& errorLevel) {
        return follow(warning, error, id, warningLevel, errorLevel,
                      [](const Level& chosen, const Level& other) { return other.value > chosen.value; });
    }

    /// The operator chose a level in the error or warning browser: selects it, traces the browser's state difference
    /// (`tool` begins the line, as in ".etbc") and has both browsers asked for their states again, the chosen one
    /// first.
    void chooseError(const vorn::applobjct& owner, std::string_view tool, const vorn::Str& id, Level& errorLevel,
                     Level& warningLevel, vorn::ListBrowser& errorList, vorn::ListBrowser& warningList,
                     vorn::PanelKey key) {
        selectError(id, errorLevel, warningLevel);
        owner.diagn(".%sproc_errorlev_select Item:%s \n", tool, error.stateDiff);
        errorList.state(key);
        warningList.state(key);
    }
    void chooseWarning(const vorn::applobjct& owner, std::string_view tool, const vorn::Str& id, Level& warningLevel,
                       Level& errorLevel, vorn::ListBrowser& warningList, vorn::ListBrowser& errorList,
                       vorn::PanelKey key) {
        selectWarning(id, warningLevel, errorLevel);
        owner.diagn(".%sproc_warninglev_select Item:%s \n", tool, warning.stateDiff);
        warningList.state(key);
        errorList.state(key);
    }

    /// Lists the entries of a level catalogue in chain order in both lists. A job without a level takes, as the one
    /// level, the catalogue's default, and as the other the level two entries after it (`levelAfterDefault`).
    /// `tool` begins the trace lines, as in ".etbc".
    void take(const vorn::applobjct& owner, std::string_view tool, const vorn::Mrcrd& catalogue,
              vorn::Field<double> value, Level& warningLevel, Level& errorLevel, bool warningAtDefault) {
        if (catalogue.empty())
            return;
        const vorn::Field<vorn::Str> Id{"Id"};
        const std::optional<std::size_t> defaultRow = defaultOf(catalogue);
        Level& atDefault = warningAtDefault ? warningLevel : errorLevel;
        Level& afterDefault = warningAtDefault ? errorLevel : warningLevel;
        if (atDefault.id.empty() && defaultRow)
            atDefault = {catalogue.get(*defaultRow, Id), catalogue.get(*defaultRow, value)};
        const Chain chain = chainOf(catalogue);
        if (chain.missing)
            owner.diagn(".%s_dm_copy_edata() failure - Level %s not found\n", tool, *chain.missing);
        if (afterDefault.id.empty())
            afterDefault = levelAfterDefault(catalogue, chain, defaultRow, value);
        for (const std::size_t row : chain.rows) {
            const vorn::Str id = catalogue.get(row, Id);
            const double level = catalogue.get(row, value);
            owner.diagn(".%sproc_create_WarningLevItem sel= %i\n", tool, int(id == warningLevel.id));
            warning.create(id, level, id == warningLevel.id);
            owner.diagn(".%sproc_create_ErrorLevItem sel= %i\n", tool, int(id == errorLevel.id));
            error.create(id, level, id == errorLevel.id);
        }
    }

private:
    template <class Exceeds>
    static bool follow(ChoiceList<leveldscr>& chosenList, ChoiceList<leveldscr>& otherList, const vorn::Str& id,
                       Level& chosen, Level& other, Exceeds exceeds) {
        const leveldscr* item = chosenList.select(id);
        if (!item)
            return false;
        chosen = {id, item->value};
        if (exceeds(chosen, other)) {
            if (const leveldscr* follower = otherList.select(id))
                other = {id, follower->value};
        }
        return true;
    }
};

} // namespace edit
