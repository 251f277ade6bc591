/*
 * Tests how a barcode position is framed, found and stored. The first test calls the framing
 * arithmetic directly. The others press the store key on a press host whose neighbours (preset,
 * mixer, zoom motor, find service, position data, lists) are played and write their calls into one
 * shared script. A full run queries the preset, moves the camera, finds the symbol, moves onto its
 * frame, reads the picture, stores the position and enters its number in the list. The tests
 * compare the script, the process state and the panel text after full and broken runs.
 */
#include "ifaces/barcode_ifc/ifindbc.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/barcode_plugin/positions/zoom_frame.hpp"
#include "plugins/barcode_plugin/verify/verify_data.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/common/testing/web_video.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Drect;
using vorn::Str;
namespace Camera = iposdata::VlCamera;

TEST(ZoomFrame, FramesTheSymbolWithItsMarginsAndNeverNarrowerThanTheBestView) {
    // 100 x 75 mm on 1000 x 750 pixels at zoom 2: 20 pixels per mm; the best view is 45.02 x 33.77 mm.
    const barcode::BestView best = barcode::bestView({100, 75}, {1000, 750});
    EXPECT_NEAR(best.width, 45.02, 0.005);
    EXPECT_NEAR(best.height, 33.77, 0.005);
    barcode::SymbolFrame frame{.area = {0, 0, 3729, 100},
                               .resolution = {100, 100},
                               .view = {100, 75},
                               .best = best,
                               .margin = barcode::zoomMargin("ean13")};
    // Without a chip size the frame stays about the middle of the given rectangle, (200, 55),
    // apart from the 1 mm. The area's 3729 pixels at 100 per mm are 37.29 mm, and with the margin
    // they come out above the best view's 45.02 mm, so the symbol decides the width.
    const Drect wide = barcode::frameSymbol({180, 40, 220, 70}, frame); // no chip: moved by 1 mm each way
    EXPECT_NEAR(wide.x1 - wide.x0, 58.17, 0.005);                       // 37.29 mm × 1.56
    EXPECT_NEAR(wide.y1 - wide.y0, 43.63, 0.005);                       // the view's 3 : 4
    EXPECT_DOUBLE_EQ((wide.x0 + wide.x1) / 2, 199);
    EXPECT_DOUBLE_EQ((wide.y0 + wide.y1) / 2, 54);

    // 2000 pixels are 20 mm, with the margin 31.2 mm, which is less than the best view; the best
    // view's width is taken instead.
    frame.area = {0, 0, 2000, 100};
    // The chip's middle is at pixel 2000 and the symbol's at 1000, so the symbol lies 1000 / 100 =
    // 10 mm off the middle. With xSwitch set, that distance is added to x and the zoom offset of 3
    // is taken off.
    frame.chip = vorn::Dpnt{4000, 200};
    frame.xSwitch = true;
    frame.zoomOffsX = 3;
    const Drect narrow = barcode::frameSymbol({180, 40, 220, 70}, frame);
    EXPECT_NEAR(narrow.x1 - narrow.x0, best.width, 1e-9);
    EXPECT_DOUBLE_EQ((narrow.x0 + narrow.x1) / 2, 200 + 10 - 3); // 1000 pixels right of the symbol's centre

    // Lying bars: fitted to the height, without the zoom offset; a flat view gives the frame no width.
    frame.lying = true;
    // Now the 4000 pixels of height count: 40 mm × 1.56 = 62.4 mm. The width follows from the
    // view's proportions, and with a view height of 0 it collapses to nothing, so both x edges
    // meet.
    frame.area = {0, 0, 100, 4000};
    frame.view = {100, 0};
    const Drect lying = barcode::frameSymbol({180, 40, 220, 70}, frame);
    EXPECT_DOUBLE_EQ(lying.y1 - lying.y0, 40 * 1.56);
    EXPECT_EQ(lying.x0, lying.x1);
    EXPECT_EQ(barcode::zoomMargin("ean8"), 0.38);
    EXPECT_EQ(barcode::zoomMargin("upce"), 0.5);
    EXPECT_EQ(barcode::zoomMargin("code39"), 0.5);
}

