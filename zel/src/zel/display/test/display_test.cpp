// On SDL's driver without a screen. tests/system/display_test.cpp looks at a real one.

#include "zel/src/frmw/testing/rig.hpp"
#include "zel/src/zel/display/display_component.hpp"
#include "zel/src/zel/display/testing/view_server.hpp"

#include <SDL.h>
#include <gmock/gmock.h>

#include <numeric>

namespace zel::display {
namespace {

namespace gil = boost::gil;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::Lpnt;
using vorn::Lrect;
using vorn::rgb24;
using zel::testing::plainImage;

constexpr rgb24 white{255, 255, 255}, red{.red = 255}, blue{.blue = 255};

TEST(Gamma, TruncatesAndLeavesValuesAloneUnlessItIsPositive) {
    // The exponent is 1/gamma. For 2.0, entry 128 is the root of 128/255 times 255, or 180.7, cut
    // to 180. For 0.5 the value is squared: 15 gives 225/255 and is cut to 0, while 16 gives
    // 256/255 and becomes 1.
    const GammaTable bright = gammaTable(2.0), dark = gammaTable(0.5);
    EXPECT_THAT((std::array{bright[0], bright[64], bright[128], bright[255]}), ElementsAre(0, 127, 180, 255));
    EXPECT_THAT((std::array{dark[15], dark[16], dark[128], dark[255]}), ElementsAre(0, 1, 64, 255));
    GammaTable unchanged;
    std::iota(unchanged.begin(), unchanged.end(), 0);
    // NaN is not greater than 0, so it takes the same path as zero and the negative value.
    for (const double gamma : {1.0, 0.0, -2.0, std::nan("")})
        EXPECT_EQ(gammaTable(gamma), unchanged) << gamma;
}

TEST(Screen, OfThreeOrFourBytesIsClearedUpToItsPadding) {
    const gil::bgr8_pixel_t pixels[] = {{1, 2, 3}, {4, 5, 6}};
    // The argument is a null pointer that serves only to deduce the pixel type; it is never read.
    const auto drawnOn = [&]<class Pixel>(Pixel* kind) {
        // Three pixels and one byte of padding, all preset to 9: 10 bytes for the three-byte
        // screen and 13 for the four-byte one. A 9 that survives shows a byte that was not
        // written.
        std::vector<uint8_t> row(3 * sizeof(Pixel) + 1, 9);
        drawCentred(gil::interleaved_view(2, 1, pixels, sizeof pixels),
                    gil::interleaved_view(3, 1, reinterpret_cast<decltype(kind)>(row.data()), row.size()),
                    {.leftRight = true}, gammaTable(1));
        return row;
    };
    // The picture is 2 wide and the screen 3, so left is (3 - 2) / 2 = 0 and the free column lies
    // on the right. Mirroring puts the second pixel, 4 5 6, first.
    EXPECT_THAT(drawnOn(gil::bgr8_ptr_t()), ElementsAre(4, 5, 6, 1, 2, 3, 0, 0, 0, 9));
    // Copied pixels get 255 as their fourth byte, while the cleared column keeps 0 there.
    EXPECT_THAT(drawnOn(gil::bgra8_ptr_t()), ElementsAre(4, 5, 6, 255, 1, 2, 3, 255, 0, 0, 0, 0, 9));
}

// Runs SDL's video for the length of a test. It must be built before a window is opened, and its
// end destroys any window that is left.
struct Video {
    Video() {
        // Override priority is needed for the hint to win over an environment variable that names
        // another driver.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        SDL_Init(SDL_INIT_VIDEO);
    }
    ~Video() { SDL_Quit(); }

    /// The first since SDL was started.
    static SDL_Window* window() { return SDL_GetWindowFromID(1); }

