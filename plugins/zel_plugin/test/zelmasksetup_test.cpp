/*
 * Runs the mask editor against a scripted core, a test database and a simulated operator panel,
 * and checks what each of them receives. The editor loads masks and sets, hands them to the core,
 * and on a store sends the changes to the core before it writes the job and the machine archive.
 * Expected commands read as verb, number and mask Ids; the number counts the stores that sent
 * something since the last load, which itself uses 0. Both start() and store() empty the core's
 * record, so a check sees only what came after the previous one.
 */
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/zel_plugin/masks/mask_tables.hpp"
#include "plugins/zel_plugin/testing/scripted_core.hpp"

#include <gmock/gmock.h>

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Drect;
using vorn::Mstr;
using vorn::Str;

// CamId picks the directions: x is mirrored and y is not, so a mask shown at 10:0:30:20 is stored
// as -10:0:-30:20.
constexpr const char* editor = R"(
    modules = ["zel_plugin"]
    [zelmasksetup.masks]
    scpDataBase = "database"
    scpZelSensParam = "core.sens"
    SensSetDelIf = "deleteSet"
    PatternGenIf = "generate"
    DataStoreIf = "store"
    DataCancelIf = "cancel"
    MaskDelIf = "deleteMask"
    SensiAssignIf = "assign"
    SensiSortIf = "sort"
    SensBrwIf = "sets"
    MaskKitIf = "kits"
    MaskBrwIf = "sheet"
    MaskPointIf = "draw"
    SensSetNameIf = "name"
    PatternXIf = "columns"
    PatternYIf = "rows"
    PatternDistXIf = "pitchX"
    PatternDistYIf = "pitchY"
    FlawIf = "flaw"
    StreakIf = "streak"
    RegIf = "register"
    ColorIf = "colour"
    SporadicIf = "sporadic"
    MaskKitList = [{MaskKitId = "rect", Type = 0}, {MaskKitId = "ellipse", Type = 1}]
    CamId = "top"
    XDir = [{Id = "top", Direction = -1}]
    YDir = [{Id = "top", Direction = 1}]
    JobDataBase = "job1"
    SysArch = "System"
    SelArch = "Selection"
    DefId = "default"
    StandId = "standard"
    NoInspId = "noinsp"
    MaskDimDefault = 10
    NumXRange = [1, 20]
)";

const vorn::Strpair systemSets{"System", "ZelSensiSets"};

/// On the sample store, whose machine archive has the sets "noinsp" and "standard" and the background mask.
class MaskSetup : public testing::Test {
protected:
    /// Returns what the core was sent.
    Mstr start() {
        host.configure(editor);
        return core.take();
    }

    void insert(const char* table, const char* rows) { ASSERT_EQ(db.insert({"System", table}, test::rows(rows)), 0); }
    int press(const char* key) { return panel.activator(key).press(); }
    int type(const char* fillin, const char* text) { return panel.fillin(fillin).type(text); }
    test::SheetControl& sheet() { return panel.sheet("sheet"); }
    test::ListBrowserControl& sets() { return panel.listBrowser("sets"); }

    void draw(const char* rect = "10:0:30:20") {
        panel.listBrowser("kits").select("rect");
        panel.pointer("draw").deliver(rect);
    }

    /// Leaves the new set selected, and returns its Id.
    Str newSet(const char* name) {
        // select() toggles, so only selected sets are touched. A name typed while no set is
        // selected makes a new set; otherwise it would rename the selected one.
        for (const auto& [id, selected] : sets().states())
            if (selected)
                sets().select(id);
        EXPECT_EQ(type("name", name), 0);
        // The standard set stays last and the new one is put right before it, hence the second
        // from the end.
        return sets().items().rbegin()[1];
    }

    // Returns everything the core got since the last take, including what was sent before the key
    // was pressed.
    Mstr store() {
        press("store");
        return core.take();
    }

    /// The tools that depend on what is selected.
    Mstr enabledTools() {
        Mstr tools;
        for (const char* key : {"deleteMask", "generate", "assign", "sort", "deleteSet"})
            if (panel.activator(key).enabled())
                tools.push_back(key);
        for (const char* fillin : {"name", "flaw"})
            if (panel.fillin(fillin).enabled())
                tools.push_back(fillin);
        if (panel.listBrowser("kits").enabled())
            tools.push_back("kits");
        return tools;
    }

