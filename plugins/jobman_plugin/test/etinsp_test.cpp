/*
 * Exercises the inspection tool: the choice of resolution, of cameras and of the flashes that fire
 * for camTop and camBot. Defaults come from the Selection and System archives, the job's own rows
 * go to InspResol and FlashAutoScan. Camera and resolution choices are stored at once, but a flash
 * choice stays in the tool until the states of the flash list are asked for. Tests therefore have
 * to mind the order in which they read the list and the store.
 */
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/jobman_plugin/test/holder.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mstr;
using vorn::Str;
namespace Mode = ieditctrl::Mode;

constexpr const char* insp = R"(
    modules = ["jobman_plugin"]
    [etinsp.insp]
    scpData = "database"
    spCtrl = "insp"
    SelArch = "Selection"
    SysArch = "System"
    StateIf = "insp.state"
    CamList = [{CamId = "camTop"}, {CamId = "camBot"}, {CamId = "camZel"}, {CamId = "camX"}]
    ResolutionIf = "resolutions"
    CamSelectIf = "cameras"
    FlashCam1If = "flashes1"
    FlashCam2If = "flashes2"
    FlashSelIf = "flashes"
    Cam1FlashActIf = "cam1"
    Cam2FlashActIf = "cam2"
)";

constexpr const char* flashColumns = "FlashId:string,CamId:string,FlashIntensity:double";
constexpr const char* resolColumns = "ResolId:string,ResolVal:double,CamInspect:string";

class Inspection : public testing::Test, protected test::HeldTool {
protected:
    Inspection() : HeldTool(insp, "insp") {}
    test::ListBrowserControl& flashes() { return panel.listBrowser("flashes"); }
    Str stored() { return db.text({"job1", "FlashAutoScan"}, flashColumns); }
    /// The flashes of camTop: f0 and f0b untyped, f1 of type 1, f2 of type 2, four of type 3 and five of type 4.
    void typedFlashes() {
        Str rows = "{FlashId:string,CamId:string,TypId:int32,Default:bool}{f0,camTop,0,1}{f0b,camTop,0,0}"
                   "{f1,camTop,1,0}{f2,camTop,2,0}";
        // Each pass adds one flash of type 3 and one of type 4; n = 1 gives
        // {t31,camTop,3,0}{t41,camTop,4,0}. Five of a type are more than may fire together, which
        // the limits of three and four below need.
        for (int n = 1; n <= 5; ++n)
            rows += fmt::format("{{t3{0},camTop,3,0}}{{t4{0},camTop,4,0}}", n);
        // The existing rows go first, so the tool can offer only the flashes inserted here.
        ASSERT_EQ(db.erase({"Selection", "FlashAutoScan"}), 0);
        ASSERT_EQ(db.insert({"Selection", "FlashAutoScan"}, test::rows(rows)), 0);
    }
    /// Chooses each flash in turn; then the flashes of camTop that fire.
    Str choose(std::initializer_list<const char*> ids) {
        // A selection that the firing rules turn down also returns 0, so only the resulting list
        // tells whether it took effect.
        for (const char* id : ids)
            EXPECT_EQ(flashes().select(id), 0) << id;
        return "{" + vorn::toText(panel.listBrowser("flashes1").items()) + "}";
    }
};

TEST_F(Inspection, NewJobStoresTheDefaults) {
    ASSERT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 3", "answer 0"));
    EXPECT_EQ(db.text({"job1", "InspResol"}, resolColumns), "{normal,0.2,}");
    // The rows of both cameras are written, with intensity 1 for the flash that fires by default
    // and 0 for the others.
    EXPECT_EQ(stored(), "{topWhite,camTop,1}{topUv,camTop,0}{topSide,camTop,0}{botWhite,camBot,1}{botBack,camBot,0}");
    EXPECT_EQ(panel.listBrowser("resolutions").items(), (Mstr{"fine", "normal", "coarse"}));
    // The state map names the selected resolution only; the entry with the empty name and state 0
    // stands for the deselected rest.
    EXPECT_EQ(panel.listBrowser("resolutions").states(), (std::map<Str, int>{{"", 0}, {"normal", 1}}));
    EXPECT_EQ(panel.listBrowser("cameras").items(), (Mstr{"camTop", "camBot", "camZel", "camX"}));
    EXPECT_EQ(panel.listBrowser("flashes2").items(), (Mstr{"botWhite"}));
    EXPECT_EQ(panel.text("insp.state").refresh().value(), "stateComplete");
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 3);
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job2"), 2);
}

TEST_F(Inspection, CamerasAndResolutionsAreWrittenAsChosen) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(db.text({"job1", "InspResol"}, resolColumns), "");
    EXPECT_EQ(panel.listBrowser("cameras").select("camX"), 0);
    EXPECT_EQ(panel.listBrowser("cameras").select("camTop"), 0);
    // Cameras are stored in the order of CamList, not in that of the selections. The comma between
    // them is escaped because a plain one separates columns.
    EXPECT_EQ(db.text({"job1", "InspResol"}, resolColumns), "{normal,0.2,camTop\\,camX}");
    EXPECT_EQ(panel.listBrowser("cameras").states(),
              (std::map<Str, int>{{"camBot", 0}, {"camTop", 1}, {"camX", 1}, {"camZel", 0}}));
    EXPECT_EQ(panel.listBrowser("resolutions").select("coarse"), 0);
    // The resolution's value changes along with its name, and the chosen cameras stay.
    EXPECT_EQ(db.text({"job1", "InspResol"}, resolColumns), "{coarse,0.4,camTop\\,camX}");
    holder.take();
    // An unlisted resolution deselects all and writes nothing.
    EXPECT_EQ(panel.listBrowser("resolutions").select("huge"), 0);
    EXPECT_THAT(holder.take(), IsEmpty());
    // The list shows no selection now, while the store keeps coarse from the last valid choice.
    EXPECT_EQ(panel.listBrowser("resolutions").states(), (std::map<Str, int>{{"", 0}}));
    EXPECT_EQ(db.text({"job1", "InspResol"}, resolColumns), "{coarse,0.4,camTop\\,camX}");
}

