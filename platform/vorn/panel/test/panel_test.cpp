#include "platform/vorn/panel/testing/operator.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using States = std::map<Str, int>;

/// Has one element of each kind, each at the address of its name; tests reach into it to play the owner.
struct owner : applobjct {
    Str text = "first";
    Mstr items{"a", "b"};
    Mstr diff;
    ListDiff listDiff;
    Str selected;
    Dpnt dim{100, 50};
    std::int32_t count = 3;
    int queries = 0;
    PanelSession kept;

    Activator Key{this,
                  "Key",
                  {.onActivate = [this](PanelKey key) { diagn(".press %d", key); },
                   .onAbort = [this](PanelKey key) { diagn(".abort %d", key); }}};
    Activator Off{this, "Off", {}, startsDisabled};
    Pointer Point{this, "Point", {.onDeliver = [this](const Str& at) { diagn(".at %s", at); }}};
    StrDisplay Text{this, "Text", {.onGetValue = [this](PanelKey key) { return text + std::to_string(key); }}};
    StrFillin Name{this,
                   "Name",
                   {.onGetInfo = [] { return "info"; },
                    .onGetValue = [this] { return text; },
                    .onSetValue = on(&owner::Name_onSetValue)}};
    Display Picture{this,
                    "Picture",
                    {.onFirstSubscr = [this] { diagn(".first"); },
                     .onLastSubscr = [this] { diagn(".last"); },
                     .onGetValue = [this] { return image(ImageKind::Grey, count, 1); }}};
    ListBrowser List{this,
                     "List",
                     {.onClear = [this] { selected.clear(); },
                      .onQryState = on(&owner::onQryState),
                      .onQryValue = on(&owner::List_onQryValue),
                      .onSelect = [this](const Str& item) { selected = item; },
                      .onGetItemList = [this] { return items; },
                      .onGetListDiff = [this] { return listDiff; },
                      .onGetStateDiff = [this] { return diff; }}};
    ListBrowser Slow{
        this,
        "Slow",
        {.onQryValue = [this](const PanelSession& panel, const Mstr&, const Str&, Mrcrd&) { kept = panel; }},
        answersExplicitly};
    Sheet Masks{this,
                "Masks",
                {.onUpdValue = [this](const Mrcrd& rows) { dim = rows.get<Drect>(0, "Rect").size(); },
                 .onGetItemList = [this] { return items; },
                 .onGetValueDiff = [this] { return diff; },
                 .onGetSheetDim = [this] { return dim; },
                 .onGetCylWidth = [] { return 1000.0; }}};
    SeqViewer Trend{this,
                    "Trend",
                    {.onQuery = [](int first, int end, Mrcrd& rows) { rows.resize(end - first); },
                     .onGetLast = [this] { return count; }}};

    int Name_onSetValue(const PanelSession& panel, const Str& name) {
        if (name.empty())
            return -1;
        text = name;
        Name.update(panel);
        return 0;
    }

    void onQryState(const Mstr& asked, Mrcrd& rows) {
        ++queries;
        fillItemStates(asked, rows, [&](const Str& item) { return item == selected; });
    }

    int List_onQryValue(const Mstr& asked, const Str& table, Mrcrd& rows) {
        for (const Str& item : asked)
            rows.append().set(ItemName, item).set("Text", table + item).set("NotAsked", 1);
        return table == "ItemTable" ? 0 : -1;
    }

    bool session_request(PanelKey key) override {
        diagn(".request %d", key);
        return key != 13;
    }
    void session_release(PanelKey key) override { diagn(".release %d", key); }

    enum State { stOn };

    Tables tables() override {
        using namespace rows;
        static constexpr StateRow<owner, State> states[] = {{stOn, top, leaf, &owner::svrp_open}};
        static constexpr Transition<owner, State> transitions[] = {{stOn, evRscChange, stOn}};
        return tablesOf<states, transitions>(this);
    }
};

struct Panel : testing::Test {
    static test::Host::Settings addresses() {
        test::Host::Settings settings;
        for (const Str& name : owner().attributeNames())
            settings.push_back({name, name});
        return settings;
    }

    test::Host host{Module{"owners", {applclass<owner>("owner")}}};
    owner& object = dynamic_cast<owner&>(host.create("owner", "o", addresses()));
    test::Operator one{1};
    test::Operator two{2};
};