    static Str rowsText(const vorn::Mrcrd& rows) {
        // The text starts with the columns in braces, so {Id:string}{a}{b} becomes {a}{b}. Without
        // a brace npos + 1 wraps to 0, which leaves the text whole.
        const Str text = vorn::toText(rows);
        return text.substr(text.find('}') + 1);
    }
    Str shownMasks() { return rowsText(*sheet().values(sheet().items(), "ItemName:string,Text:string,Rect:drect")); }
    Str shownSet(const Str& id, const char* columns) { return rowsText(*sets().values({id}, "", columns)); }
    Str stored(const char* table, const char* columns) { return db.text({"job1", table}, columns); }

    /// What the latest update said of a set: flaw, streak, register, colour and sporadic, "-" for none.
    Str sentThresholds(const Str& id) {
        namespace Sens = izelsenspara::Sens;
        const auto set = core.updatedSets[core.updatedSets.find(Sens::Id, id)];
        Str text;
        for (const auto& field : {Sens::Flaw, Sens::Streak, Sens::Register, Sens::Colour, Sens::Sporadic})
            text += set[field].empty() ? "-" : rowsText(set[field]);
        return text;
    }

    /// Another component changes the standard set of the job in production.
    void changeStandardFlaw(int value) {
        // Doubled braces are fmt's escape: 7 gives {FlawVal:double}{7}.
        const vorn::Mrcrd row = test::rows(fmt::format("{{FlawVal:double}}{{{}}}", value));
        ASSERT_EQ(db.update(systemSets, row, "[]\nId\nstandard"), 0);
        // The row added to the job's table is what the editor notices, while it reads the values
        // from the machine archive. That one is therefore changed first.
        ASSERT_EQ(db.insert({"job1", "ZelSensiSets"}, row), 0);
    }

    test::ScriptedCore core;
    test::PressHost host;
    test::Database db;
    test::Operator panel;
};

// Loading also sorts out bad rows. r names a set that does not exist and ends up in the standard
// set; of its two rectangles the later one counts. The point x belongs to another contour and is
// left out.
TEST_F(MaskSetup, MasksOfAllShapesAreLoadedHandedOverAndWrittenBack) {
    insert("ZelMaskSets", "{Id:string,Type:int16,Index:int16,Contour:string,SensiId:string}"
                          "{r,0,1,cr,gone}{e,1,2,ce,noinsp}{p,2,3,cp,noinsp}");
    insert("RectCoord", "{Id:string,Value:drect}{cr,0:0:1:1}{cr,-10:0:-20:5}");
    insert("ElipsCoord", "{Id:string,Value:dpnt,MajorAxis:dpnt,Eccentric:double}{ce,1:2,3:4,0.5}");
    insert("PolyCoord", "{Id:string,Value:dpnt,Index:int16,RefId:string}{a,0:0,0,cp}{x,7:7,0,other}{b,9:0,1,cp}");

    EXPECT_THAT(start(), ElementsAre("update 0 ze_rect_0,r,e,p"));
    Mstr contours;
    for (const vorn::Mrcrd& contour : core.updatedMasks.column(izelsenspara::Mask::Contour))
        contours.push_back(rowsText(contour));
    EXPECT_THAT(contours, ElementsAre(testing::_, "{-10:0:-20:5}", "{1:2,3:4,0.5}", "{0,0:0}{1,9:0}"));
    EXPECT_EQ(sentThresholds("standard"), "{1}{100}{200}{1}{5000}");
    EXPECT_EQ(sentThresholds("noinsp"), "-----");
    EXPECT_EQ(shownMasks(), "{r,Standard,10:0:20:5}{e,No inspection,0:0:0:0}{p,No inspection,0:0:0:0}");
    EXPECT_EQ(sheet().dim(), (vorn::Dpnt{200, 100}));

    // An ellipse has no rectangle on the sheet. The drag marks e as changed, so it is sent again,
    // but its stored coordinates stay as they were.
    sheet().drag("e", {0, 0, 50, 50});
    EXPECT_THAT(store(), ElementsAre("update 1 e"));
    EXPECT_EQ(stored("ZelMaskSets", "Id:string,Type:int16,Index:int16,Contour:string,SensiId:string"),
              "{ze_rect_0,0,0,zel_rect_0,standard}{r,0,1,cr,standard}{e,1,2,ce,noinsp}{p,2,3,cp,noinsp}");
    EXPECT_EQ(stored("ElipsCoord", "Id:string,Value:dpnt,MajorAxis:dpnt,Eccentric:double"), "{ce,1:2,3:4,0.5}");
    EXPECT_EQ(stored("PolyCoord", "Id:string,Value:dpnt,Index:int16,RefId:string"), "{a,0:0,0,cp}{b,9:0,1,cp}");
    const Str setColumns = vorn::toText(masks::setColumns());
    EXPECT_EQ(db.query({"job1", "ZelSensiSets"}, setColumns),
              db.query({"Selection", "ZelSensiDefs"}, setColumns, "[]\nId\nnoinsp\nstandard"));
}

