/*
 * Keeps the colour references, the browser entries shown for them and the state of one picture
 * request. References and entries are vectors searched from the front, and a lookup gives a
 * pointer into the vector or null, so the pointer is good until that vector next grows or shrinks.
 * The thumbnail loop is stepped from outside: keep() stores a request, first() and next() move the
 * index, query() and take() fill the slot at the index, and answer() or fail() ends the request.
 */
#include "plugins/colmeas_plugin/positions/reference_browser.hpp"

#include <algorithm>
#include <cstdlib>

namespace colmeas {

namespace {

constexpr vorn::Field<Str> Text{"Text"};
constexpr vorn::Field<vorn::Dpnt> SheetDim{"SheetDim"};
constexpr vorn::Field<vorn::Mstrpair> Info{"Info"};

template <class Entries>
auto* findIn(Entries& entries, const Str& value, Str BrowserEntry::*field) {
    const auto entry = std::ranges::find(entries, value, field);
    return entry == entries.end() ? nullptr : &*entry;
}

} // namespace

ColourReference* ReferenceRegistry::create(const Str& refId) {
    if (find(refId))
        return nullptr;
    refs_.push_back({.refId = refId});
    return &refs_.back();
}

ColourReference* ReferenceRegistry::find(const Str& refId) {
    const auto ref = std::ranges::find(refs_, refId, &ColourReference::refId);
    return ref == refs_.end() ? nullptr : &*ref;
}

const ColourReference* ReferenceRegistry::find(const Str& refId) const {
    return const_cast<ReferenceRegistry*>(this)->find(refId);
}

const ColourReference* ReferenceRegistry::atPosition(std::int32_t posId) const {
    const ColourReference* found = nullptr;
    // Runs to the end rather than stopping at a match: with posId 3, 5, 3 a search for 3 gives the
    // third reference.
    for (const ColourReference& ref : refs_)
        if (ref.posId == posId)
            found = &ref;
    return found;
}

void ReferenceRegistry::erase(const Str& refId) {
    std::erase_if(refs_, [&](const ColourReference& ref) { return ref.refId == refId; });
}

long highestNumber(const ReferenceRegistry& refs) {
    long highest = 0;
    // Base 0 takes the radix from the prefix: "12" gives 12, "0x1F" gives 31, "010" gives 8. A
    // name that does not start with a number counts as 0.
    for (const ColourReference& ref : refs)
        highest = std::max(highest, std::strtol(ref.refId.c_str(), nullptr, 0));
    return highest;
}

vorn::ListBrowser::Handlers ReferenceBrowser::handlers(vorn::ListBrowser::Handlers own) {
    own.onQryState = [this](const PanelSession& panel, const Mstr& items, Mrcrd& answer) {
        client.BuildStateCont(items, answer);
        panel.respond(answer);
    };
    own.onSetCursor = [](const PanelSession& panel, const Str&) { panel.respond(0); };
    own.onGetCursor = [] { return Str{}; };
    return client.handlers(std::move(own));
}

Str ReferenceBrowser::insert(const Str& id) {
    // firstInsert_ is not set back when entries are cleared, so Insert is used once in the life of
    // the browser.
    const Str item = firstInsert_ ? client.Insert(id, "") : client.InsertExtend(id, "");
    firstInsert_ = false;
    return item;
}

BrowserEntry* ReferenceBrowser::byItem(const Str& item) {
    return findIn(entries, item, &BrowserEntry::itemName);
}
const BrowserEntry* ReferenceBrowser::byItem(const Str& item) const {
    return findIn(entries, item, &BrowserEntry::itemName);
}
BrowserEntry* ReferenceBrowser::byPosId(const Str& posId) {
    return findIn(entries, posId, &BrowserEntry::posId);
}
const BrowserEntry* ReferenceBrowser::byPosId(const Str& posId) const {
    return findIn(entries, posId, &BrowserEntry::posId);
}

void ReferenceBrowser::itemRows(const Mstr& items, vorn::Dpnt sheet, bool repeats,
                                const std::function<const ColourReference*(const BrowserEntry&)>& reference,
                                const std::function<void(const Str&)>& missing, Mrcrd& answer) const {
    // Checked before the first row is added, so one unknown item leaves the answer as it was
    // instead of half filled, and byItem() below cannot give null.
    if (!std::ranges::all_of(items, [&](const Str& item) { return byItem(item) != nullptr; }))
        return;
    for (const Str& item : items) {
        const BrowserEntry& entry = *byItem(item);
        const ColourReference* ref = reference(entry);
        if (!ref)
            missing(entry.sheetText);
        // An entry without a reference still gets its row and reads CorrAlignNo, the same as one
        // whose modelDefined is false.
        vorn::Mstrpair info{{"state", ref && ref->modelDefined ? "CorrAlignOk" : "CorrAlignNo"}};
        if (repeats)
            info.emplace_back("repstate", entry.repeat);
        answer.append().set(vorn::ItemName, item).set(Text, entry.sheetText).set(SheetDim, sheet).set(Info, info);
    }
}

void ThumbnailLoop::keep(const PanelSession& panel, Mstr items, Mstr posIds) {
    // exchange() empties session_ before the old request is answered, so a call back into this
    // object finds none pending.
    if (session_)
        std::exchange(session_, std::nullopt)->respond(-1);
    items_ = std::move(items);
    posIds_ = std::move(posIds);
    thumbnails_.assign(items_.size(), std::nullopt);
    index_ = 0;
    session_ = panel;
}

bool ThumbnailLoop::first() {
    index_ = 0;
    return !items_.empty();
}

ThumbnailLoop::Step ThumbnailLoop::query(iposdata::Client& port, const std::function<bool(const Str&)>& known,
                                         const char* name, const std::function<void(const Str&)>& trace) {
    // items_ and posIds_ are walked with one index, so keep() has to be given lists of the same
    // length.
    const Str& posId = posIds_[index_];
    if (posId.empty() || !known(posId)) {
        trace(Str{"."} + name + "(): skipping PosId " + posId + "\n");
        return Step::Skip;
    }
    record_.clear();
    const auto number = std::int32_t(std::strtol(posId.c_str(), nullptr, 0));
    return port.query_data(number, nullptr, nullptr, nullptr, nullptr, &record_, nullptr) < 0 ? Step::Refused
                                                                                              : Step::Sent;
}

void ThumbnailLoop::take() {
    // Setting an empty image first makes the item count as read even when the answer has no rows.
    thumbnails_[index_] = vorn::image{};
    for (const auto row : record_)
        thumbnails_[index_] = row[iposdata::ThumbBuf::Thumbnail];
    record_.clear();
}

bool ThumbnailLoop::next() {
    if (index_ + 1 >= items_.size())
        return false;
    ++index_;
    return true;
}

void ThumbnailLoop::answer(const std::function<void(const Str&)>& trace, Rows which) {
    Mrcrd rows(vorn::Rcrddscr{vorn::ItemName, iposdata::ThumbBuf::Thumbnail});
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!thumbnails_[i])
            continue;
        const vorn::image& thumb = *thumbnails_[i];
        trace(".BuildImageCont(): Name:" + items_[i] + " thumbh=" + std::to_string(thumb.height()) +
              " thumbw=" + std::to_string(thumb.width()) + "\n");
        rows.append().set(vorn::ItemName, items_[i]).set(iposdata::ThumbBuf::Thumbnail, thumb);
    }
    // With four items of which two were read, two empty rows follow, so row i need not belong to
    // item i.
    if (which == Rows::Requested)
        while (rows.size() < items_.size())
            rows.append();
    thumbnails_.assign(thumbnails_.size(), std::nullopt);
    if (session_)
        std::exchange(session_, std::nullopt)->respond(rows);
}

void ThumbnailLoop::fail() {
    thumbnails_.assign(thumbnails_.size(), std::nullopt);
    if (session_)
        std::exchange(session_, std::nullopt)->respond(-1);
}

} // namespace colmeas
