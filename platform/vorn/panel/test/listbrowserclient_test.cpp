#include "platform/vorn/panel/listbrowserclient.hpp"
#include "platform/vorn/panel/testing/operator.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using States = std::map<Str, int>;
using Strings = std::vector<std::optional<Str>>;

/// Keeps its entries in the client and lets the panel toggle them, as the browsers of the plug-ins do.
struct browser : applobjct {
    listbrowserclient entries;
    ListBrowser BrowseIf{this, "BrowseIf", entries.handlers({.onSelect = [this](const Str& name) {
                             entries.ToggleSelection(name);
                             BrowseIf.state();
                         }})};

    enum State { stOn };

    Tables tables() override {
        using namespace rows;
        static constexpr StateRow<browser, State> states[] = {{stOn, top, leaf, &browser::svrp_open}};
        static constexpr Transition<browser, State> transitions[] = {{stOn, evRscChange, stOn}};
        return tablesOf<states, transitions>(this);
    }
};

struct ListBrowserClient : testing::Test {
    test::Host host{Module{"browsers", {applclass<browser>("browser")}}};
    browser& object = dynamic_cast<browser&>(host.create("browser", "b", {{"BrowseIf", "list"}}));
    listbrowserclient& entries = object.entries;
    test::Operator panel;
    test::ListBrowserControl& list = panel.listBrowser("list");

    /// What the panel has heard since the last call: added, removed, states.
    std::tuple<Mstr, Mstr, Mstr> heard() {
        const ListDiff diff = list.takeListDiff();
        return {diff.added, diff.removed, list.takeStateDiff()};
    }
};

TEST_F(ListBrowserClient, IdsRepeatUnderNamesOfTheirOwnAndTheSelectionGoesByEither) {
    EXPECT_EQ(entries.Insert("17", ""), "1");
    EXPECT_EQ(entries.InsertExtend("4", ""), "2");
    EXPECT_EQ(entries.InsertExtend("17", ""), "3");
    object.BrowseIf.list();
    EXPECT_EQ(list.items(), (Mstr{"1", "2", "3"}));
    EXPECT_EQ(heard(), std::tuple(Mstr{"1", "2", "3"}, Mstr{}, Mstr{}));

    EXPECT_EQ(entries.SelectId("17"), 2);
    object.BrowseIf.state();
    EXPECT_EQ(heard(), std::tuple(Mstr{}, Mstr{}, Mstr{"1", "3"}));
    EXPECT_EQ(entries.GetSelected(), (Mstr{"17", "17"}));
    EXPECT_EQ(entries.GetSelectedRef(), (Mstr{"1", "3"}));

    EXPECT_EQ(entries.PopSelection(), "17");
    EXPECT_EQ(entries.GetStateDiffString(), Mstr{"1"});
    EXPECT_EQ(entries.GetSelectedRef(), Mstr{"3"});
    EXPECT_EQ(entries.InsertAt("4", "", "3"), -1);
    EXPECT_EQ(entries.GetAddedString(), (Mstr{"1", "2", "3"}));
    EXPECT_EQ(entries.size(), 3u);

    Mrcrd rows({ItemName, ItemState});
    entries.BuildStateCont({"1", "3", "9"}, rows);
    Mrcrd expected({ItemName, ItemState});
    expected.append().set(ItemName, "1").set(ItemState, std::int16_t(0));
    expected.append().set(ItemName, "3").set(ItemState, std::int16_t(1));
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(list.states({"1", "3", "9"}), (States{{"1", 0}, {"3", 1}}));
}

TEST_F(ListBrowserClient, TheCounterNeverGivesANameTwice) {
    EXPECT_EQ(entries.Insert("a", "first"), "1");
    EXPECT_EQ(entries.InsertAt("b", "", "2"), 0);
    EXPECT_EQ(entries.Insert("c", ""), "3");
    EXPECT_EQ(entries.Delete("1"), 0);
    EXPECT_EQ(entries.Delete("1"), -1);
    EXPECT_EQ(entries.Insert("d", ""), "4");
    EXPECT_EQ(entries.GetElementsString(), (Mstr{"2", "3", "4"}));
    ASSERT_NE(entries.entry("3"), nullptr);
    EXPECT_EQ(entries.entry("3")->id, "c");
    EXPECT_EQ(entries.entry("1"), nullptr);
}

