// The entries of a list browser and their selection, as its owner keeps them. Bound to a `ListBrowser`, it answers
// the panel's item list, differences and state queries itself:
//
//     vorn::listbrowserclient positions;
//     vorn::ListBrowser BrowseIf{this, "BrowseIf", positions.handlers({.onSelect = on(&T::BrowseIf_onSelect)})};
//
//     positions.Insert(posId, "");       // "1": a new list difference
//     positions.InsertExtend(other, ""); // "2": the same difference
//     BrowseIf.list();
//
// An entry has an id, which several entries may share, a text, and an item name, which is unique and is what the
// panel sees. Plain getters give ids, `...Ref` getters item names. docs/framework/list-browser.md has the rules.
#pragma once

#include "platform/vorn/panel/elements.hpp"

#include <list>
#include <unordered_map>
#include <unordered_set>

namespace vorn {

class listbrowserclient {
public:
    struct Entry {
        Str id;
        Str text;
        Str name;
    };

    listbrowserclient() = default;
    listbrowserclient(const listbrowserclient&) = delete;
    listbrowserclient& operator=(const listbrowserclient&) = delete;

    /// `own` with the item list, the list and state differences and the state query filled in where it leaves them
    /// out. The element keeps a pointer to this object, which must outlive it.
    ListBrowser::Handlers handlers(ListBrowser::Handlers own = {});

    // The list. `Insert`, `InsertAt` and `Delete` begin a list difference, their `Extend` forms add to it; a deletion
    // also begins (or adds to) a state difference of the selected entries that it removed.

    /// Appends an entry named by a counter, "1", "2", ..., whose names are never given twice; returns the name.
    Str Insert(const Str& id, const Str& text);
    Str InsertExtend(const Str& id, const Str& text);
    /// Appends an entry under `name`; -1, and nothing changes, when an entry has it.
    int InsertAt(const Str& id, const Str& text, const Str& name);
    int InsertAtExtend(const Str& id, const Str& text, const Str& name);
    /// -1 for an unknown name.
    int Delete(const Str& name);
    int DeleteExtend(const Str& name);
    /// Both begin a list difference.
    void DeleteSelected();
    void DeleteAll();

    // The selection. Each call begins a state difference of the names whose state it changed, which may be none; a
    // call that fails changes nothing.

    /// -1 for an unknown name.
    int ToggleSelection(const Str& name);
    void SelectAll(bool selected);
    /// Selects every entry of `id`; returns how many entries have it.
    int SelectId(const Str& id);
    /// Deselects the first selected entry in list order and gives its id; nothing when none is selected.
    std::optional<Str> PopSelection();

    // Reading. The `First` calls start a walk in list order that the `Next` calls continue; a walk survives changes
    // of the list, and ends with nothing.

    Mstr GetSelected() const;
    Mstr GetSelectedRef() const;
    std::optional<Str> GetFirstSelected();
    std::optional<Str> GetNextSelected();
    std::optional<Str> GetFirstSelectedRef();
    std::optional<Str> GetNextSelectedRef();
    /// The entry selected most recently of those still selected.
    std::optional<Str> GetLastSelected() const;
    std::optional<Str> GetLastSelectedRef() const;
    /// All entries.
    std::optional<Str> GetFirstRef();
    std::optional<Str> GetNextRef();
    bool hasSelection() const { return selected_ > 0; }
    std::size_t size() const { return entries_.size(); }
    /// Nothing for an unknown name.
    const Entry* entry(const Str& name) const;

    /// The item names in list order.
    Mstr GetElementsString() const;
    /// Of the current list difference: removals apply first, so a name in both was replaced.
    Mstr GetAddedString() const { return added_; }
    Mstr GetRemovedString() const { return removed_; }
    Mstr GetStateDiffString() const { return stateDiff_; }
    /// Appends a row {`ItemName`, `ItemState` 0 or 1} for each of `names` that is an entry's, in their order.
    void BuildStateCont(const Mstr& names, Mrcrd& rows) const;

private:
    struct Item : Entry {
        std::uint64_t selectedAt = 0; ///< when it was selected, by `selections_`; 0 while it is not
        std::uint64_t stateDiff = 0;  ///< the last state difference that names it, by `stateDiffs_`
    };
    using Items = std::list<Item>;

    /// The next entry that a walk gives, and whether it gives selected ones only.
    struct Walk {
        Items::iterator next;
        bool selectedOnly = false;
    };

    void beginListDiff();
    void beginStateDiff();
    void addToStateDiff(Item& item);
    std::optional<Str> append(const Str& id, const Str& text, Str name);
    void remove(Items::iterator item);
    void setSelected(Item& item, bool selected);
    std::optional<Str> step(Walk& walk, bool ref);
    std::optional<Str> start(Walk& walk, bool selectedOnly, bool ref);
    const Item* lastSelected() const;
    Mstr selected(Str Entry::*field) const;

    Items entries_;
    std::unordered_map<std::string_view, Items::iterator> byName_; ///< views of the entries' own names
    std::uint64_t counter_ = 0;                                    ///< the last number that `Insert` gave
    std::uint64_t selections_ = 0;                                 ///< how many times an entry became selected
    std::size_t selected_ = 0;

    Mstr added_;
    std::unordered_set<Str> addedNames_;
    Mstr removed_;
    std::unordered_set<Str> removedNames_;
    Mstr stateDiff_;
    std::uint64_t stateDiffs_ = 1; ///< how many state differences have begun

    Walk all_{entries_.end()};
    Walk selection_{entries_.end(), true};
};

} // namespace vorn
