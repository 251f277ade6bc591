/*
 * Drives the setup editor as an operator would: the tests press, type, draw and select on named
 * panel controls, then compare what the sheet shows with what the CMField table holds. The fixture
 * stores a reference and configures the module, so each test starts with an editor that has data
 * but no chosen picture. Most edits follow one path: choose() a reference, press insert, deliver a
 * rectangle to the draw pointer, then confirm. Changes are handled on the event loop, so
 * test::settle() has to run before an outcome that depends on it is checked.
 */
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/common/testing/web_video.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Mrcrd;
using vorn::Str;

/// The setup editor on the data manager, with one reference "1" at position 5 in job1 and a size class "1024" of
/// 32 x 32 pixels.
struct Setup : testing::Test {
    test::PressHost host;
    test::Database db;
    test::Operator panel;
    test::Script script;
    // Takes the script by reference to the member above, so script has to stay declared before it.
    test::PositionData positions{script, "posdata"};

    Setup() {
        // The reference is in the table before the module is configured, so the editor finds it
        // when it starts.
        addReference("job1", "1", 5);
        // The "setup.*" names are the ones by which the tests reach the controls, so a name
        // changed here has to change in the tests too. The limits are used as numbers below: 32 x
        // 32 for a click, 500 as the smallest area and 2.0 as the tolerance of a new field.
        host.configure(R"(modules = ["colmeas_plugin"]
            [cmsetup.setup]
            scpCopCtrl = "copctrl"
            scpDatabase = "database"
            scpPos = "posdata"
            JobDataBase = "job1"
            CmRefTable = "CMRefPos"
            CmAreaTable = "CMField"
            CbNotify = "CMFieldNotify"
            ItemTbl = "items"
            ImageTbl = "images"
            RectTbl = "rects"
            NumberOfFields = 20
            AreaDimMin = 500
            AreaDim = [{Name = "1024", Height = 32, Width = 32}]
            ToleranceDefault = 2.0
            RepStep = 10000
            ColorTable = [{ColorId = "c1", Name = "cyan", Value = [255, 174, 0]}]
            UserCommentIf = "setup.comment"
            BrowseTextIf = "setup.colours"
            ToleranceIf = "setup.tolerance"
            BrowseIf = "setup.browse"
            BmpViewStateIf = "setup.insert"
            BmpViewStateStrIf = "setup.inserting"
            BmpViewPIf = "setup.draw"
            BmpViewLBIf = "setup.sheet"
            LValueIf = "setup.L"
            aValueIf = "setup.a"
            bValueIf = "setup.b"
            CSpaceTypIf = "setup.lch"
            MeasWindowEditOKIf = "setup.confirm"
            MeasWindowMoveIf = "setup.move"
            MeasWindowDimIf = "setup.size"
            OKIf = "setup.ok")");
    }

    // The picture's size matters to the tests: the sheet takes its dimensions from it, and its
    // width of 608 is the edge at which moving and widening stop.
    void addReference(const Str& job, const Str& refId, int32_t posId) {
        Mrcrd row(tables::rdfCMRefPos(), 1);
        row[0]
            .set(tables::CMRefPos::RefId, refId)
            .set(tables::CMRefPos::PosId, posId)
            .set(tables::CMRefPos::ShowPict, vorn::image(vorn::ImageKind::Bgr, 608, 428))
            .set(tables::CMRefPos::ModelDefined, true);
        ASSERT_EQ(db.insert({job, "CMRefPos"}, row), 0);
    }

    test::ListBrowserControl& browser() { return panel.listBrowser("setup.browse"); }
    test::SheetControl& sheet() { return panel.sheet("setup.sheet"); }
    /// Selects the reference `refId`, whose picture is then shown.
    void choose(const Str& refId) {
        // Item names are the browser's own, so the item is found by its Text, which holds the
        // reference id. If no item matches, nothing is selected and the test goes on with the
        // previous choice.
        for (const Str& item : browser().refresh().items()) {
            const auto text = browser().values({item}, "items", "ItemName:string,Text:string");
            if (text && text->get(0, vorn::Field<Str>{"Text"}) == refId) {
                ASSERT_EQ(browser().select(item), 0);
            }
        }
        // The picture and its fields appear only after the loop has handled the selection.
        test::settle();
    }
    // The rectangles on the sheet as text, one "{Text,left:top:right:bottom}" each, in the sheet's
    // order. It is empty when there are none or when the sheet gives no rows.
    Str fieldsShown() {
        const auto rows = sheet().values(sheet().refresh().items(), "ItemName:string,Text:string,Rect:drect");
        Str shown;
        for (size_t i = 0; rows && i < rows->size(); ++i)
            shown += "{" + rows->get(i, vorn::Field<Str>{"Text"}) + "," +
                     vorn::toText(rows->get(i, vorn::Field<vorn::Drect>{"Rect"})) + "}";
        return shown;
    }
    // The fields written for job1, whichever job the editor is on; empty when there are none.
    Str stored() { return db.text({"job1", "CMField"}, "FieldId:string,Area:lrect,AreaKey:string,a:string,b:string"); }
};