/// The position store on the press host with the web video played: the list, the positions, the preset of the top
/// camera, its monitor's mixer, its zoom motor and the find service.
struct PositionStore : testing::Test {
    /// `catalogue` is one more file of the sample store's catalogue.
    explicit PositionStore(bool autoZoom = true, std::string_view catalogue = {}) : host(catalogue) {
        // The camera selection is registered with camTop before the store is configured, so the
        // store finds a selected camera when it starts.
        EXPECT_EQ(camsel.status(camsel.port.event_register("CamSel", "camTop")), 0);
        preset.current = test::cameraRows({{"camTop", {180, 40, 220, 70}, 0.5}});
        mixer.cameras = {"camTop", "camBot"};
        // The monitor shows camTop alone, which AllowStoreSrc permits; the key is therefore
        // enabled at the start of each test.
        mixer.sources = {{"winFull", "camTop"}};
        host.configure(fmt::format(R"(modules = ["barcode_plugin"]
            [bcposstore.store]
            CamMonAss = [["camTop", "mon1"]]
            CamPrstAss = [["camTop", "prst1"]]
            CamselEvt = "CamSel"
            KX = [{{Id = "camTop", Direction = -1}}]
            KY = [{{Id = "camTop", Direction = 1}}]
            BCTestIf = "bc.store"
            BCTestStrIf = "bc.store.state"
            Barcodeid = "ean13"
            ViewSize = [{{Id = "camTop", ViewSize = [100, 75], CamChipSize = [1000, 750]}}]
            scpFindBC = "bc.find"
            mcpZmot = [["camTop", "cam.zoom"]]
            mcpPosPrst = [["prst1", "preset"]]
            scpPosData = "posdata"
            scpListData = "bclist"
            scpMainListData = "mainlist"
            scpCopCtrl = "copctrl"
            mcpDisplay = [["mon1", "mixer"]]
            BCPosStoreProc = ["BCPosStore", "ignored"]
            SheetOffsX = 500
            AutoZoomOn = {}
            BCIrisTop = 300
            AllowStoreSrc = ["camTop"])",
                                   autoZoom));
    }

    /// Presses the key and ends each camera move, until the run halts.
    int store() {
        const int pressed = panel.activator("bc.store").press();
        for (int moves = 0; moves < 3 && test::processState({"BCPosStore", ""}) != "Idle 2"; ++moves) {
            test::settle();
            preset.done();
            test::settle();
        }
        return pressed;
    }
    Drect stored(int32_t number) const { return positions.positions().at(number).cameras.get(0, Camera::CamRect); }

    test::Script script;
    test::PositionList list{script, "bclist"}, mainList{script, "mainlist"};
    test::PositionData positions{script, "posdata"};
    test::PositionPreset preset{script, "preset"};
    test::Mixer mixer{script, "mixer"};
    // The motor reports zoom 2 throughout; together with the 100 mm view on 1000 pixels this gives
    // the 20 pixels per mm used in the expected values.
    imotor::Server zoom{{.getPosition = [] { return 2.0; }}};
    // A test sets this before it presses the key, because the handler below copies it during the
    // run.
    verify_data found{}; ///< what the find service leaves in the record
    ifindbc::Server finder{
        {.verify = [this](const vorn::cltpctxt& client, const Str& key, const vorn::Buffer<verify_data>& block) {
            script.serve(client, "find", {}, key);
            verify_data& v = *block.get();
            std::tie(v.StartX, v.StartY, v.EndX, v.EndY, v.Orientation) =
                std::tuple(found.StartX, found.StartY, found.EndX, found.EndY, found.Orientation);
            // Completion is announced after the coordinates have been written to the block, since
            // the run goes on from them as soon as it hears this.
            finder.cbReady(client.context());
        }}};
    // Members are initialised in the order they are declared. This one exists for its side effect:
    // it puts the motor and the finder on their ports after both are built and before the host
    // below starts.
    bool served = [this] {
        test::serveAt(zoom, "cam.zoom");
        test::serveAt(finder, "bc.find");
        return true;
    }();
    test::PressHost host;
    test::ProcessOwner camsel;
    test::Operator panel;
};

