// An object that serves one element of each kind, at "g.<name>", for the panel to attach to; tests play its owner
// through its members.
#pragma once

#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/text.hpp"

#include <fmt/format.h>

#include <set>

namespace opdesk {

using vorn::Mstr;
using vorn::Str;

// Answers a panel for every kind of element from plain public members that a test can set or read.
// A gesture on the panel enters through an element's callback, which traces it or changes a
// member; after a change the callback calls `update()` or `state()` on the elements concerned. The
// list and the sheet share the items, the selection and the last change of state, so a click in
// either goes through the same code. A test that changes a member while the panel runs has to call
// `update()` itself.
struct gadget : vorn::applobjct {
    Str length = "0.0125"; // m
    vorn::image picture{vorn::ImageKind::Bgr, 60, 40};
    Mstr items{"a", "b"};
    std::set<Str> selected;
    // What the last selection step touched. Both `onGetStateDiff` callbacks return it, so it has
    // to be set before `state()` is called.
    Mstr changedStates;
    /// On a sheet of 100 x 80 whose origin is its centre.
    std::map<Str, vorn::Drect> rects{{"a", {-40, -30, -10, -10}}, {"b", {0, -30, 40, 20}}};
    std::int32_t last = 45; ///< of the trend, whose value n is 2 n

    vorn::Activator Key{this, "Key", {.onActivate = [this](vorn::PanelKey key) { diagn(".press %d", key); }}};
    vorn::Activator Off{this, "Off", {.onActivate = [this] { diagn(".press off"); }}, vorn::startsDisabled};
    vorn::StrDisplay Title{this, "Title", {.onGetValue = [] { return Str("Stopped"); }}};
    // Returning -1 refuses the text and leaves `length` as it was, 0 accepts it. The trace comes
    // before the decision, so a test can wait for a refused "-0.002" too.
    vorn::StrFillin Length{this,
                           "Length",
                           {.onGetValue = [this] { return length; },
                            .onSetValue =
                                [this](const Str& text) {
                                    diagn(".length %s", text);
                                    if (text.starts_with("-"))
                                        return -1;
                                    length = text;
                                    // After the assignment, since `onGetValue` hands out `length`.
                                    Length.update();
                                    return 0;
                                }}};
    vorn::Display Picture{this,
                          "Picture",
                          {.onFirstSubscr = [this] { diagn(".first"); },
                           .onLastSubscr = [this] { diagn(".last"); },
                           .onGetValue = [this] { return picture; }}};
    vorn::Pointer Mark{this, "Mark", {.onDeliver = [this](const Str& at) { diagn(".at %s", at); }}};
    vorn::ListBrowser Sets{this,
                           "Sets",
                           {.onClear = [this] { diagn(".clear"); },
                            .onQryState = on(&gadget::onQryState),
                            .onQryValue = on(&gadget::Sets_onQryValue),
                            .onSelect = on(&gadget::toggle),
                            .onSelectAll = on(&gadget::selectAll),
                            .onGetItemList = [this] { return items; },
                            .onGetStateDiff = [this] { return changedStates; }}};
    // The origin is the centre, so x runs from -50 to 50 and y from -40 to 40: item "a" at (-40,
    // -30) begins 10 units from the left and upper edges.
    vorn::Sheet Masks{this,
                      "Masks",
                      {.onQryState = on(&gadget::onQryState),
                       .onQryValue = on(&gadget::Masks_onQryValue),
                       .onUpdValue = on(&gadget::Masks_onUpdValue),
                       .onSelect = on(&gadget::toggle),
                       .onGetItemList = [this] { return items; },
                       .onGetStateDiff = [this] { return changedStates; },
                       .onGetSheetDim =
                           [] {
                               return vorn::Dpnt{100, 80};
                           }}};
    vorn::SeqViewer Trend{this,
                          "Trend",
                          {.onQuery = on(&gadget::Trend_onQuery),
                           .onGetSeqList = [] { return Mstr{"Speed"}; },
                           .onGetFirst = [] { return 0; },
                           .onGetLast = [this] { return last; }}};

    void onQryState(const Mstr& asked, vorn::Mrcrd& rows) {
        vorn::fillItemStates(asked, rows, [&](const Str& item) { return selected.contains(item); });
    }

    void Sets_onQryValue(const Mstr& asked, const Str& table, vorn::Mrcrd& rows) {
        for (const Str& item : asked)
            rows.append()
                .set(vorn::ItemName, item)
                .set("Text", fmt::format("{} of {}", item, table))
                .set("Thumb", vorn::image(vorn::ImageKind::Grey, 4, 3));
    }

    void Masks_onQryValue(const Mstr& asked, vorn::Mrcrd& rows) {
        for (const Str& item : asked)
            rows.append().set(vorn::ItemName, item).set("Rect", rects[item]);
    }

    // Keeps the new rectangle before tracing it, so a test that has seen the trace can rely on
    // `rects`.
    void Masks_onUpdValue(const vorn::Mrcrd& rows) {
        for (auto row : rows) {
            const Str item = row.get(vorn::ItemName);
            rects[item] = row.get(vorn::Field<vorn::Drect>{"Rect"});
            diagn(".moved %s to %s", item, vorn::toText(rects[item]));
        }
    }

    // `end` is excluded: a query of 25 to 35 appends ten rows, with speeds from 50 to 68.
    void Trend_onQuery(std::int32_t first, std::int32_t end, vorn::Mrcrd& rows) {
        diagn(".query %d %d", first, end);
        for (std::int32_t n = first; n < end; ++n)
            rows.append().set("Speed", 2.0 * n);
    }

    void toggle(const Str& item) {
        // `erase` returns 0 for an item that was not selected, and only then is it inserted: with
        // nothing selected, a first click on "b" gives {"b"} and a second gives the empty set.
        if (!selected.erase(item))
            selected.insert(item);
        changedStates = {item};
        Sets.state();
        Masks.state();
    }

    void selectAll(bool on) {
        // Reports all items as changed, without working out which of them really were.
        changedStates = items;
        selected = on ? std::set<Str>(items.begin(), items.end()) : std::set<Str>{};
        Sets.state();
    }

    // Accepts each panel; the traced key tells a test in another process that a panel has arrived,
    // and which one.
    bool session_request(vorn::PanelKey key) override {
        diagn(".request %d", key);
        return true;
    }

    enum State { stOn };

    vorn::Tables tables() override {
        using namespace vorn::rows;
        // Static, because the tables are template arguments of `tablesOf` and so need an address
        // fixed at compile time.
        static constexpr StateRow<gadget, State> states[] = {{stOn, top, leaf, &gadget::svrp_open}};
        static constexpr Transition<gadget, State> transitions[] = {{stOn, evRscChange, stOn}};
        return tablesOf<states, transitions>(this);
    }
};

} // namespace opdesk