TEST_F(Setup, AClickMakesAFieldOfTheSizeClassAndOnlyTheConfirmationWritesIt) {
    ASSERT_EQ(host.state("setup"), "stIdle");
    choose("1");
    EXPECT_EQ(sheet().dim(), (vorn::Dpnt{608, 428}));
    ASSERT_EQ(panel.activator("setup.insert").press(), 0);
    EXPECT_EQ(panel.text("setup.inserting").refresh().value(), "ACTIVE");
    // A rectangle without extent is a click. The field of class "1024" is centred on it: 100 - 16
    // = 84, 60 - 16 = 44, 100 + 16 = 116 and 60 + 16 = 76.
    ASSERT_EQ(panel.pointer("setup.draw").deliver("100:60:100:60"), 0);
    test::settle();
    // A field without a comment is labelled with a backslash and its id; the first one of
    // reference 1 is 1_1.
    EXPECT_EQ(fieldsShown(), "{\\1_1,84:44:116:76}");

    // Nominal a* and b*, shown again as C* and h.
    EXPECT_EQ(panel.fillin("setup.a").type("0"), 0);
    EXPECT_EQ(panel.fillin("setup.b").type("-20"), 0);
    ASSERT_EQ(panel.activator("setup.lch").press(), 0);
    // a* 0 and b* -20 give C* = sqrt(0 + 400) = 20 and a hue of 270 degrees, since the colour lies
    // on the negative b* axis.
    EXPECT_EQ(panel.fillin("setup.a").refresh().value(), "20");
    EXPECT_EQ(panel.fillin("setup.b").refresh().value(), "270");
    EXPECT_EQ(panel.fillin("setup.L").type("250"), -1) << "outside LRange";
    // A refused entry leaves the value empty and the permitted range in the control's info.
    EXPECT_EQ(panel.fillin("setup.L").refresh().info(), vorn::toText(vorn::Dpnt{0, 200}));
    EXPECT_EQ(panel.fillin("setup.L").value(), "");

    EXPECT_EQ(panel.fillin("setup.comment").type("   "), -1) << "a comment of blanks";
    ASSERT_EQ(panel.listBrowser("setup.colours").refresh().items(), (vorn::Mstr{"c1"}));
    // Selecting a colour from the list puts its name into the comment, which the refused blanks
    // had left unset.
    ASSERT_EQ(panel.listBrowser("setup.colours").select("c1"), 0);
    EXPECT_EQ(panel.fillin("setup.comment").refresh().value(), "cyan");
    EXPECT_EQ(panel.fillin("setup.tolerance").type("101"), -1);
    // The refused 101 leaves the configured default of 2.0 in place.
    EXPECT_EQ(panel.fillin("setup.tolerance").refresh().value(), "2");

    EXPECT_EQ(stored(), "") << "nothing is written before the confirmation";
    ASSERT_EQ(panel.activator("setup.confirm").press(), 0);
    test::settle();
    // a* and b* are stored as typed, although the panel was showing C* and h at the time of the
    // confirmation.
    EXPECT_EQ(stored(), "{1_1,84:44:116:76,1024,0,-20}");
    // Now that the field has a comment, the sheet shows it in place of the id.
    EXPECT_EQ(fieldsShown(), "{cyan,84:44:116:76}");

    // The move key moves the field a pixel at a time until it is let go.
    ASSERT_EQ(panel.pointer("setup.move").deliver("1:0:1:0"), 0);
    ASSERT_EQ(panel.pointer("setup.move").deliver("0:0:0:0"), 0);
    test::settle();
    EXPECT_EQ(fieldsShown(), "{cyan,85:44:117:76}");
}