TEST_F(Panel, ASessionLastsFromAttachToDetachWhateverThePortDoes) {
    one.activator("Key").press();
    one.pointer("Point").deliver("1:2");
    object.svrp_close();
    object.svrp_open();
    two.activator("Key").press();
    one.activator("Key").press();
    one.leave();
    EXPECT_EQ(host.takeTraces(), (Mstr{"o.request 1", "o.press 1", "o.request 1", "o.at 1:2", "o.request 2",
                                       "o.press 2", "o.press 1", "o.release 1", "o.abort 1", "o.release 1"}));
}

TEST_F(Panel, APanelWithoutASessionCanDoNothing) {
    for (const PanelKey key : {allPanels, 13}) {
        test::Operator refused(key);
        auto& control = refused.activator("Key");
        EXPECT_FALSE(control.isopen());
        control.port().activate();
        test::settle();
        EXPECT_EQ(control.port().retval(), -1);
    }
    EXPECT_EQ(host.takeTraces(), Mstr{"o.request 13"});
}

TEST_F(Panel, EnablingIsPerPanelAndRemembered) {
    EXPECT_EQ(one.activator("Off").press(), -1);
    object.svrp_close();
    object.Off.enable(true, 2);
    object.svrp_open();
    EXPECT_FALSE(one.activator("Off").enabled());
    EXPECT_TRUE(two.activator("Off").enabled());
    EXPECT_EQ(two.activator("Off").press(), 0);
    object.Off.enable(false);
    EXPECT_FALSE(two.activator("Off").enabled());
}

TEST_F(Panel, ADisabledElementRefusesChangesAndAnswersReads) {
    object.Name.enable(false);
    object.List.enable(false);
    EXPECT_EQ(one.fillin("Name").type("x"), -1);
    EXPECT_EQ(one.fillin("Name").value(), "first");
    EXPECT_EQ(one.listBrowser("List").select("a"), -1);
    EXPECT_EQ(one.listBrowser("List").states(), (States{{"a", 0}, {"b", 0}}));
}

TEST_F(Panel, AHaltHoldsRequestsAndQueriesButNotReading) {
    object.halt();
    auto& list = one.listBrowser("List");
    EXPECT_EQ(list.items(), object.items);
    list.port().querystate({"a"}, {});
    test::settle();
    EXPECT_EQ(object.queries, 0);
    EXPECT_EQ(two.text("Text").value(), "first2");
    object.run();
    test::settle();
    EXPECT_EQ(object.queries, 1);
}

TEST_F(Panel, ANoticeReadsTheValueInsideTheCallForThePanelsMeant) {
    one.text("Text").takeValues();
    two.text("Text");
    for (const char* text : {"pulse", "rest"}) {
        object.text = text;
        object.Text.update(1);
    }
    object.text = "unannounced";
    EXPECT_EQ(one.text("Text").takeValues(), (Mstr{"pulse1", "rest1"}));
    EXPECT_EQ(one.text("Text").value(), "rest1");
    EXPECT_EQ(two.text("Text").value(), "first2");
    EXPECT_EQ(two.text("Text").refresh().value(), "unannounced2");

    object.svrp_close();
    object.svrp_open();
    EXPECT_EQ(one.text("Text").value(), "unannounced1");
}

TEST_F(Panel, AFillinAnswersWithItsHandlersStatus) {
    EXPECT_EQ(one.fillin("Name").type(""), -1);
    EXPECT_EQ(one.fillin("Name").type("new"), 0);
    EXPECT_EQ(one.fillin("Name").value() + one.fillin("Name").info(), "newinfo");
}

TEST_F(Panel, SuppressedNoticesAddUpWithRemovalsFirst) {
    auto& list = one.listBrowser("List");
    list.port().suppress();
    test::settle();
    const auto change = [&](Mstr items, ListDiff listDiff, Mstr states) {
        std::tie(object.items, object.listDiff, object.diff) = std::tie(items, listDiff, states);
        object.List.list();
        object.List.state();
    };
    change({"a", "b", "c"}, {}, {"a", "b"});
    change({"b", "a"}, {.added = {"a"}, .removed = {"a", "c"}}, {"b", "d"});
    EXPECT_EQ(list.takeStateDiff(), Mstr{});

    list.port().release();
    const ListDiff diff = list.takeListDiff();
    EXPECT_EQ(diff.added, Mstr{"a"});
    EXPECT_EQ(diff.removed, (Mstr{"a", "c"}));
    EXPECT_EQ(list.takeStateDiff(), (Mstr{"a", "b", "d"}));
    EXPECT_EQ(list.items(), (Mstr{"b", "a"}));
    EXPECT_EQ(object.queries, 0);
}

