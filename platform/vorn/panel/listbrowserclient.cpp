#include "platform/vorn/panel/listbrowserclient.hpp"

#include <algorithm>

namespace vorn {

ListBrowser::Handlers listbrowserclient::handlers(ListBrowser::Handlers own) {
    if (!own.onQryState)
        own.onQryState = [this](const Mstr& names, Mrcrd& rows) { BuildStateCont(names, rows); };
    if (!own.onGetItemList)
        own.onGetItemList = [this] { return GetElementsString(); };
    if (!own.onGetListDiff)
        own.onGetListDiff = [this] { return ListDiff{added_, removed_}; };
    if (!own.onGetStateDiff)
        own.onGetStateDiff = [this] { return stateDiff_; };
    return own;
}

Str listbrowserclient::Insert(const Str& id, const Str& text) {
    beginListDiff();
    return InsertExtend(id, text);
}

Str listbrowserclient::InsertExtend(const Str& id, const Str& text) {
    std::optional<Str> name;
    while (!name) // a name that InsertAt has taken is passed over
        name = append(id, text, std::to_string(++counter_));
    return *name;
}

int listbrowserclient::InsertAt(const Str& id, const Str& text, const Str& name) {
    if (byName_.contains(name))
        return -1;
    beginListDiff();
    return InsertAtExtend(id, text, name);
}

int listbrowserclient::InsertAtExtend(const Str& id, const Str& text, const Str& name) {
    return append(id, text, name) ? 0 : -1;
}

int listbrowserclient::Delete(const Str& name) {
    if (!byName_.contains(name))
        return -1;
    beginListDiff();
    beginStateDiff();
    return DeleteExtend(name);
}

int listbrowserclient::DeleteExtend(const Str& name) {
    const auto found = byName_.find(name);
    if (found == byName_.end())
        return -1;
    remove(found->second);
    return 0;
}

void listbrowserclient::DeleteSelected() {
    beginListDiff();
    beginStateDiff();
    for (auto item = entries_.begin(); item != entries_.end();) {
        const auto next = std::next(item);
        if (item->selectedAt)
            remove(item);
        item = next;
    }
}

void listbrowserclient::DeleteAll() {
    beginListDiff();
    beginStateDiff();
    while (!entries_.empty())
        remove(entries_.begin());
}

int listbrowserclient::ToggleSelection(const Str& name) {
    const auto found = byName_.find(name);
    if (found == byName_.end())
        return -1;
    beginStateDiff();
    setSelected(*found->second, !found->second->selectedAt);
    return 0;
}

void listbrowserclient::SelectAll(bool selected) {
    beginStateDiff();
    for (Item& item : entries_)
        setSelected(item, selected);
}

int listbrowserclient::SelectId(const Str& id) {
    beginStateDiff();
    int count = 0;
    for (Item& item : entries_) {
        if (item.id == id) {
            setSelected(item, true);
            ++count;
        }
    }
    return count;
}

std::optional<Str> listbrowserclient::PopSelection() {
    const auto first = std::ranges::find_if(entries_, [](const Item& item) { return item.selectedAt != 0; });
    if (first == entries_.end())
        return std::nullopt;
    beginStateDiff();
    setSelected(*first, false);
    return first->id;
}

Mstr listbrowserclient::GetSelected() const {
    return selected(&Entry::id);
}

Mstr listbrowserclient::GetSelectedRef() const {
    return selected(&Entry::name);
}

std::optional<Str> listbrowserclient::GetFirstSelected() {
    return start(selection_, true, false);
}

std::optional<Str> listbrowserclient::GetNextSelected() {
    return step(selection_, false);
}

std::optional<Str> listbrowserclient::GetFirstSelectedRef() {
    return start(selection_, true, true);
}

std::optional<Str> listbrowserclient::GetNextSelectedRef() {
    return step(selection_, true);
}

std::optional<Str> listbrowserclient::GetLastSelected() const {
    const Item* last = lastSelected();
    return last ? std::optional(last->id) : std::nullopt;
}

std::optional<Str> listbrowserclient::GetLastSelectedRef() const {
    const Item* last = lastSelected();
    return last ? std::optional(last->name) : std::nullopt;
}

std::optional<Str> listbrowserclient::GetFirstRef() {
    return start(all_, false, true);
}

std::optional<Str> listbrowserclient::GetNextRef() {
    return step(all_, true);
}

const listbrowserclient::Entry* listbrowserclient::entry(const Str& name) const {
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : &*found->second;
}

Mstr listbrowserclient::GetElementsString() const {
    Mstr names;
    names.reserve(entries_.size());
    for (const Item& item : entries_)
        names.push_back(item.name);
    return names;
}

void listbrowserclient::BuildStateCont(const Mstr& names, Mrcrd& rows) const {
    // Sized once and cut at the end: appending row by row costs a panel's query of a long list twice the time.
    std::size_t row = rows.size();
    rows.resize(row + names.size());
    // A panel mostly asks for a stretch of the list in its order: then each name is the one after the last.
    auto next = entries_.begin();
    for (const Str& name : names) {
        if (next == entries_.end() || next->name != name) {
            const auto found = byName_.find(name);
            if (found == byName_.end())
                continue;
            next = found->second;
        }
        rows[row++].set(ItemName, name).set(ItemState, std::int16_t(next->selectedAt != 0));
        ++next;
    }
    rows.resize(row);
}

void listbrowserclient::beginListDiff() {
    added_.clear();
    addedNames_.clear();
    removed_.clear();
    removedNames_.clear();
}

void listbrowserclient::beginStateDiff() {
    stateDiff_.clear();
    ++stateDiffs_;
}

void listbrowserclient::addToStateDiff(Item& item) {
    if (std::exchange(item.stateDiff, stateDiffs_) != stateDiffs_)
        stateDiff_.push_back(item.name);
}

std::optional<Str> listbrowserclient::append(const Str& id, const Str& text, Str name) {
    if (byName_.contains(name))
        return std::nullopt;
    const auto item = entries_.insert(entries_.end(), Item{{id, text, name}});
    byName_.emplace(item->name, item);
    if (addedNames_.insert(name).second)
        added_.push_back(name);
    return name;
}

void listbrowserclient::remove(Items::iterator item) {
    for (Walk* walk : {&all_, &selection_})
        if (walk->next == item)
            ++walk->next;
    if (item->selectedAt) {
        --selected_;
        addToStateDiff(*item);
    }
    // Removed after it was added in this difference: the panel never needs to hear of it.
    if (addedNames_.erase(item->name))
        std::erase(added_, item->name);
    else if (removedNames_.insert(item->name).second)
        removed_.push_back(item->name);
    byName_.erase(item->name);
    entries_.erase(item);
}

void listbrowserclient::setSelected(Item& item, bool selected) {
    if (selected == (item.selectedAt != 0))
        return;
    item.selectedAt = selected ? ++selections_ : 0;
    selected ? ++selected_ : --selected_;
    addToStateDiff(item);
}

std::optional<Str> listbrowserclient::start(Walk& walk, bool selectedOnly, bool ref) {
    walk = {entries_.begin(), selectedOnly};
    return step(walk, ref);
}

std::optional<Str> listbrowserclient::step(Walk& walk, bool ref) {
    while (walk.next != entries_.end() && walk.selectedOnly && !walk.next->selectedAt)
        ++walk.next;
    if (walk.next == entries_.end())
        return std::nullopt;
    const Item& item = *walk.next++;
    return ref ? item.name : item.id;
}

const listbrowserclient::Item* listbrowserclient::lastSelected() const {
    const Item* last = nullptr;
    for (const Item& item : entries_)
        if (item.selectedAt && (!last || item.selectedAt > last->selectedAt))
            last = &item;
    return last;
}

Mstr listbrowserclient::selected(Str Entry::*field) const {
    Mstr values;
    for (const Item& item : entries_)
        if (item.selectedAt)
            values.push_back(item.*field);
    return values;
}

} // namespace vorn