TEST_F(Setup, StepsStopAtThePictureEdgeAndAtTheSmallestArea) {
    // With 1040 as the smallest area, the drawn 50 x 21 = 1050 is just allowed, while one pixel
    // less in either direction is not: 49 x 21 = 1029 and 50 x 20 = 1000.
    ASSERT_TRUE(host.update("setup", {{"AreaDimMin", int32_t(1040)}}));
    choose("1");
    ASSERT_EQ(panel.activator("setup.insert").press(), 0);
    ASSERT_EQ(panel.pointer("setup.draw").deliver("556:10:606:31"), 0);
    test::settle();
    EXPECT_EQ(fieldsShown(), "{\\1_1,556:10:606:31}") << "50 x 21 is no click: the field is as drawn";
    // One step per press of a key and its release.
    const auto step = [&](const char* key, const char* value) {
        ASSERT_EQ(panel.pointer(key).deliver(value), 0);
        ASSERT_EQ(panel.pointer(key).deliver("0:0:0:0"), 0);
        test::settle();
    };
    // Two steps take the right edge from 606 to 608; the third is refused as a whole, so the left
    // edge stays at 558 and the width at 50.
    for (int i = 0; i < 3; ++i)
        step("setup.move", "1:0:1:0");
    EXPECT_EQ(fieldsShown(), "{\\1_1,558:10:608:31}") << "right stops at the picture's width";
    // The four numbers of the size key are narrower, wider, flatter and taller. Wider moves the
    // right edge and taller the bottom edge.
    step("setup.size", "1:0:0:0");
    step("setup.size", "0:0:1:0");
    EXPECT_EQ(fieldsShown(), "{\\1_1,558:10:608:31}") << "49 x 21 and 50 x 20 are below the smallest area";
    step("setup.size", "0:1:0:0");
    EXPECT_EQ(fieldsShown(), "{\\1_1,558:10:608:31}") << "a wider field would leave the picture";
    // Moving left by two makes the room that was missing before: the bottom goes to 32, the field
    // to 556 to 606, and widening then takes the right edge to 607.
    step("setup.size", "0:0:0:1");
    step("setup.move", "-1:0:-1:0");
    step("setup.move", "-1:0:-1:0");
    step("setup.size", "0:1:0:0");
    EXPECT_EQ(fieldsShown(), "{\\1_1,556:10:607:32}") << "taller, moved left, then wider";
    // The top is at 10, so the tenth step reaches 0 and the eleventh changes nothing. The height
    // stays 22.
    for (int i = 0; i < 11; ++i)
        step("setup.move", "0:-1:0:-1");
    EXPECT_EQ(fieldsShown(), "{\\1_1,556:0:607:22}") << "up stops at the top";
}

TEST_F(Setup, SelectingAllShowsTheCommonToleranceAndOkWritesAndClears) {
    choose("1");
    ASSERT_EQ(panel.activator("setup.insert").press(), 0);
    ASSERT_EQ(panel.pointer("setup.draw").deliver("100:60:100:60"), 0);
    ASSERT_EQ(panel.fillin("setup.L").type("52.5"), 0);
    ASSERT_EQ(panel.sheet("setup.sheet").selectAll(), 0);
    EXPECT_EQ(panel.fillin("setup.L").refresh().value(), "52.5") << "all of one field is that field";
    EXPECT_TRUE(panel.pointer("setup.move").enabled());

    // From here there are two fields, so selecting all no longer means one field, and its values
    // and the move key are withheld.
    ASSERT_EQ(panel.activator("setup.insert").press(), 0);
    ASSERT_EQ(panel.pointer("setup.draw").deliver("200:60:200:60"), 0);
    ASSERT_EQ(panel.sheet("setup.sheet").selectAll(), 0);
    EXPECT_EQ(panel.fillin("setup.L").refresh().value(), "") << "no single field's values while all are selected";
    EXPECT_EQ(panel.fillin("setup.tolerance").refresh().value(), "");
    EXPECT_FALSE(panel.pointer("setup.move").enabled()) << "several fields are not moved";
    // Typing while several fields are selected sets the value in each of them; the stored rows
    // below show 3 for both.
    ASSERT_EQ(panel.fillin("setup.tolerance").type("3"), 0);
    EXPECT_EQ(panel.fillin("setup.tolerance").refresh().value(), "3") << "both fields have it";

    EXPECT_EQ(stored(), "");
    ASSERT_EQ(panel.activator("setup.ok").press(), 0);
    test::settle();
    // L is 52.5 in the first field only, as it was typed before the second one existed.
    EXPECT_EQ(db.text({"job1", "CMField"}, "FieldId:string,Tolerance:double,L:string"), "{1_1,3,52.5}{1_2,3,}");
    EXPECT_THAT(sheet().refresh().items(), testing::IsEmpty()) << "the picture is put away";
    EXPECT_EQ(panel.fillin("setup.L").refresh().value(), "");
}