TEST_F(Panel, QueriesHaveTheAskersColumnsAndClosingTheListClearsIt) {
    auto& list = one.listBrowser("List");
    list.select("b");
    EXPECT_EQ(list.states(), (States{{"a", 0}, {"b", 1}}));
    EXPECT_EQ(list.reopen().states({"b"}), (States{{"b", 0}}));
    EXPECT_EQ(object.queries, 2);

    Mrcrd expected(Rcrddscr("Text:string,Unknown:int16"));
    expected.append().set("Text", "ItemTableb");
    EXPECT_EQ(list.values({"b"}, "ItemTable", "Text:string,Unknown:int16"), expected);
    EXPECT_EQ(list.values({"b"}, "Other", "Text:string"), std::nullopt);
}

TEST_F(Panel, AnExplicitAnswerMayComeLateButEndsOnlyItsOwnRequest) {
    EXPECT_EQ(one.listBrowser("Slow").select("no handler"), 0);
    auto& port = one.listBrowser("Slow").port();
    const Mrcrd columns({ItemName});
    port.queryvalue({"a"}, "ImageTbl", columns);
    test::settle();
    const PanelSession aborted = object.kept;
    port.abort();
    port.queryvalue({"b"}, "ImageTbl", columns);
    test::settle();
    aborted.respond(-1);
    EXPECT_FALSE(port.isready());

    Mrcrd rows(Rcrddscr("Thumbnail:image,ItemName:string"));
    rows.append().set(ItemName, "b");
    object.kept.respond(rows);
    Mrcrd expected = columns;
    expected.append().set(ItemName, "b");
    EXPECT_EQ(port.queryvalue_readres(), expected);
}

TEST_F(Panel, ADisplayKnowsItsFirstAndLastViewer) {
    EXPECT_EQ(one.display("Picture").picture().width(), 3);
    two.display("Picture");
    object.count = 4;
    object.Picture.update();
    EXPECT_EQ(two.display("Picture").picture().width(), 4);
    one.leave();
    two.display("Picture").reopen();
    EXPECT_EQ(host.takeTraces(), (Mstr{"o.request 1", "o.first", "o.request 2", "o.release 1", "o.last", "o.first"}));
}

TEST_F(Panel, ASheetAnnouncesItsItemsAndSize) {
    auto& sheet = one.sheet("Masks");
    EXPECT_EQ(sheet.drag("a", {1, 1, 4, 5}), 0);
    EXPECT_EQ(sheet.dim(), (Dpnt{100, 50}));
    object.items = object.diff = {"b", "c"};
    object.Masks.sheetdim();
    object.Masks.list();
    object.Masks.value();
    EXPECT_EQ(sheet.dim(), (Dpnt{3, 4}));
    EXPECT_EQ(sheet.cylWidth(), 1000.0);
    const ListDiff diff = sheet.takeListDiff();
    EXPECT_EQ(std::pair(diff.added, diff.removed), std::pair(Mstr{"c"}, Mstr{"a"}));
    EXPECT_EQ(sheet.takeValueDiff(), object.diff);
}

TEST_F(Panel, ASequenceViewerLearnsTheRangeBeforeTheNotice) {
    Mstr heard;
    PanelClient<iseqviewer::Client> viewer{
        1,
        {.cbSequence = [&] { heard.push_back("sequence " + std::to_string(*viewer.getLast())); },
         .cbData = [&] { heard.push_back("data " + std::to_string(*viewer.getLast())); }}};
    viewer.attach("Trend");
    test::settle();
    object.count = 4;
    object.Trend.sequence();
    object.count = 0;
    object.Trend.data();
    EXPECT_EQ(heard, (Mstr{"sequence 4", "data 0"}));
    EXPECT_EQ(one.seqViewer("Trend").values(1, 3, "Grade:int16").value().size(), 2u);
}

} // namespace
} // namespace vorn