TEST_F(PositionStore, ZoomsOntoTheFoundSymbolAndStoresItInProductCoordinates) {
    EXPECT_THAT(script.take(), ElementsAre("register", "register"));
    EXPECT_EQ(panel.text("bc.store.state").value(), "STOREEND");
    // 746 pixels at 20 pixels per mm, centred: 37.3 mm, framed 58.19 mm wide and 43.64 mm high.
    found.StartX = 127, found.EndX = 873, found.StartY = 300, found.EndY = 450, found.Orientation = 0;
    EXPECT_EQ(store(), 0);
    EXPECT_THAT(script.take(), ElementsAre("query", "set camTop 180:40:220:70 300", "find camTop", "query",
                                           testing::StartsWith("set camTop 170.906:"), "read 5 5", "store_data camTop",
                                           "insert_last 1"));
    // The played preset takes over the last rectangle set, so this is the second move: 200 -
    // 58.188 / 2 = 170.906, and 55 + 43.641 / 2 = 76.8205.
    const Drect framed = preset.current.get(0, Camera::CamRect);
    EXPECT_NEAR(framed.x0, 170.906, 1e-9);
    EXPECT_NEAR(framed.y1, 76.8205, 1e-9);
    // KX is -1, so x is counted back from SheetOffsX: the right edge 229.094 becomes the stored
    // left edge 500 - 229.094 = 270.906. KY is 1 and leaves y as it is.
    EXPECT_NEAR(stored(1).x0, 270.906, 1e-9); // x: 500 - 200 = 300 in the middle
    EXPECT_NEAR(stored(1).y0, 33.1795, 1e-9);
    EXPECT_NEAR(stored(1).x1, 329.094, 1e-9);
    EXPECT_EQ(list.values(), std::vector<int32_t>{1});
    EXPECT_FALSE(positions.positions().at(1).thumbnail.get(0, iposdata::ThumbBuf::Thumbnail).empty());
    EXPECT_EQ(panel.text("bc.store.state").refresh().value(), "STOREEND");

    // A symbol of 20 mm gets the best view's width.
    found.StartX = 300, found.EndX = 700;
    // The first run left the camera on its zoomed frame; the second has to start from the preset's
    // view again.
    preset.current = test::cameraRows({{"camTop", {180, 40, 220, 70}, 0.5}});
    EXPECT_EQ(store(), 0);
    EXPECT_NEAR(stored(2).x1 - stored(2).x0, 45.02, 0.005);
    EXPECT_EQ(list.values(), (std::vector<int32_t>{1, 2}));
}

TEST_F(PositionStore, AFailedFindOrAMissingSignStopsTheRunAndStoresNothing) {
    script.take();
    // The request is accepted first and the fault follows as a callback. This handler does not
    // write to the script, so no find entry appears in the expected calls.
    finder.setHandlers({.verify = [this](const vorn::cltpctxt& client, const Str&, const vorn::Buffer<verify_data>&) {
        client.respond(0);
        finder.cbFault(client.context());
    }});
    EXPECT_EQ(store(), 0);
    EXPECT_THAT(script.take(), ElementsAre("query", "set camTop 180:40:220:70 300"));
    EXPECT_EQ(test::processState({"BCPosStore", ""}), "Idle 2");
    EXPECT_EQ(panel.text("bc.store.state").refresh().value(), "STOREEND");

    // The bottom camera has no signs: its position would land on another camera's place.
    ASSERT_TRUE(host.update("store", {{"AutoZoomOn", false}, {"CamPrstAss", vorn::Mstrpair{{"camTop", "prst1"}}}}));
    // KX and KY name camTop only. The run gets as far as reading the picture and then stops before
    // store_data, because camBot's rectangle cannot be converted to product coordinates.
    preset.current = test::cameraRows({{"camTop", {180, 40, 220, 70}, 0.5}, {"camBot", {0, 0, 10, 10}, 0.5}});
    EXPECT_EQ(store(), 0);
    EXPECT_THAT(script.take(), ElementsAre("query", "set camTop 180:40:220:70 300", "query",
                                           "set camTop 180:40:220:70 300", "read 5 5"));
    EXPECT_TRUE(positions.positions().empty());
    EXPECT_EQ(test::processState({"BCPosStore", ""}), "Idle 2");
}

TEST_F(PositionStore, AFindThatCannotBeSentOrAStoreFaultHaltsTheProcess) {
    script.take();
    found.StartX = 127, found.EndX = 873, found.StartY = 300, found.EndY = 450, found.Orientation = 0;
    ASSERT_TRUE(host.update("store", {{"scpFindBC", Str()}}));
    EXPECT_EQ(store(), 0);
    // The first move has been made by then; the run ends at the find, and the key's text returns
    // to its resting value.
    EXPECT_THAT(script.take(), ElementsAre("query", "set camTop 180:40:220:70 300"));
    EXPECT_EQ(test::processState({"BCPosStore", ""}), "Idle 2");
    EXPECT_EQ(panel.text("bc.store.state").refresh().value(), "STOREEND");

    // The job refuses the position: the run ends without a list entry, and the key starts the next one.
    ASSERT_TRUE(host.update("store", {{"scpFindBC", Str("bc.find")}}));
    test::settle();
    positions.server.setHandlers(
        {.store_data = [this](const vorn::cltpctxt& client, const vorn::Out<int32_t>&, const vorn::Mrcrd& cameras,
                              const vorn::Mrcrd&, const vorn::Mrcrd&, const vorn::Mrcrd&, const vorn::Mrcrd&,
                              const vorn::Mrcrd&) {
            // The call is answered and logged like a normal one, so the script shows that the run
            // reached it; the refusal comes separately through the callback.
            script.serve(client, "store_data", {}, cameras.get(0, Camera::SrcKey));
            positions.server.cbStoreFault(client.context());
        }});
    preset.current = test::cameraRows({{"camTop", {180, 40, 220, 70}, 0.5}});
    EXPECT_EQ(store(), 0);
    EXPECT_THAT(script.take(), testing::Contains("store_data camTop"));
    EXPECT_EQ(test::processState({"BCPosStore", ""}), "Idle 2");
    EXPECT_TRUE(list.values().empty());
    EXPECT_EQ(panel.text("bc.store.state").refresh().value(), "STOREEND");
    // Only the start of the next run is checked, to prove that the fault left nothing blocking the
    // key; its camera move is not ended.
    EXPECT_EQ(panel.activator("bc.store").press(), 0);
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("query", testing::StartsWith("set camTop")));
}