TEST_F(Setup, AnotherJobShowsItsOwnFieldsAndKeepsTheOldOnes) {
    addReference("job2", "4", 9);
    // The existing id 4_2 makes the numbering visible: the next field of reference 4 has to be
    // 4_3, not 4_1.
    ASSERT_EQ(db.insert({"job2", "CMField"},
                        test::rows("{FieldId:string,RefId:string,Comment:string,Area:lrect}{4_2,4,blue,10:10:40:40}")),
              0);
    choose("1");
    ASSERT_EQ(panel.activator("setup.insert").press(), 0);
    ASSERT_EQ(panel.pointer("setup.draw").deliver("100:60:100:60"), 0);
    test::settle();

    ASSERT_TRUE(host.update("setup", {{"JobDataBase", "job2"}}));
    test::settle();
    // The editor has to be idle again on the new job before a reference can be chosen there.
    ASSERT_EQ(host.state("setup"), "stIdle");
    choose("4");
    EXPECT_EQ(fieldsShown(), "{blue,10:10:40:40}");
    ASSERT_EQ(panel.activator("setup.insert").press(), 0);
    // 40 x 40 is above the smallest area of 500, so the rectangle is taken as drawn and not as a
    // click.
    ASSERT_EQ(panel.pointer("setup.draw").deliver("50:50:90:90"), 0);
    ASSERT_EQ(panel.activator("setup.confirm").press(), 0);
    test::settle();
    EXPECT_EQ(db.text({"job2", "CMField"}, "FieldId:string,Area:lrect"), "{4_2,10:10:40:40}{4_3,50:50:90:90}")
        << "numbered after the job's highest";
    // stored() reads job1, where the field 1_1 was drawn but not confirmed before the job changed.
    EXPECT_EQ(stored(), "") << "the old job's unsaved field is not written into either job";
}

TEST_F(Setup, AnotherColourTableRenewsOnlyTheColourList) {
    choose("1");
    ASSERT_EQ(panel.activator("setup.insert").press(), 0);
    ASSERT_EQ(panel.pointer("setup.draw").deliver("100:60:100:60"), 0);
    test::settle();
    // Only the colour table changes, so unlike a change of job this must not drop the edits in
    // hand.
    ASSERT_TRUE(
        host.update("setup", {{"ColorTable", test::rows("{ColorId:string,Name:string,Value:rgb24}{c2,red,0:0:255}")}}));
    test::settle();
    EXPECT_EQ(panel.listBrowser("setup.colours").refresh().items(), (vorn::Mstr{"c2"}));
    EXPECT_EQ(fieldsShown(), "{\\1_1,84:44:116:76}") << "the unsaved field is still shown";
    ASSERT_EQ(panel.activator("setup.confirm").press(), 0);
    test::settle();
    // The confirmation still writes the field drawn before the update. Its a and b are empty
    // because no nominal was typed.
    EXPECT_EQ(stored(), "{1_1,84:44:116:76,1024,,}");
}

TEST_F(Setup, AReferenceThatIsDeletedLosesItsFieldsAndTheSelectedOneStaysShown) {
    addReference("job1", "2", 6);
    test::settle();
    // Reference 1 comes last so that it is the selected one when reference 2 is deleted.
    for (const Str refId : {"2", "1"}) {
        choose(refId);
        ASSERT_EQ(panel.activator("setup.insert").press(), 0);
        ASSERT_EQ(panel.pointer("setup.draw").deliver("100:60:100:60"), 0);
        ASSERT_EQ(panel.activator("setup.insert").press(), 0);
    }
    ASSERT_EQ(panel.activator("setup.confirm").press(), 0);
    test::settle();
    EXPECT_EQ(db.text({"job1", "CMField"}, "FieldId:string"), "{2_1}{1_1}");

    // Only the CMRefPos row is erased here. The row 2_1 in CMField goes because the editor follows
    // the change.
    ASSERT_EQ(db.erase({"job1", "CMRefPos"}, "[]\nRefId\n2\n"), 0);
    test::settle();
    EXPECT_EQ(db.text({"job1", "CMField"}, "FieldId:string"), "{1_1}");
    EXPECT_EQ(browser().refresh().items().size(), 1u);
    EXPECT_EQ(fieldsShown(), "{\\1_1,84:44:116:76}") << "reference 1 is chosen again with its picture";
}