TEST_F(Inspection, AFlashChoiceIsWrittenAtTheNextStateQuery) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(flashes().items(), (Mstr{"topWhite", "topUv", "topSide"}));
    // The flash list shows one camera at a time, camTop after the start; this switches it to the
    // flashes of camBot.
    EXPECT_EQ(panel.activator("cam2").press(), 0);
    EXPECT_EQ(flashes().items(), (Mstr{"botWhite", "botBack"}));
    EXPECT_EQ(flashes().select("botBack"), 0);
    EXPECT_EQ(panel.listBrowser("flashes2").items(), (Mstr{"botWhite", "botBack"}));
    // The choice is visible in flashes2 but not stored yet. This check must come before states(),
    // which triggers the write.
    EXPECT_EQ(stored(), "");
    // The other camera's flashes come first, as not chosen here.
    EXPECT_EQ(flashes().states({"botBack"}), (std::map<Str, int>{{"botBack", 1}, {"topWhite", 0}}));
    EXPECT_EQ(stored(), "{topWhite,camTop,1}{topUv,camTop,0}{topSide,camTop,0}{botWhite,camBot,1}{botBack,camBot,1}");
}

TEST_F(Inspection, FlashTypesDecideWhichFlashesFireTogether) {
    typedFlashes();
    struct Case {
        std::initializer_list<const char*> chosen;
        const char* firing;
    };
    // A case lists the selections in order and the flashes that fire at the end. With t31 to t34,
    // the first three join f0 and the fourth is ignored, as type 3 allows three. Type 4 allows
    // four in the same way, so t45 is left out. Choosing t41 after t31 replaces it, as typed
    // flashes of different types do not fire together.
    for (const Case& test : {
             Case{{}, "{f0}"},
             Case{{"f0"}, "{f0}"},               // the last flash that fires stays on
             Case{{"f2"}, "{f2}"},               // fires alone
             Case{{"f2", "f0b"}, "{f2}"},        // and takes no untyped one
             Case{{"f0b", "f1"}, "{f0,f0b,f1}"}, // type 1 keeps the untyped ones
             Case{{"t31", "f1"}, "{f0,f1}"},     // and replaces the typed ones
             Case{{"t31", "t32", "t33", "t34"}, "{f0,t31,t32,t33}"},
             Case{{"t41", "t42", "t43", "t44", "t45"}, "{f0,t41,t42,t43,t44}"},
             Case{{"t31", "t41"}, "{f0,t41}"},
         }) {
        // Each case needs a session of its own that begins with f0 alone. choose() never asks for
        // the states of the flash list, so no choice is written that the next start could load.
        ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
        EXPECT_EQ(choose(test.chosen), test.firing) << test.firing;
        ASSERT_EQ(holder.stop(), 0);
    }
}

TEST_F(Inspection, AJobThatFiresNoFlashOfACameraGetsItsDefaultsBack) {
    ASSERT_EQ(db.insert({"job1", "InspResol"}, test::rows(Str("{") + resolColumns + "}{fine,0.1,camBot}")), 0);
    ASSERT_EQ(db.insert({"job1", "FlashAutoScan"},
                        test::rows(Str("{") + flashColumns + "}{topWhite,camTop,0}{topUv,camTop,0}{botBack,camBot,1}")),
              0);
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    // Both stored camTop flashes have intensity 0, so the default topWhite is switched on. camBot
    // already has botBack and gets no default added.
    EXPECT_EQ(panel.listBrowser("flashes1").items(), (Mstr{"topWhite"}));
    EXPECT_EQ(panel.listBrowser("flashes2").items(), (Mstr{"botBack"}));
    EXPECT_EQ(panel.listBrowser("cameras").states(),
              (std::map<Str, int>{{"camBot", 1}, {"camTop", 0}, {"camX", 0}, {"camZel", 0}}));
    EXPECT_EQ(panel.listBrowser("resolutions").states(), (std::map<Str, int>{{"", 0}, {"fine", 1}}));
}

// The second tool names the same Selection archive but a SysArch of Nowhere, and is refused at the
// start with -1. Its section is configured before the holder that refers to it is made.
TEST_F(Inspection, AMissingMachineTableFailsTheStart) {
    host.configure(R"(
        [etinsp.other]
        scpData = "database"
        spCtrl = "other"
        SelArch = "Selection"
        SysArch = "Nowhere"
    )");
    test::Holder other{"other"};
    EXPECT_EQ(other.start(tan, Mode::EditJob, "job1"), -1);
}

TEST_F(Inspection, ReadOnlyForcesNoWrite) {
    ASSERT_EQ(holder.start(0, Mode::ReadOnly, "job1"), 0);
    EXPECT_FALSE(flashes().enabled());
    // In an editing session this query would write the flash rows; with transaction 0 and ReadOnly
    // the table stays empty.
    EXPECT_EQ(flashes().states({"topWhite"}), (std::map<Str, int>{{"botWhite", 0}, {"topWhite", 1}}));
    EXPECT_EQ(stored(), "");
}

} // namespace