/// A rival process that aborts the store.
struct RivalledStore : PositionStore {
    RivalledStore()
        : PositionStore(true, R"([System.CopDepend]
            rows = [{Proc = ["rival", ""], RelProc = ["BCPosStore", ""], RelState = 2}])") {}
};

TEST_F(RivalledStore, ARivalThatTakesTheCameraHasTheMoveUnderWayCancelled) {
    script.take();
    EXPECT_EQ(panel.activator("bc.store").press(), 0);
    test::settle();
    // The move is deliberately left open here, so that the rival arrives while the camera is still
    // on its way.
    EXPECT_THAT(script.take(), ElementsAre("query", "set camTop 180:40:220:70 300"));
    test::ProcessOwner rival;
    EXPECT_EQ(rival.begin({"rival", ""}), 0);
    // The rival may run only after the store has given way, so a result of 0 also shows that the
    // abort was completed. The aborted store rests in Idle 0, unlike the Idle 2 of a run that
    // halted by itself.
    EXPECT_EQ(rival.run(), 0) << "once the store has halted";
    EXPECT_THAT(script.take(), ElementsAre("cancel"));
    EXPECT_EQ(test::processState({"BCPosStore", ""}), "Idle 0");
    EXPECT_EQ(panel.text("bc.store.state").refresh().value(), "STOREEND");
    // The end of the cancelled move arrives late. It must not wake the run again, or a position
    // would be stored for a camera that the rival now holds.
    preset.done();
    test::settle();
    EXPECT_THAT(script.take(), IsEmpty()) << "the run is over";
    EXPECT_TRUE(positions.positions().empty());
}

TEST_F(PositionStore, TheKeyStoresOnlyWhileTheMonitorShowsNoBarredCamera) {
    EXPECT_TRUE(panel.activator("bc.store").enabled());
    // One barred camera among the sources is enough: camBot is missing from AllowStoreSrc, so the
    // key goes dead although camTop is shown as well.
    mixer.sources = {{"winLeft", "camTop"}, {"winRight", "camBot"}};
    mixer.server.cbSrclist();
    test::settle();
    EXPECT_FALSE(panel.activator("bc.store").refresh().enabled());
    // A source counts only if the mixer lists it among its cameras; "picture" is not listed and so
    // does not bar the key.
    mixer.sources = {{"winLeft", "camTop"}, {"winRight", "picture"}}; // not a camera
    mixer.server.cbSrclist();
    test::settle();
    EXPECT_TRUE(panel.activator("bc.store").refresh().enabled());

    // A camera without a monitor cannot be stored.
    ASSERT_EQ(camsel.status(camsel.port.notify("CamSel", "camBot")), 0);
    script.take();
    EXPECT_EQ(panel.activator("bc.store").press(), -1);
    EXPECT_THAT(script.take(), IsEmpty());
}

TEST_F(PositionStore, AConfigurationNamingAChannelThatThePortLacksIsRefused) {
    // mcpDisplay knows mon1 and mcpPosPrst knows prst1, so both updates name a channel without a
    // port. They return false and the object keeps working in stIdle.
    EXPECT_FALSE(host.update("store", {{"CamMonAss", vorn::Mstrpair{{"camTop", "mon2"}}}}));
    EXPECT_FALSE(host.update("store", {{"CamPrstAss", vorn::Mstrpair{{"camTop", "prst2"}}}}));
    EXPECT_EQ(host.state("store"), "stIdle");
}

} // namespace