TEST_F(MaskSetup, ADrawnAndRepeatedMaskReachesTheCoreAndBothArchivesAtOnce) {
    start();
    db.watch({{"job1", "RectCoord"}, {"System", "RectCoord"}, {"System", "ZelGlobal"}});
    draw();
    panel.pointer("draw").deliver("50:0:70:20"); // one choice of a kit makes one mask
    // Two columns on a width of 200 set the pitch to 100. A copy to the left would be stored at
    // -110:0:-130:20 and does not fit, so it goes to the right, to 90:0:70:20.
    type("columns", "2");
    press("generate");
    EXPECT_EQ(shownMasks(), "{mm_rect_1,No inspection,10:0:30:20}{mm_rect_1_1_0_0,No inspection,-90:0:-70:20}");

    EXPECT_THAT(store(), ElementsAre("update 1 mm_rect_1,mm_rect_1_1_0_0"));
    EXPECT_THAT(core.updatedSets.column(izelsenspara::Sens::Id), ElementsAre("noinsp"));
    // Tables of both archives are watched, so a single notice means that they were written in one
    // go.
    EXPECT_THAT(db.takeNotices(), testing::SizeIs(1));
    for (const char* archive : {"job1", "System"})
        EXPECT_EQ(db.text({archive, "RectCoord"}, "Id:string,Value:drect", "[]\nId\nzel_rect_1\nzel_rect_1_1_0_0"),
                  "{zel_rect_1,-10:0:-30:20}{zel_rect_1_1_0_0,90:0:70:20}");

    // Nothing has changed since, so neither the core nor the archives are touched. The number is
    // not used up either: the next store is 2.
    EXPECT_THAT(store(), IsEmpty());
    EXPECT_THAT(db.takeNotices(), IsEmpty());

    sheet().drag("mm_rect_1", {0, 0, 40, 40});
    // Both masks are selected after generating, and select() toggles. This takes mm_rect_1 out of
    // the selection, so the delete key removes only the copy.
    sheet().select("mm_rect_1");
    press("deleteMask");
    EXPECT_THAT(store(), ElementsAre("update 2 mm_rect_1", "remove 2 mm_rect_1_1_0_0"));
    EXPECT_EQ(db.text({"System", "ZelMaskSets"}, "Id:string"), "{ze_rect_0}{mm_rect_1}");
    EXPECT_EQ(db.text({"System", "ZelGlobal"}, "Version:int32"), "{1}");
}

