// A panel at work in a test: an object that serves one element of each kind, and the object that starts the panel
// from a file of the test.
#pragma once

#include "platform/opdesk/testing/testdesk.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/text.hpp"

#include <fmt/format.h>

namespace opdesk {

using vorn::Mstr;
using vorn::Str;

/// Serves its elements at "g.<name>"; tests play its owner through its members.
struct gadget : vorn::applobjct {
    Str length = "0.0125"; // m
    vorn::image picture{vorn::ImageKind::Grey, 60, 40};
    Mstr items{"a", "b"};
    std::set<Str> selected;
    Mstr changedStates;
    std::map<Str, vorn::Drect> rects{{"a", {10, 10, 40, 30}}, {"b", {50, 10, 90, 60}}};
    std::int32_t last = 45; ///< of the trend, whose value n is 2 n

    vorn::Activator Key{this, "Key", {.onActivate = [this](vorn::PanelKey key) { diagn(".press %d", key); }}};
    vorn::Activator Off{this, "Off", {.onActivate = [this] { diagn(".press off"); }}, vorn::startsDisabled};
    vorn::StrDisplay Title{this, "Title", {.onGetValue = [] { return Str("Stopped"); }}};
    vorn::StrFillin Length{this,
                           "Length",
                           {.onGetValue = [this] { return length; },
                            .onSetValue =
                                [this](const Str& text) {
                                    diagn(".length %s", text);
                                    if (text.starts_with("-"))
                                        return -1;
                                    length = text;
                                    Length.update();
                                    return 0;
                                }}};
    vorn::Display Picture{this, "Picture", {.onGetValue = [this] { return picture; }}};
    vorn::Pointer Mark{this, "Mark", {.onDeliver = [this](const Str& at) { diagn(".at %s", at); }}};
    vorn::ListBrowser Sets{this,
                           "Sets",
                           {.onQryState = on(&gadget::onQryState),
                            .onQryValue = on(&gadget::Sets_onQryValue),
                            .onSelect = on(&gadget::toggle),
                            .onSelectAll = on(&gadget::selectAll),
                            .onGetItemList = [this] { return items; },
                            .onGetStateDiff = [this] { return changedStates; }}};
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

    void Masks_onUpdValue(const vorn::Mrcrd& rows) {
        for (auto row : rows) {
            const Str item = row.get(vorn::ItemName);
            rects[item] = row.get(vorn::Field<vorn::Drect>{"Rect"});
            diagn(".moved %s to %s", item, vorn::toText(rects[item]));
        }
    }

    void Trend_onQuery(std::int32_t first, std::int32_t end, vorn::Mrcrd& rows) {
        diagn(".query %d %d", first, end);
        for (std::int32_t n = first; n < end; ++n)
            rows.append().set("Speed", 2.0 * n);
    }

    void toggle(const Str& item) {
        if (!selected.erase(item))
            selected.insert(item);
        changedStates = {item};
        Sets.state();
        Masks.state();
    }

    void selectAll(bool on) {
        changedStates = items;
        selected = on ? std::set<Str>(items.begin(), items.end()) : std::set<Str>{};
        Sets.state();
    }

    bool session_request(vorn::PanelKey key) override {
        diagn(".request %d", key);
        return true;
    }

    enum State { stOn };

    vorn::Tables tables() override {
        using namespace vorn::rows;
        static constexpr StateRow<gadget, State> states[] = {{stOn, top, leaf, &gadget::svrp_open}};
        static constexpr Transition<gadget, State> transitions[] = {{stOn, evRscChange, stOn}};
        return tablesOf<states, transitions>(this);
    }
};

/// One page with an element of each kind, at the addresses that `gadget` serves.
inline constexpr std::string_view gadgetPage = R"(
[window]
size = [640, 480]
wait = 200

[[page]]
text = "page.main"

[[page.element]]
kind = "activator"
address = "g.Key"
place = [10, 10, 100, 30]
text = "Test"

[[page.element]]
kind = "activator"
address = "g.Off"
place = [120, 10, 100, 30]
text = "off"

[[page.element]]
kind = "strdisplay"
address = "g.Title"
place = [230, 10, 200, 30]
text = "title"

[[page.element]]
kind = "fillin"
address = "g.Length"
place = [10, 50, 200, 30]
text = "length"
unit = "LENGTH"

[[page.element]]
kind = "display"
address = "g.Picture"
place = [10, 90, 60, 40]
pointer = "g.Mark"

[[page.element]]
kind = "listbrowser"
address = "g.Sets"
place = [230, 50, 300, 180]
table = "SetTable"
columns = [{name = "Text", type = "string", text = "column.text"}, {name = "Thumb", type = "image"}]

[[page]]
text = "page.more"

[[page.element]]
kind = "sheet"
address = "g.Masks"
place = [10, 10, 200, 160]

[[page.element]]
kind = "seqviewer"
address = "g.Trend"
place = [220, 10, 200, 300]
pagesize = 10
columns = [{name = "Speed", type = "double", text = "column.speed"}]

[texts.en]
Test = "Test"
"page.main" = "Main"
"machine.0" = "Stopped"
"machine.1" = "Running"

[texts.de]
Test = "Pruefen"
"page.main" = "Haupt"
)";

/// Serves a gadget "g" and runs a testdesk "desk" on a file of the test.
struct PanelHost {
    static test::Host::Settings addresses() {
        test::Host::Settings settings;
        for (const Str& name : gadget().attributeNames())
            settings.push_back({name, "g." + name});
        return settings;
    }

    explicit PanelHost(std::string_view file = gadgetPage) { folder.write("panel.toml", file); }

    /// Starts the desk with these settings and `TextFile` = "panel.toml".
    testing::testdesk& start(test::Host::Settings settings = {}) {
        settings.push_back({"MainPath", folder.path().string()});
        settings.push_back({"TextFile", "panel.toml"});
        return dynamic_cast<testing::testdesk&>(host.create("testdesk", "desk", settings));
    }

    test::TempDir folder;
    test::Host host{
        vorn::Module{"gadgets", {vorn::applclass<gadget>("gadget"), vorn::applclass<testing::testdesk>("testdesk")}}};
    gadget& object = dynamic_cast<gadget&>(host.create("gadget", "g", addresses()));
};

} // namespace opdesk