TEST_F(ListBrowserClient, ADifferenceNamesWhatThePanelMustDoToCatchUp) {
    entries.Insert("a", "");
    entries.InsertExtend("b", "");
    entries.ToggleSelection("2");
    object.BrowseIf.list();
    heard();

    // One pass: "2" replaced, "3" came and went, "1" removed.
    entries.Delete("2");
    entries.InsertAtExtend("b", "new", "2");
    entries.InsertExtend("c", "");
    entries.DeleteExtend("3");
    entries.DeleteExtend("1");
    object.BrowseIf.list();
    object.BrowseIf.state();
    EXPECT_EQ(heard(), std::tuple(Mstr{"2"}, Mstr{"2", "1"}, Mstr{"2"}));
    EXPECT_EQ(list.items(), Mstr{"2"});
    EXPECT_EQ(list.states(), (States{{"2", 0}}));
    EXPECT_FALSE(entries.hasSelection());

    // A new difference forgets the old one.
    entries.Insert("d", "");
    EXPECT_EQ(entries.GetAddedString(), Mstr{"4"});
    EXPECT_EQ(entries.GetRemovedString(), Mstr{});
}

TEST_F(ListBrowserClient, ThePanelTogglesAndEveryCallThatChangesStatesBeginsADifference) {
    for (const char* id : {"a", "b", "c", "d"})
        entries.InsertExtend(id, "");
    object.BrowseIf.list();
    EXPECT_EQ(list.select("2"), 0);
    EXPECT_EQ(list.select("4"), 0);
    EXPECT_EQ(list.states(), (States{{"1", 0}, {"2", 1}, {"3", 0}, {"4", 1}}));
    heard();

    const auto diffAfter = [&](const std::function<void()>& call) {
        call();
        return entries.GetStateDiffString();
    };
    EXPECT_EQ(diffAfter([&] { entries.SelectAll(true); }), (Mstr{"1", "3"}));
    EXPECT_EQ(diffAfter([&] { entries.SelectAll(true); }), Mstr{});
    EXPECT_EQ(diffAfter([&] { entries.ToggleSelection("3"); }), Mstr{"3"});
    EXPECT_EQ(diffAfter([&] { EXPECT_EQ(entries.ToggleSelection("9"), -1); }), Mstr{"3"});
    EXPECT_EQ(diffAfter([&] { entries.DeleteSelected(); }), (Mstr{"1", "2", "4"}));
    EXPECT_EQ(entries.GetRemovedString(), (Mstr{"1", "2", "4"}));
    EXPECT_EQ(diffAfter([&] { entries.SelectAll(false); }), Mstr{});
    EXPECT_EQ(entries.PopSelection(), std::nullopt);
    EXPECT_EQ(diffAfter([&] {
                  entries.ToggleSelection("3");
                  entries.DeleteAll();
              }),
              Mstr{"3"});
    EXPECT_EQ(entries.GetRemovedString(), Mstr{"3"});
    EXPECT_EQ(entries.size(), 0u);
}

TEST_F(ListBrowserClient, WalksGoInListOrderAndTheLastSelectedIsTheLatestStillSelected) {
    for (const char* id : {"a", "b", "c", "d"})
        entries.InsertExtend(id, "");
    entries.ToggleSelection("3");
    entries.ToggleSelection("1");
    entries.ToggleSelection("4");
    EXPECT_EQ(entries.GetLastSelected(), "d");
    entries.ToggleSelection("4");
    EXPECT_EQ(entries.GetLastSelectedRef(), "1");
    entries.ToggleSelection("1");
    EXPECT_EQ(entries.GetLastSelected(), "c");
    entries.ToggleSelection("3");
    EXPECT_EQ(entries.GetLastSelected(), std::nullopt);

    entries.SelectAll(true);
    Strings walked{entries.GetFirstSelected()};
    entries.Delete("2"); // the next one: the walk goes past it
    entries.ToggleSelection("3");
    for (int step = 0; step < 2; ++step)
        walked.push_back(entries.GetNextSelectedRef());
    EXPECT_EQ(walked, (Strings{"a", "4", std::nullopt}));

    Strings all{entries.GetFirstRef()};
    while (all.back())
        all.push_back(entries.GetNextRef());
    EXPECT_EQ(all, (Strings{"1", "3", "4", std::nullopt}));
}

} // namespace
} // namespace vorn