TEST_F(MaskSetup, AValueIsSentWithTheMasksOfItsSetAndANameIsOnlyStored) {
    start();
    // The new set stays selected, so both masks are drawn into it and not into noinsp.
    const Str set = newSet("Logo");
    draw();
    draw();
    store();

    // Empties the list of changes, so that the next take shows only what the new name caused.
    // Masks are labelled with the name of their set, but the core is not sent names.
    sheet().takeValueDiff();
    EXPECT_EQ(type("name", "Label"), 0);
    EXPECT_THAT(sheet().takeValueDiff(), ElementsAre("mm_rect_1", "mm_rect_2"));
    EXPECT_THAT(store(), IsEmpty());
    EXPECT_EQ(stored("ZelSensiSets", "Name:string"), "{No inspection}{Standard}{Label}");

    // The list shows whole numbers while the exact value is kept: 3.9 appears as 3 and is sent as
    // 3.9. A streak of 0 and a sporadic value of -1.5 are sent as none.
    type("flaw", "3.9");
    type("streak", "0");
    type("register", "4");
    EXPECT_EQ(shownSet(set, "SporadicVal:string"), "{-1}");
    type("sporadic", "-1.5");
    // Refused are an empty name and one that another set has, and below a letter O in place of a
    // zero and nan. The former values must survive.
    for (const char* refused : {"", "Standard"})
        EXPECT_EQ(type("name", refused), -1);
    for (const char* refused : {"1O", "nan"})
        EXPECT_EQ(type("colour", refused), -1);
    EXPECT_EQ(panel.fillin("flaw").value(), "3.9");
    EXPECT_EQ(shownSet(set, "ItemDescr:string,ItemInUse:string,FlawVal:string,StreakVal:string,RegVal:string,"
                            "ColorVal:string,SporadicVal:string"),
              "{Label,ACTIVE,3,-,4,2,-}");
    EXPECT_THAT(store(), ElementsAre("update 2 mm_rect_1,mm_rect_2"));
    EXPECT_EQ(sentThresholds(set), "{3.9}-{4}{2}-");

    press("deleteMask");
    EXPECT_THAT(store(), ElementsAre("remove 3 mm_rect_1,mm_rect_2"));
    EXPECT_EQ(shownSet(set, "ItemInUse:string"), "{INACTIVE}");
}

// FlawActive governs only the list: the flaw threshold appears as a dash there, but the core still
// gets 1.
TEST_F(MaskSetup, AnInactiveValueIsHiddenButStillHandedOver) {
    db.update(systemSets, test::rows("{FlawActive:bool}{0}"));
    start();
    EXPECT_EQ(shownSet("standard", "FlawVal:string,SporadicVal:string"), "{-,5000}");
    EXPECT_EQ(sentThresholds("standard"), "{1}{100}{200}{1}{5000}");
}

TEST_F(MaskSetup, TheToolsFollowTheSelection) {
    start();
    EXPECT_THAT(enabledTools(), ElementsAre("name", "kits"));
    panel.listBrowser("kits").select("rect");
    // Of the tools checked, the standard set leaves only the threshold: it cannot be renamed or
    // deleted or drawn into, and a kit chosen before is dropped.
    sets().select("standard");
    EXPECT_THAT(enabledTools(), ElementsAre("flaw"));
    EXPECT_EQ(panel.listBrowser("kits").states().at("rect"), 0);
    press("cancel");
    EXPECT_THAT(enabledTools(), ElementsAre("name", "kits"));

    // With no set selected the mask goes to noinsp, which becomes selected. Generate is offered
    // for one selected mask, but not for none or, further down, for two.
    draw();
    EXPECT_EQ(sets().states().at("noinsp"), 1);
    EXPECT_THAT(enabledTools(), ElementsAre("deleteMask", "generate", "assign", "kits"));
    draw();
    const Str set = newSet("Logo");
    EXPECT_THAT(enabledTools(), ElementsAre("deleteMask", "assign", "sort", "deleteSet", "name", "flaw", "kits"));
    press("assign");
    EXPECT_EQ(shownSet("noinsp", "ItemInUse:string"), "{INACTIVE}");
    sheet().selectAll(false);
    EXPECT_THAT(enabledTools(), ElementsAre("sort", "name", "flaw", "kits")) << "a set in use cannot be deleted";

    // The ellipse kit makes nothing of a rectangle from the pointer, so the two masks remain the
    // only ones.
    panel.listBrowser("kits").select("ellipse");
    sheet().select("mm_rect_1"); // ignored while a kit is chosen
    panel.pointer("draw").deliver("0:0:9:9");
    EXPECT_EQ(sheet().states(), (std::map<Str, int>{{"mm_rect_1", 0}, {"mm_rect_2", 0}}));

    sheet().selectAll();
    press("deleteMask");
    store();
    EXPECT_EQ(stored("ZelMaskSets", "Id:string"), "{ze_rect_0}") << "the background is not selected";
}