    // Reads the window's surface and converts it to three bytes per pixel, so that tests can
    // compare pictures whatever depth the driver chose.
    static vorn::image screenshot() {
        const SDL_Surface& surface = *SDL_GetWindowSurface(window());
        vorn::image shot(vorn::ImageKind::Bgr, surface.w, surface.h);
        SDL_ConvertPixels(surface.w, surface.h, surface.format->format, surface.pixels, surface.pitch,
                          SDL_PIXELFORMAT_BGR24, shot.writableBytes().data(), shot.bytesPerRow());
        return shot;
    }
};

TEST(Screen, RefusesPicturesUntilItIsLargeEnough) {
    const Video video;
    zel::testing::LogCapture log;
    // One row taller than the 8 x 6 window that is set up below.
    const gil::bgr8_image_t picture(8, 7, gil::bgr8_pixel_t(1, 2, 3));
    DisplaySDL screen;
    // Before initScreen() the window id is 0, which matches no window.
    EXPECT_EQ(screen.copyBlitView(const_view(picture), {}), -1);
    EXPECT_TRUE(log.contains("DisplaySDL::copyBlitView() No screen surface"));

    screen.initScreen({.width = 8, .height = 6});
    EXPECT_EQ(screen.copyBlitView(const_view(picture), {}), -1);
    EXPECT_TRUE(log.contains("DisplaySDL::copyBlitView() View is bigger than screen"));

    // The same object is set up a second time. The negative width asks for the full screen, so the
    // height of 6 no longer matters and the picture fits.
    screen.initScreen({.width = -1, .height = 6});
    SDL_DisplayMode desktop;
    SDL_GetDesktopDisplayMode(0, &desktop);
    EXPECT_EQ(screen.copyBlitView(const_view(picture), {}), 0);
    EXPECT_EQ(video.screenshot().size(), (Lpnt{desktop.w, desktop.h}));
}

/// The rectangle around all pixels of that colour.
Lrect extentOf(rgb24 colour, const vorn::image& image) {
    // Starts inside out, with the left and top edges at the far end, so that the first match sets
    // all four. The right and bottom edges are exclusive: a single pixel at (10, 10) gives 10, 10,
    // 11, 11.
    Lrect extent{image.width(), image.height(), 0, 0};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour)
                extent = {std::min(extent.x0, x), std::min(extent.y0, y), std::max(extent.x1, x + 1), y + 1};
    // A match makes x1 at least 1, so 0 means that the colour does not occur.
    return extent.x1 == 0 ? Lrect{} : extent;
}

// Gives each test a display for view b on a server that lists a, b and c. The server's record of
// requests is the main evidence of what the display does, next to the window's pixels.
class DisplayTest : public ::testing::Test {
protected:
    vorn::image shown(const vorn::image& image, int32_t format = 1) {
        // The picture is sent as a row for b, so a test that changes ViewId cannot use this helper
        // unchanged.
        server.refresh(format, {{"b", image}});
        test::settle();
        return video.screenshot();
    }

    void list(vorn::Mstr views) {
        // The new list must be in place before the server announces it, because getViewlist
        // answers from this member.
        server.views = std::move(views);
        server.cbViewlist();
        test::settle();
    }

    /// The requests since the last call.
    std::vector<std::string> enables() { return std::exchange(server.enables, {}); }