TEST_F(Setup, AWriteThatFailsLeavesTheEditsToBeConfirmedAgain) {
    choose("1");
    ASSERT_EQ(panel.activator("setup.insert").press(), 0);
    ASSERT_EQ(panel.pointer("setup.draw").deliver("100:60:100:60"), 0);
    db.begin();
    // This read has to stand between begin() and the confirmation: besides checking that the table
    // is empty, it is what blocks the write.
    EXPECT_EQ(stored(), "") << "a reader in a transaction keeps the writer out";
    // The press itself reports 0 although the write behind it fails; the failure shows only in the
    // table.
    ASSERT_EQ(panel.activator("setup.confirm").press(), 0);
    test::settle();
    EXPECT_EQ(db.commit(), 0);
    // Ending the transaction does not bring the write about by itself; the second confirmation
    // does, with the edits still held.
    EXPECT_EQ(stored(), "");
    ASSERT_EQ(panel.activator("setup.confirm").press(), 0);
    test::settle();
    EXPECT_EQ(stored(), "{1_1,84:44:116:76,1024,,}");
}

TEST_F(Setup, TheResultsNoticePreselectsAField) {
    addReference("job2", "1", 5);
    // Only 1_1 has a nominal L, so 52.5 on the panel shows which of the two fields was selected.
    ASSERT_EQ(db.insert({"job2", "CMField"}, test::rows("{FieldId:string,RefId:string,L:string}{1_1,1,52.5}{1_2,1,}")),
              0);
    ASSERT_TRUE(host.update("setup", {{"JobDataBase", "job2"}}));
    test::settle();
    test::ProcessOwner results;
    // The notice is a pair of position and field id: 5 is the position of reference 1. No choose()
    // comes before it, so the notice alone has to select both the reference and the field.
    ASSERT_EQ(results.status(results.port.notify("CMFieldNotify", vorn::toText(vorn::Strpair{"5", "1_1"}))), 0);
    test::settle();
    EXPECT_EQ(panel.fillin("setup.L").refresh().value(), "52.5");
}

TEST_F(Setup, TheBrowserShowsEachReferencesThumbnailAndItsAlignment) {
    Mrcrd thumb(iposdata::rdfThumbBuf(), 1);
    thumb.set(0, iposdata::ThumbBuf::Thumbnail, vorn::image(vorn::ImageKind::Bgr, 100, 75));
    // Thumbnails come from the data of the position, 5 for reference 1. Its height of 75 tells it
    // from the 428 of the picture in the table.
    positions.put(5, test::cameraRows({{"cam1", {0, 0, 10, 10}, 0.5}}), {}, thumb);
    const vorn::Mstr items = browser().refresh().items();
    ASSERT_EQ(items.size(), 1u);
    const auto pictures = browser().values(items, "images", "ItemName:string,Thumbnail:image");
    ASSERT_TRUE(pictures && pictures->size() == 1);
    EXPECT_EQ(pictures->get(0, vorn::Field<vorn::image>{"Thumbnail"}).height(), 75);
    // Every requested item has a row: those with a position first, the others left empty after them.
    const auto padded = browser().values({"nosuch", items[0]}, "images", "ItemName:string,Thumbnail:image");
    ASSERT_TRUE(padded);
    // The unknown item was asked for first, yet its row comes last and without a name, so callers
    // have to match rows by ItemName and not by index.
    EXPECT_EQ(padded->column(vorn::ItemName), (vorn::Mstr{items[0], ""}));
    EXPECT_EQ(padded->get(1, vorn::Field<vorn::image>{"Thumbnail"}).width(), 0);
    const auto info = browser().values(items, "items", "ItemName:string,Text:string,Info:mstrpair");
    ASSERT_TRUE(info);
    EXPECT_EQ(vorn::toText(*info), "{ItemName:string,Text:string,Info:mstrpair}{" + items[0] + ",1,state:CorrAlignOk}");
    EXPECT_FALSE(browser().values(items, "other", "ItemName:string")) << "a table that the browser does not know";
}

} // namespace