// A new Id holds the number of sets so far and the length of the name in characters: A is added to
// two sets and becomes zel_2_1, and Bö, with the ö counted once, becomes zel_3_2.
TEST_F(MaskSetup, SetsAreSortedAndDeletedAndTheirMasksFollow) {
    start();
    const Str a = newSet("A");
    const Str b = newSet("Bö");
    const Str c = newSet("C");
    draw();
    EXPECT_THAT(sets().items(), ElementsAre("noinsp", "zel_2_1", "zel_3_2", "zel_4_1", "standard"));
    store();

    press("sort");
    EXPECT_THAT(sets().items(), ElementsAre("noinsp", a, c, b, "standard"));
    sets().select(a);
    sets().takeListDiff();
    // A set at the top swaps places with the last one that can move: A, C, Bö becomes Bö, C, A,
    // and C stays where it is.
    press("sort");
    EXPECT_THAT(sets().items(), ElementsAre("noinsp", b, c, a, "standard")) << "the first wraps around";
    EXPECT_EQ(sets().takeListDiff().added, sets().items());
    // C went from place 3 to 2 since the last store, and its mask is ordered by that place, so it
    // has to be sent again.
    EXPECT_THAT(store(), ElementsAre("update 2 mm_rect_1"));

    sets().select(b);
    press("deleteSet");
    // Without Bö the standard set moves from 4 to 3 and C from 2 to 1. That is why the background
    // mask is sent as well.
    EXPECT_THAT(store(), ElementsAre("update 3 ze_rect_0,mm_rect_1"));
    EXPECT_THAT(core.updatedMasks.column(izelsenspara::Mask::ZOrder), ElementsAre(3, 1));
    EXPECT_EQ(stored("ZelSensiSets", "Name:string,Index:int16"), "{No inspection,0}{Standard,3}{A,2}{C,1}");

    // Four sets are left, so a name of one letter would give zel_4_1, and the next number is taken
    // instead.
    EXPECT_EQ(newSet("D"), "zel_5_1") << "C has the Id that it would get";
}

TEST_F(MaskSetup, StrayPlacesInTheTableDoNoHarm) {
    db.update(systemSets, test::rows("{WorkState:int16}{7}"), "[]\nId\nnoinsp");
    // The places need not be dense or positive: the sets are listed in the order -3, 0, 500, with
    // the standard set ahead of the last.
    insert("ZelSensiSets", "{Id:string,Index:int16}{far,500}{negative,-3}");
    start();
    EXPECT_THAT(sets().items(), ElementsAre("negative", "noinsp", "standard", "far"));
    sets().select("noinsp");
    EXPECT_TRUE(panel.activator("sort").enabled());
    // The key is offered for noinsp here, but it has to answer -1 and leave the order alone.
    EXPECT_EQ(press("sort"), -1);
    EXPECT_THAT(sets().items(), ElementsAre("negative", "noinsp", "standard", "far"));
}

TEST_F(MaskSetup, NewMasksNeverTakeAnIdThatIsInUseOrStillToBeRemoved) {
    insert("ZelMaskSets", "{Id:string,Index:int16,Contour:string,SensiId:string}"
                          "{m,1,c,noinsp}{m_1_0_0,1,c0,noinsp}{m_1_0_1,1,c1,noinsp}{mm_rect_2,1,c2,noinsp}");
    start();
    // The copy of m needs a free last number: 0 is in use and 1 belongs to a mask whose removal is
    // not sent yet, so it gets 2. Reusing 1 would put the same Id into the update and the removal
    // of one store.
    sheet().select("m_1_0_1");
    press("deleteMask");
    sheet().select("m");
    type("columns", "2");
    press("generate");
    // mm_rect_2 is in use, so the drawn mask becomes mm_rect_3, even though mm_rect_1 is free.
    draw();
    EXPECT_THAT(store(), ElementsAre("update 1 m_1_0_2,mm_rect_3", "remove 1 m_1_0_1"));
}

TEST_F(MaskSetup, PatternValuesKeepWithinTheirLimits) {
    start();
    EXPECT_EQ(panel.fillin("columns").info(), "1:20");
    EXPECT_EQ(panel.fillin("pitchY").info(), "0:100");
    // Numbers are read with C prefixes, so 0x10 is 16 and 010 is 8. A count also sets its pitch to
    // the format divided by it: 200 / 16 and 100 / 8 are both 12.5.
    EXPECT_EQ(type("columns", "0x10"), 0);
    EXPECT_EQ(type("rows", "010"), 0);
    EXPECT_EQ(panel.fillin("pitchY").value(), "12.5");
    EXPECT_EQ(type("pitchY", "100"), 0);
    // The limit itself is allowed, so a pitch of 100 passed above while 100.5 must not. A refused
    // text leaves the former value in place, as the last check shows.
    const std::pair<const char*, const char*> refused[] = {{"columns", "21"}, {"columns", "0"},    {"columns", "2x"},
                                                           {"pitchX", "-1"},  {"pitchY", "100.5"}, {"pitchX", "nan"}};
    for (const auto& [fillin, text] : refused)
        EXPECT_EQ(type(fillin, text), -1) << fillin << " " << text;
    Mstr values;
    for (const char* fillin : {"columns", "rows", "pitchX", "pitchY"})
        values.push_back(panel.fillin(fillin).value());
    EXPECT_THAT(values, ElementsAre("16", "8", "12.5", "100"));
}