    // Members are destroyed in reverse order, so SDL outlives the rig and the display's window.
    // The server is also there before the display is created.
    Video video;
    zel::testing::ViewServer server{"views", {"a", "b", "c"}};
    zel::testing::Rig rig;
    // The overlay is off so that pictures can be compared exactly. The icon names a file that is
    // not expected to exist, which must not keep the window from opening.
    DisplayComponent& display = rig.create<DisplayComponent>("display", {{"scpImgview", "views"},
                                                                         {"Width", int16_t{100}},
                                                                         {"Height", int16_t{60}},
                                                                         {"ViewId", "b"},
                                                                         {"Overlay", false},
                                                                         {"Title", "t"},
                                                                         {"Icon", "missing.bmp"}});
};

TEST_F(DisplayTest, EnablesItsViewAloneWheneverTheServerListsIt) {
    // This request comes from the fixture's own set-up: the other listed views go off in the same
    // call that turns b on.
    EXPECT_THAT(enables(), ElementsAre("off a,c on b"));
    // View names are compared with their case, so B does not count as b.
    list({"a", "B"});
    EXPECT_THAT(enables(), IsEmpty());

    // A refusal from the server does not stop the display from asking again at the next list. With
    // b alone listed there is nothing to turn off, hence the two spaces in the expected text.
    server.status = -1;
    list({"b"});
    list({"d", "b"});
    EXPECT_THAT(enables(), ElementsAre("off  on b", "off d on b"));

    // The list has not changed, but a server that comes back must be asked again.
    server.close();
    server.open();
    test::settle();
    EXPECT_THAT(enables(), ElementsAre("off d on b"));
}

TEST_F(DisplayTest, WhileItsRequestIsOpenItShowsPicturesAndCanStartAfresh) {
    // Drops the request from the fixture's set-up, so that the next call returns only what this
    // test causes.
    enables();
    // From here on the server records requests but does not answer them.
    server.status.reset();
    list({"b"});
    // The second list arrives while the first request is unanswered and causes no request of its
    // own.
    list({"b", "x"});
    EXPECT_THAT(enables(), ElementsAre("off  on b"));
    EXPECT_EQ(shown(plainImage(100, 60, red)), plainImage(100, 60, red));

    rig.commit(display, {{"PosX", int16_t{5}}});
    // The restart gives up the open request and reads the current list, which is why x is now
    // turned off.
    EXPECT_THAT(enables(), ElementsAre("off x on b"));
    // Destroyed with a request still unanswered. SDL is still running, so the missing window shows
    // that the display itself closed it.
    rig.destroy(display);
    EXPECT_EQ(video.window(), nullptr);
    EXPECT_TRUE(rig.log.contains("INFO:\tdisplay.destructor"));
}

TEST_F(DisplayTest, OnlyTheWindowsAttributesSetItUpAgain) {
    // clang-format off
    const std::pair<frmw::ZelAttributes, size_t> changes[] = {
        {{{"PosX", int16_t{30}}}, 1},    {{{"PosY", int16_t{40}}}, 1},   {{{"Width", int16_t{120}}}, 1},
        {{{"Height", int16_t{70}}}, 1},  {{{"NoFrame", true}}, 1},       {{{"Gamma", 2.0}}, 1},
        {{{"Title", "T"}}, 1},           {{{"Icon", "other.bmp"}}, 1},   {{{"Width", int16_t{120}}}, 0},
        {{{"FlipH", true}}, 0},          {{{"FlipV", true}}, 0},         {{{"DsplDir", int16_t{-1}}}, 0},
        {{{"Overlay", true}}, 0},        {{{"ViewId", "c"}}, 0},
        // Compared exactly: a gamma that is not a number differs even from itself.
        {{{"Gamma", std::nan("")}}, 1},  {{{"Gamma", std::nan("")}}, 1},
    };
    // clang-format on
    enables();
    // The rows build on each other: the second Width of 120 expects no request because an earlier
    // row has already set it. Each row's number is the count of enable requests, one for each time
    // the display starts afresh.
    for (const auto& [change, requests] : changes) {
        rig.log.clear();
        EXPECT_EQ(rig.commit(display, change), 0);
        EXPECT_EQ(enables().size(), requests) << change;
        EXPECT_EQ(rig.log.contains("display.cbAttributes() no change"), requests == 0) << change;
    }
    // Title and size still hold the values from the table, so later rows have not undone them.
    EXPECT_STREQ(SDL_GetWindowTitle(video.window()), "T");
    EXPECT_EQ(video.screenshot().size(), (Lpnt{120, 70}));
    // The table set ViewId to c without causing a request; the new choice takes effect with the
    // next list.
    list({"b", "c"});
    EXPECT_THAT(enables(), ElementsAre("off b on c"));
}

TEST_F(DisplayTest, AnUnworkableValueIsTakenButFaultsItUntilAGoodOneFollows) {
    // Each bad value is followed by a good one, so every row starts from a working display. A
    // height of -1 is refused here, although WindowSettings takes a negative height as full
    // screen.
    const std::pair<frmw::ZelAttributes, frmw::ZelAttributes> badAndGood[] = {
        {{{"Width", int16_t{0}}}, {{"Width", int16_t{1}}}},
        {{{"Height", int16_t{-1}}}, {{"Height", int16_t{1}}}},
        {{{"Title", ""}}, {{"Title", "t"}}},
        {{{"Icon", ""}}, {{"Icon", "i"}}},
    };
    enables();
    for (const auto& [bad, good] : badAndGood) {
        // The commit itself succeeds; the fault shows only in what the display does afterwards.
        EXPECT_EQ(rig.commit(display, bad), 0);
        // While it is faulted, even a list that holds its view brings no request.
        list({"b"});
        EXPECT_THAT(enables(), IsEmpty()) << bad;
        rig.commit(display, good);
        EXPECT_EQ(enables().size(), 1) << good;
    }
}

TEST(DisplayAttributes, EachChangeEndsInOneLineThatSaysWhatItLedTo) {
    const Video video;
    zel::testing::Rig rig;
    // Returns what follows the last closing bracket and space in each matching line, so
    // "display.cbAttributes() no change" yields "no change". It also empties the log, so each call
    // covers only what came after the previous one.
    const auto outcomes = [&] {
        std::vector<std::string> said;
        for (const std::string& line : rig.log.lines())
            if (line.starts_with("DEBUG1:\tdisplay.cbAttributes() "))
                said.push_back(line.substr(line.rfind(") ") + 2));
        rig.log.clear();
        return said;
    };
    // No server named later exists yet, so the display is created but cannot become ready.
    DisplayComponent& display = rig.create<DisplayComponent>(
        "display",
        {{"scpImgview", "later"}, {"Width", int16_t{100}}, {"Height", int16_t{60}}, {"Title", "t"}, {"Icon", "i"}});
    // Has to come before outcomes(), which clears the log.
    EXPECT_TRUE(rig.log.contains("old_state=false old_attr=false new_attr=true attr_chg=true"));
    EXPECT_THAT(outcomes(), ElementsAre("no change"));

    // Without its server it cannot become ready; with it, it restarts, faults and recovers.
    const std::pair<frmw::ZelAttributes, const char*> changes[] = {
        {{{"Width", int16_t{0}}}, "no change"},
        {{{"Width", int16_t{110}}}, "no change"},
        {{}, "open"},
        {{{"FlipH", true}}, "no change"},
        {{{"Width", int16_t{120}}}, "change"},
        {{{"Width", int16_t{0}}}, "fault"},
        {{{"Title", ""}}, "no change"},
        {{{"Width", int16_t{100}}}, "no change"},
        {{{"Title", "t"}}, "ready"},
    };
    // Empty until the row marked open creates the server, so the rows before it run without one.
    std::optional<zel::testing::ViewServer> server;
    // The end of the table walks through a double fault: Width 0 faults the display and an empty
    // Title adds a second bad value. Mending Width alone is therefore still "no change", and only
    // the good Title makes it ready.
    for (const auto& [change, outcome] : changes) {
        // This row is a marker and commits nothing; its empty attribute set is not used.
        if (outcome == std::string_view("open")) {
            server.emplace("later", vorn::Mstr{""});
            test::settle();
            // Takes the first request out of the record, so the final check counts only the later
            // ones.
            EXPECT_THAT(std::exchange(server->enables, {}), ElementsAre("off  on "));
            std::vector<std::string> steps;
            // Keeps state entries and the call of init(), and cuts off the log level in front of
            // the tab.
            for (const std::string& line : rig.log.lines())
                if (line.ends_with(" entry") || line.ends_with(".init()"))
                    steps.push_back(line.substr(line.find('\t') + 1));
            // The window is set up before the attributes' check state and the request;
            // stWaitEnable is not entered on this path.
            EXPECT_THAT(steps, ElementsAre("DisplayComponent::stRscReady entry", "display.init()",
                                           "DisplayComponent::stCheck entry", "DisplayComponent::stEnable entry",
                                           "DisplayComponent::stIdle entry"));
            // Called only to clear the log before the next row.
            outcomes();
            continue;
        }
        EXPECT_EQ(rig.commit(display, change), 0);
        EXPECT_THAT(outcomes(), ElementsAre(outcome)) << change;
    }
    // One request from the change to Width 120 and one from the recovery; the faulted steps
    // between them cause none.
    EXPECT_THAT(server->enables, ElementsAre("off  on ", "off  on "));
}

TEST_F(DisplayTest, CentresMirrorsAndCorrectsThePicture) {
    shown(plainImage(100, 60, white));
    vorn::image marked = plainImage(79, 40, {0, 64, 128});
    // One corner pixel tells which way round the picture is. Its channels are 0 and 255, which the
    // gamma table leaves as they are, so it can still be found by its colour.
    marked.setPixel(0, 0, red);
    rig.commit(display, {{"Gamma", 2.0}});
    // Centring gives (100 - 79) / 2 = 10 and (60 - 40) / 2 = 10, and the exclusive edges are 10 +
    // 79 = 89 and 10 + 40 = 50. Gamma 2 turns 64 into 127 and 128 into 180.
    EXPECT_EQ(extentOf({0, 127, 180}, shown(marked)), (Lrect{10, 10, 89, 50}));

    // Where the marked corner must land: 88 is 10 + 79 - 1 and 49 is 10 + 40 - 1. A DsplDir of -1
    // turns both axes on top of the flips, so together with FlipH only the top-bottom mirroring
    // remains. A DsplDir of 0 acts like 1.
    const std::tuple<bool, bool, int16_t, Lpnt> cases[] = {
        {false, false, 0, {10, 10}}, {true, false, 1, {88, 10}},   {false, true, 1, {10, 49}},
        {true, true, 1, {88, 49}},   {false, false, -1, {88, 49}}, {true, false, -1, {10, 49}},
    };
    for (const auto& [flipH, flipV, direction, mark] : cases) {
        rig.commit(display, {{"FlipH", flipH}, {"FlipV", flipV}, {"DsplDir", direction}});
        EXPECT_EQ(extentOf(red, shown(marked)), (Lrect{mark.x, mark.y, mark.x + 1, mark.y + 1}));
    }
}

TEST_F(DisplayTest, KeepsItsPictureThroughRefreshesThatItCannotShow) {
    const vorn::image kept = shown(plainImage(100, 60, white)), other = plainImage(20, 20, red);
    // One column too wide, one row too high, empty, and of a kind other than Bgr.
    for (const vorn::image& unfit : {plainImage(101, 60, red), plainImage(100, 61, red), vorn::image(),
                                     vorn::image(vorn::ImageKind::Grey, 9, 9)}) {
        // The fitting row for b that follows the unfit one is not shown in its place, and neither
        // is the row for a.
        server.refresh(2, {{"a", other}, {"b", unfit}, {"b", other}});
        test::settle();
        EXPECT_EQ(video.screenshot(), kept) << unfit;
    }
    // The four refreshes may log only one error between them. The two oversized pictures would log
    // one each if they reached the size check in copyBlitView().
    EXPECT_EQ(rig.log.count("ERROR"), 1);
    EXPECT_TRUE(rig.log.contains("Unsupported imgtype."));

    // Of two fitting rows for b the later one is what remains; the rows for a and c are not shown.
    server.refresh(3, {{"a", kept}, {"b", kept}, {"b", other}, {"c", kept}});
    test::settle();
    EXPECT_EQ(extentOf(red, video.screenshot()), (Lrect{40, 20, 60, 40}));
    // The white picture filled the window before, so this proves that the area around the smaller
    // one is cleared.
    EXPECT_EQ(extentOf(white, video.screenshot()), Lrect{});
}

TEST_F(DisplayTest, WritesTheFormatNumberIntoAPictureThatHasRoomForIt) {
    rig.commit(display, {{"Overlay", true}});
    const vorn::image sheet = plainImage(100, 60, white);
    // The number 511 is the refresh's format; the sheet itself is plain white.
    const vorn::image upright = shown(sheet, 511);
    // The overlay is the only blue in the picture, so its colour is enough to find it.
    const Lrect text = extentOf(blue, upright);
    EXPECT_NEAR(text.x0, 11, 1);
    EXPECT_EQ(text.y0, 10);
    // Digits 11 pixels apart and 14 high: the widths of the font that the overlay was laid out for.
    EXPECT_NEAR(text.width(), 28, 1);
    EXPECT_NEAR(text.height(), 14, 1);
    // Another number must give another picture, so the text does follow the format.
    EXPECT_NE(shown(sheet, 512), upright);

    rig.commit(display, {{"FlipH", true}});
    // The text is mirrored along with the picture, so its edges swap around the width of 100: a
    // box from 11 to 39 would move to 61 to 89.
    EXPECT_EQ(extentOf(blue, shown(sheet, 511)), (Lrect{100 - text.x1, text.y0, 100 - text.x0, text.y1}));
    // The text takes 32 x 14 pixels, and a margin of 10 more.
    EXPECT_NE(extentOf(blue, shown(plainImage(43, 25, white), 511)), Lrect{});
    // The picture must exceed text and margin, not just equal them: 32 + 10 = 42 columns are too
    // few, though 43 were enough.
    EXPECT_EQ(extentOf(blue, shown(plainImage(42, 60, white), 511)), Lrect{});
    // The same limit for the height: 14 + 10 = 24 rows are too few.
    EXPECT_EQ(extentOf(blue, shown(plainImage(100, 24, white), 511)), Lrect{});
}

} // namespace
} // namespace zel::display