TEST_F(MaskSetup, CancelDropsEditsAndRemovals) {
    start();
    draw();
    store();
    sheet().drag("mm_rect_1", {0, 0, 40, 40});
    // Drops the change that the drag itself caused, so mm_rect_1 in the next take can only come
    // from the cancel.
    sheet().takeValueDiff();
    press("cancel");
    EXPECT_THAT(sheet().takeValueDiff(), Contains("mm_rect_1"));
    EXPECT_EQ(shownMasks(), "{mm_rect_1,No inspection,10:0:30:20}");

    sheet().select("mm_rect_1");
    press("deleteMask");
    press("cancel");
    draw();
    // The cancelled removal must not reach the core. Cancel also starts the numbering again, hence
    // 1 for the second store.
    EXPECT_THAT(store(), ElementsAre("update 1 mm_rect_2"));
}

TEST_F(MaskSetup, AStoreThatFailsIsRepeatedWhole) {
    // The core refuses even the first hand-over, so the background counts as not sent and goes
    // along with the stores until one succeeds.
    core.refuse("update");
    start();
    draw();
    EXPECT_THAT(store(), ElementsAre("update 1 ze_rect_0,mm_rect_1"));
    EXPECT_EQ(stored("ZelMaskSets", "Id:string"), "");

    core.refuse("update", false);
    // Now the core accepts, but the machine archive cannot be written. The job archive must stay
    // empty too, and the next store has to send the masks again although the core already has
    // them.
    host.update("masks", {{"SysArch", Str("missing")}});
    EXPECT_THAT(store(), ElementsAre("update 2 ze_rect_0,mm_rect_1"));
    EXPECT_EQ(stored("ZelMaskSets", "Id:string"), "");

    host.update("masks", {{"SysArch", Str("System")}});
    EXPECT_THAT(store(), ElementsAre("update 3 ze_rect_0,mm_rect_1"));
    EXPECT_EQ(stored("ZelMaskSets", "Id:string"), "{ze_rect_0}{mm_rect_1}");
}

TEST_F(MaskSetup, CancelTakesBackFromTheCoreWhatWasNeverStored) {
    start();
    draw();
    test::Database reader; // keeps the tables from being written
    reader.begin();
    reader.query({"job1", "RectCoord"}, "Id:string");
    EXPECT_THAT(store(), ElementsAre("update 1 mm_rect_1"));
    // The update reached the core before the write failed, so cancel has to abort it and hand over
    // the stored state again.
    press("cancel");
    EXPECT_THAT(core.take(), ElementsAre("abort", "update 0 ze_rect_0")) << "after a failed store";

    draw();
    // A change of the sets also hands over the mask that is drawn but not stored, so again the
    // core has something to take back.
    changeStandardFlaw(7);
    press("cancel");
    EXPECT_THAT(core.take(), ElementsAre("update 0 ze_rect_0,mm_rect_1", "abort", "update 0 ze_rect_0"));

    draw();
    press("cancel");
    EXPECT_THAT(core.take(), IsEmpty()) << "it never had this one";
}

TEST_F(MaskSetup, AStoreIsOneAccessThatEmptiesAndFillsFirstTheJobAndThenTheMachine) {
    std::vector<dbacccont> requests;
    const auto grant = [](const vorn::cltpctxt& client, const auto&...) { client.respond(0); };
    const auto record = [&](const vorn::cltpctxt& client, int32_t, const vorn::Out<dbacccont>& accesses) {
        requests.push_back(*accesses);
        client.respond(0);
    };
    // The recorder answers every request with 0, so the editor takes its store as done.
    idatabase::Server recorder{{.register_ = grant, .attach = grant, .access = record}};
    test::serveAt(recorder, "recorder");
    start();
    // The switch comes after start(), which needs the sample data to load. Clearing the requests
    // then leaves only those of the store.
    host.update("masks", {{"scpDataBase", Str("recorder")}});
    draw();
    requests.clear();
    store();

    using Entry = std::pair<dbacc::Kind, vorn::Strpair>;
    std::vector<Entry> expected;
    // All five tables of an archive are emptied before the first is filled, so old rows cannot mix
    // with the new ones. That makes 2 x 2 x 5 entries, and with ZelGlobal at the end 21.
    for (const char* archive : {"job1", "System"})
        for (const dbacc::Kind kind : {dbacc::Kind::Erase, dbacc::Kind::Insert})
            for (const char* table : {"ZelSensiSets", "ZelMaskSets", "ElipsCoord", "RectCoord", "PolyCoord"})
                expected.push_back({kind, {archive, table}});
    expected.push_back({dbacc::Kind::Insert, {"System", "ZelGlobal"}});
    ASSERT_EQ(requests.size(), 1u);
    std::vector<Entry> sent;
    for (const dbacc& access : requests[0])
        sent.push_back({access.kind, access.archtbl()});
    EXPECT_EQ(sent, expected);
}

TEST_F(MaskSetup, AnEditDuringAStoreIsKeptForTheNext) {
    start();
    draw();
    core.hold("update");
    store();
    // The deletion arrives while the core still owes its answer to the update. When that store
    // ends it may clear only the edits it sent, or this removal would be lost.
    panel.activator("deleteMask").port().activate();
    core.release("update");
    EXPECT_THAT(store(), ElementsAre("remove 2 mm_rect_1"));
}

TEST_F(MaskSetup, SetsChangedElsewhereAreSentAgainEvenIfTheEditorWasBusy) {
    start();
    core.hold("update");
    changeStandardFlaw(7);
    // This change comes while the first is still being handed over, so it has to be remembered
    // until the release. The value 8 shows that the sets were read again.
    changeStandardFlaw(8);
    core.release("update");
    EXPECT_THAT(core.take(), ElementsAre("update 0 ze_rect_0", "update 0 ze_rect_0"));
    EXPECT_EQ(sentThresholds("standard"), "{8}{100}{200}{1}{5000}");

    host.update("masks", {{"SysArch", Str("missing")}});
    changeStandardFlaw(9);
    EXPECT_EQ(host.state("masks"), "stIdle") << "a failed reading is not repeated";
}

TEST_F(MaskSetup, UnstoredMaskEditsSurviveAChangeOfTheSets) {
    start();
    draw();
    store();
    // The deletion is not stored when the sets are read again. It must be neither undone nor sent
    // early, so the change sends only the background, under the number of the last store.
    press("deleteMask");
    changeStandardFlaw(7);
    EXPECT_THAT(store(), ElementsAre("update 1 ze_rect_0", "remove 2 mm_rect_1"));
    EXPECT_EQ(db.text({"System", "ZelMaskSets"}, "Id:string"), "{ze_rect_0}");
}

TEST_F(MaskSetup, AnotherJobReplacesAllMasksInTheCore) {
    start();
    draw();
    store();
    // Another job loads its masks from the same machine archive, so without this the mask would
    // come back.
    db.erase({"System", "ZelMaskSets"}, "[]\nId\nmm_rect_1");
    host.update("masks", {{"JobDataBase", Str("job2")}});
    EXPECT_THAT(core.take(), ElementsAre("abort", "update 0 ze_rect_0"));
    EXPECT_THAT(sheet().items(), IsEmpty());

    changeStandardFlaw(7);
    EXPECT_THAT(core.take(), IsEmpty()) << "the former job is no longer watched";
}

TEST_F(MaskSetup, AFailedStartIsTriedAgainAfterAChange) {
    start();
    host.update("masks", {{"SelArch", Str("missing")}, {"JobDataBase", Str("job2")}});
    EXPECT_EQ(host.state("masks"), "stRscFault");
    // The settings end up as they were at the start, but after the failure this must not pass for
    // no change: the core gets an abort and all masks anew.
    host.update("masks", {{"SelArch", Str("Selection")}, {"JobDataBase", Str("job1")}});
    EXPECT_THAT(core.take(), ElementsAre("abort", "update 0 ze_rect_0"));
}

} // namespace
