// The request protocol as a client speaks it: registration, pulses, configuration and the monitor requests.
#include "imgserver/test/fixture.hpp"

#include "platform/vorn/loop/loop.hpp"

namespace imgserver::testing {
namespace {

using zurovo::Request;
// The groups into which the test channel sorts pulses: the same numbers go into handles() on
// registration and into takeFired() when the pulses are collected.
constexpr uint8_t app = 1, params = 2;

TEST_F(Server, AnswersInfoAndRefusesCodesOutsideTheTableWithMinusOneAlone) {
    start();
    EXPECT_EQ(ask(request(Request::getInfo)), le(int32_t(0), uint16_t(2), uint16_t(0), uint16_t(0)));
    // The whole reply is compared, so a refused code must bring four bytes and nothing after them.
    // The valid request below shows that the server goes on answering.
    for (const uint32_t code : {0u, 52u, 0xFFFFFFFFu})
        EXPECT_EQ(ask(le(code)), le(int32_t(-1))) << code;
    EXPECT_EQ(ask(request(Request::cfg_clear)), le(int32_t(0)));
}

TEST_F(Server, RegistersOneApplicationClientAtATimeAndForgetsItWhenItDies) {
    start();
    openApp(100);
    // The numbers 100 and 200 stand for two connections. The second can neither register beside
    // the first nor close the first one's registration.
    EXPECT_EQ(status(ask(request(Request::open_app) + handles(1, 8), 200)), -1);
    EXPECT_EQ(status(ask(request(Request::close_app), 200)), -1);
    ASSERT_EQ(status(ask(request(Request::open_app_camparam) + handles(2, 3), 100)), 0);

    // The client that died held both the application and the parameter registration; the other
    // connection can take both afterwards, so neither may be left behind.
    channel.death(server->requests(), 100);
    EXPECT_EQ(channel.takeFired(params), std::vector<int16_t>{int16_t(zurovo::CamparamPulse::camlist)});
    EXPECT_EQ(status(ask(request(Request::open_app) + handles(1, 8), 200)), 0);
    EXPECT_EQ(status(ask(request(Request::open_app_camparam) + handles(2, 3), 200)), 0);
    EXPECT_EQ(status(ask(request(Request::close_app), 200)), 0);
}

TEST_F(Server, AnOpenRequestCutShortIsRefusedAndRegistersNobody) {
    start();
    // One handle is missing from the eight. That openApp succeeds afterwards proves that the
    // refused request left no half-made registration.
    EXPECT_EQ(ask(request(Request::open_app) + handles(1, 7)), le(int32_t(-1)));
    openApp();
}

TEST_F(Server, FiresAliveEverySecondOnlyWhileAClientIsRegistered) {
    vorn::ManualClock clock;
    start();
    // Two seconds without a client bring nothing, and the three seconds after registration bring
    // exactly three pulses, so the time before is not made up for.
    clock.advance(std::chrono::milliseconds(2000));
    EXPECT_TRUE(channel.takeFired(app).empty());
    openApp();
    clock.advance(std::chrono::milliseconds(3000));
    EXPECT_EQ(channel.takeFired(app), std::vector<int16_t>(3, int16_t(zurovo::AppPulse::alive)));
}

TEST_F(Server, AnEmptyParameterQueueAnswersMinusOneAndZeros) {
    start();
    // A failure here keeps the full length of the reply with zeros in its fields, unlike the bare
    // status for an unknown code, so a client can read the same layout either way.
    EXPECT_EQ(ask(request(Request::camparam_getRsp)), le(int32_t(-1), int16_t(0), int16_t(0)));
}

TEST_F(Server, ListsWithoutCamerasAreEmptyAndRequestsForAMissingCameraFail) {
    start();
    EXPECT_EQ(ask(request(Request::cam_getCamlistSize)), le(int32_t(0), uint16_t(0)));
    // An empty list is a success with a count of zero, even when the client offers room for four
    // entries. The requests that name one particular camera fail instead.
    EXPECT_EQ(ask(le(int32_t(Request::cam_getCamlist), uint16_t(4))), le(int32_t(0), int16_t(0)));
    EXPECT_EQ(ask(request(Request::cam_getRdylist, uint16_t(0))), le(int32_t(0), int16_t(0)));
    EXPECT_EQ(ask(request(Request::cam_grab, int16_t(0))), le(int32_t(-1)));
    EXPECT_EQ(ask(request(Request::cam_getImageData, int16_t(0), uint32_t(10))), le(int32_t(-1)));
    EXPECT_EQ(ask(request(Request::cam_getCamstate, int16_t(0))), le(int32_t(-1), uint16_t(0)));
    EXPECT_EQ(status(ask(request(Request::cam_trgcnt, int16_t(3), int32_t(5)))), -1);
}

TEST_F(Server, AConfigurationPairEndsItsTextsAtTheFirstNulOrItsLength) {
    start();
    // the entry carries a NUL inside, the value none at all
    const std::string entry = "Pmon_0.Dim";
    // The entry is announced with 14 bytes: ten letters, a NUL and "xyz", which has to be ignored.
    // The value is announced with 7 bytes and ends by its length alone.
    EXPECT_EQ(status(ask(request(Request::svr_cfg, uint16_t(entry.size() + 4), uint16_t(7)) + entry + '\0' + "xyz" +
                         "641:480")),
              0);
    // A value of length zero is accepted as empty text. The request after it announces 22 bytes
    // but carries only 6 and is refused.
    EXPECT_EQ(status(ask(request(Request::svr_cfg, uint16_t(14), uint16_t(0)) + "Pmon_0.Screen" + '\0')), 0);
    EXPECT_EQ(status(ask(request(Request::svr_cfg, uint16_t(20), uint16_t(2)) + "Pmon_0")), -1);
}

// Each test starts with a registered client and one committed monitor of 641 by 480. The pulses of
// that commit are still waiting, so a test that compares pulses has to take them first.
struct Monitors : Server {
    static constexpr zurovo::RelRect whole{0, 0, 1, 1};

    void SetUp() override {
        start();
        openApp();
        configure({{"Pmon_0.Dim", "641:480"}, {"Pmon_0.BkgColor", "0x0000FF"}, {"Pmon_0.VmonAssign", "Vmon_0"}});
    }

    // Sends the views and then the pictures, each list preceded by its own 16-bit count taken from
    // the vector. The entries must already be in wire form, as viewEntry() and Bitmap::wire()
    // deliver them.
    std::string setPictures(uint16_t monitor, const std::vector<std::string>& entries,
                            const std::vector<std::string>& pictures) {
        std::string bytes = request(Request::icu_set, monitor, uint16_t(entries.size()));
        for (const auto& e : entries)
            bytes += e;
        bytes += le(uint16_t(pictures.size()));
        for (const auto& p : pictures)
            bytes += p;
        return ask(bytes);
    }

    /// Reads monitor 0 back and returns the header's words and the data.
    std::pair<zurovo::zurovo_imghdr, std::string> readBack(int16_t xShrink, int16_t yShrink, uint32_t size = 1u << 30) {
        // Pulses from earlier steps are dropped, so the comparison below sees those of this read
        // alone.
        channel.takeFired(app);
        EXPECT_EQ(status(ask(request(Request::icu_read, uint16_t(0), xShrink, yShrink))), 0);
        // The read finishes while the loop runs, not within the request, so the loop is settled
        // before the state, header and data are asked for.
        test::settle();
        EXPECT_EQ(channel.takeFired(app), std::vector<int16_t>{int16_t(zurovo::AppPulse::readstate)});
        EXPECT_EQ(ask(request(Request::icu_getReadstate)), le(int32_t(0), uint16_t(1)));
        const std::string header = ask(request(Request::icu_getImageHdr));
        EXPECT_EQ(status(header), 0);
        // The size is an upper limit: the default of 1 << 30 asks for everything there is, and a
        // smaller one returns a prefix.
        const std::string data = ask(request(Request::icu_getImageData, size));
        EXPECT_EQ(status(data), 0);
        return {as<zurovo::zurovo_imghdr>(header, 4), data.substr(4)};
    }

    // Each pixel carries its position: x, y and their sum, at most 198, so nothing wraps and a
    // displaced pixel is recognised.
    Bitmap picture = Bitmap::filled(7, 100, 100, [](uint32_t x, uint32_t y) {
        return std::array<uint8_t, 3>{uint8_t(x), uint8_t(y), uint8_t(x + y)};
    });
};

TEST_F(Monitors, ACommitMakesTheMonitorAndTellsOfItOnce) {
    // Both pulses stem from the commit in SetUp, and their order is part of the check.
    EXPECT_EQ(channel.takeFired(app),
              (std::vector<int16_t>{int16_t(zurovo::AppPulse::cfgready), int16_t(zurovo::AppPulse::monlist)}));
    EXPECT_EQ(ask(request(Request::icu_getMonlistSize)), le(int32_t(0), uint16_t(1)));
    EXPECT_EQ(ask(request(Request::icu_getMonlist)), le(int32_t(0), uint16_t(0)));
    EXPECT_EQ(ask(request(Request::icu_getMonSize, uint16_t(0))), le(int32_t(0), uint16_t(641), uint16_t(480)));
    EXPECT_EQ(status(ask(request(Request::icu_getMonSize, uint16_t(1)))), -1);

    // Committing the same extent again reports cfgready alone. A new background colour replaces
    // the window, so the monitor list is announced again and the screen has been asked for a
    // second window.
    configure({{"Pmon_0.Dim", "641:480"}});
    EXPECT_EQ(channel.takeFired(app), std::vector<int16_t>{int16_t(zurovo::AppPulse::cfgready)});
    configure({{"Pmon_0.BkgColor", "0x00FF00"}});
    EXPECT_EQ(channel.takeFired(app),
              (std::vector<int16_t>{int16_t(zurovo::AppPulse::cfgready), int16_t(zurovo::AppPulse::monlist)}));
    EXPECT_EQ(screen.opened.size(), 2u);
}

TEST_F(Monitors, TwoWindowsOfOneVirtualMonitorGiveItTheSmallerExtentCentredInTheLarger) {
    configure({{"Pmon_1.Dim", "500:600"}, {"Pmon_1.VmonAssign", "Vmon_0"}, {"Pmon_1.BkgColor", "0x00FF00"}});
    EXPECT_EQ(ask(request(Request::icu_getMonlistSize)), le(int32_t(0), uint16_t(1)));
    // Each extent is the smaller of the two: 500 of 641 and 500 across, 480 of 480 and 600 down.
    EXPECT_EQ(ask(request(Request::icu_getMonSize, uint16_t(0))), le(int32_t(0), uint16_t(500), uint16_t(480)));
    const Bitmap full = Bitmap::filled(5, 500, 480, [](uint32_t, uint32_t) { return std::array<uint8_t, 3>{1, 2, 3}; });
    ASSERT_EQ(status(setPictures(0, {viewEntry(0, 5, zurovo::KeyType::picture, whole, whole)}, {full.wire()})), 0);
    test::settle();
    const MemoryScreen::Surface& wide = *screen.opened[0];
    const MemoryScreen::Surface& tall = *screen.opened[1];
    // The shared area starts at column (641 - 500) / 2 = 70 of the wide window, rounded down, and
    // at row (600 - 480) / 2 = 60 of the tall one. Each pair of checks takes the first pixel
    // inside and the last one outside. The picture's bytes 1, 2, 3 form the word 0x030201, the
    // first byte lowest.
    EXPECT_EQ(wide.words[0 * 641 + 70], 0x030201u) << "centred across";
    EXPECT_EQ(wide.words[0 * 641 + 69], 0x0000FFu);
    EXPECT_EQ(tall.words[60 * 500 + 0], 0x030201u) << "centred down";
    EXPECT_EQ(tall.words[59 * 500 + 0], 0x00FF00u);
}

TEST_F(Monitors, AMonitorOnAScreenThatIsNotThereIsNotMade) {
    // MemoryScreen::open returns null for any screen other than 0, so this window cannot be opened
    // and the list still holds only the first monitor.
    configure({{"Pmon_1.Screen", "1"}, {"Pmon_1.Dim", "100:100"}, {"Pmon_1.VmonAssign", "Vmon_1"}});
    EXPECT_EQ(ask(request(Request::icu_getMonlistSize)), le(int32_t(0), uint16_t(1)));
}

TEST_F(Monitors, APictureReadsBackAsSentOnTheBackgroundColour) {
    ASSERT_EQ(status(setPictures(0, {viewEntry(0, 7, zurovo::KeyType::picture, whole, whole)}, {picture.wire()})), 0);
    test::settle();

    const auto [header, data] = readBack(1, 1);
    EXPECT_EQ(header.width, 641u);
    EXPECT_EQ(header.height, 480u);
    EXPECT_EQ(header.bpl, 1924u);
    ASSERT_EQ(data.size(), 480u * 1924);
    // The samples lie on both sides of the picture's edge, at 99 and 100, and at the last row and
    // column of the monitor.
    for (const uint32_t y : {0u, 50u, 99u, 100u, 479u})
        for (const uint32_t x : {0u, 99u, 100u, 640u}) {
            const std::string pixel = data.substr(y * 1924 + x * 3, 3);
            const std::string expected =
                x < 100 && y < 100 ? picture.rows.substr(y * picture.bpl + x * 3, 3) : std::string("\xFF\0\0", 3);
            EXPECT_EQ(test::hex(pixel), test::hex(expected)) << x << "," << y;
        }
    // Byte 1923 is the one padding byte of the first row, and it has to be zero.
    EXPECT_EQ(data.substr(1923, 1), std::string(1, '\0'));

    const auto [half, halfData] = readBack(2, 2);
    // Shrinking by two drops the odd column: 641 / 2 gives 320. Rows of 960 bytes are already a
    // multiple of four and need no padding.
    EXPECT_EQ(std::tie(half.width, half.height, half.bpl), std::make_tuple(320u, 240u, 960u));
    EXPECT_EQ(halfData.size(), 240u * 960);

    const std::string prefix = ask(request(Request::icu_getImageData, uint32_t(5)));
    EXPECT_EQ(prefix.size(), 4u + 5);
}

TEST_F(Monitors, TheViewRectangleIsAFractionOfItsSourceAndOfTheMonitor) {
    ASSERT_EQ(status(setPictures(0, {viewEntry(0, 7, zurovo::KeyType::picture, whole, whole)}, {picture.wire()})), 0);
    const std::string reply = ask(request(Request::icu_get_view_rect, uint16_t(0), uint32_t(0)));
    // The picture is not enlarged to fill the monitor, so its destination ends at 100 of 641
    // pixels across and 100 of 480 down, although the whole monitor was asked for. A view that
    // does not exist gets -1 with both rectangles zero.
    EXPECT_EQ(reply, le(int32_t(0), zurovo::RelRect{0, 0, 1, 1}, zurovo::RelRect{0, 0, 100.0 / 641, 100.0 / 480}));
    EXPECT_EQ(ask(request(Request::icu_get_view_rect, uint16_t(0), uint32_t(1))),
              le(int32_t(-1), zurovo::RelRect{}, zurovo::RelRect{}));
}

TEST_F(Monitors, ARefusedPictureLeavesTheStoredOneAndTheNextRequestIsRead) {
    ASSERT_EQ(status(setPictures(0, {viewEntry(0, 7, zurovo::KeyType::picture, whole, whole)}, {picture.wire()})), 0);
    // The new picture carries the same number, 7, as the stored one, so a refusal that came after
    // storing would show in the read below.
    const Bitmap narrow = Bitmap::filled(7, 9, 100, [](uint32_t, uint32_t) { return std::array<uint8_t, 3>{1, 2, 3}; });
    EXPECT_EQ(status(setPictures(0, {viewEntry(0, 7, zurovo::KeyType::picture, whole, whole)}, {narrow.wire()})), -1);
    // a short row is refused before anything is allocated, and ends that request
    zurovo::zurovo_imghdr shortRows{8, 100, 100, 30, {}};
    // A width of 100 pixels needs 300 bytes a row and the header claims 30. The 3000 bytes that
    // follow agree with the false header, so only the check of row against width can refuse it.
    EXPECT_EQ(status(setPictures(0, {}, {le(shortRows) + std::string(3000, 'x')})), -1);
    test::settle();

    const auto [header, data] = readBack(1, 1);
    EXPECT_EQ(test::hex(data.substr(0, 3)), test::hex(picture.rows.substr(0, 3)));
}

TEST_F(Monitors, APictureOutsideTheLimitsIsSkippedAndTheNextOneInTheRequestIsStored) {
    ASSERT_EQ(status(setPictures(0, {viewEntry(0, 7, zurovo::KeyType::picture, whole, whole)}, {picture.wire()})), 0);
    const Bitmap wide = Bitmap::filled(9, 2561, 10, [](uint32_t, uint32_t) { return std::array<uint8_t, 3>{}; });
    const Bitmap grey = Bitmap::filled(7, 100, 100, [](uint32_t, uint32_t) { return std::array<uint8_t, 3>{9, 9, 9}; });
    // The status reports the failure of the first picture although the second one is stored. For
    // that, the rows of the refused picture have to be passed over, or the next header would be
    // read from the middle of them.
    EXPECT_EQ(
        status(setPictures(0, {viewEntry(0, 7, zurovo::KeyType::picture, whole, whole)}, {wide.wire(), grey.wire()})),
        -1);
    // One view and one picture: the grey picture took the place of the earlier one with number 7,
    // and the wide one was not added.
    EXPECT_EQ(ask(request(Request::icu_query_size, uint16_t(0))), le(int32_t(0), uint16_t(1), uint16_t(1)));
    test::settle();
    const auto [header, data] = readBack(1, 1);
    EXPECT_EQ(test::hex(data.substr(0, 3)), "090909");
}

TEST_F(Monitors, AViewWithARectangleThatIsNotFiniteIsRefused) {
    const zurovo::RelRect bad{0, 0, std::numeric_limits<double>::infinity(), 1};
    EXPECT_EQ(status(setPictures(0, {viewEntry(0, 7, zurovo::KeyType::picture, bad, whole)}, {picture.wire()})), -1);
    // Huge but finite fractions are accepted, so the check is for finite values and not for a
    // range; later arithmetic has to cope with such sizes.
    const zurovo::RelRect huge{0, 0, 1e300, 1e300};
    EXPECT_EQ(status(setPictures(0, {viewEntry(0, 7, zurovo::KeyType::picture, huge, huge)}, {picture.wire()})), 0);
}

TEST_F(Monitors, AReadWhileAReadRunsIsRefusedAndTheQueryListsTableAndPictures) {
    const std::string entry = viewEntry(0, 7, zurovo::KeyType::picture, whole, whole);
    ASSERT_EQ(status(setPictures(0, {entry}, {picture.wire()})), 0);
    ASSERT_EQ(status(ask(request(Request::icu_read, uint16_t(0), int16_t(1), int16_t(1)))), 0);
    // The loop does not run between these requests, so the first read is still open: a second is
    // refused, the state is 0, and the header comes back as zeros with -1.
    EXPECT_EQ(status(ask(request(Request::icu_read, uint16_t(0), int16_t(1), int16_t(1)))), -1);
    EXPECT_EQ(ask(request(Request::icu_getReadstate)), le(int32_t(0), uint16_t(0)));
    EXPECT_EQ(ask(request(Request::icu_getImageHdr)), le(int32_t(-1), zurovo::zurovo_imghdr{}));
    test::settle();
    EXPECT_EQ(ask(request(Request::icu_getReadstate)), le(int32_t(0), uint16_t(1)));

    // The query returns the view entry exactly as it was sent, then the picture's header without
    // its rows.
    EXPECT_EQ(ask(request(Request::icu_query, uint16_t(0))),
              le(int32_t(0)) + entry + le(zurovo::zurovo_imghdr{7, 100, 100, 300, {}}));
    EXPECT_EQ(ask(request(Request::icu_query, uint16_t(9))), le(int32_t(-1)));
}

TEST_F(Monitors, AReadWithAShrinkFactorBelowOneIsRefused) {
    // One factor below one is enough for a refusal, even when the other is valid. The last request
    // fails for its monitor, as there is no monitor 5.
    for (const auto& [x, y] : {std::pair<int16_t, int16_t>{0, 1}, {1, 0}, {-2, 2}})
        EXPECT_EQ(status(ask(request(Request::icu_read, uint16_t(0), x, y))), -1) << x << "," << y;
    EXPECT_EQ(status(ask(request(Request::icu_read, uint16_t(5), int16_t(1), int16_t(1)))), -1);
}

TEST_F(Monitors, AReadWhoseWindowClosesFailsAndLeavesTheNextReadFree) {
    ASSERT_EQ(status(ask(request(Request::icu_read, uint16_t(0), int16_t(1), int16_t(1)))), 0);
    // Closing the application takes the window away before the loop has carried out the read. The
    // read then ends in state 2, where a finished one gives 1.
    ASSERT_EQ(status(ask(request(Request::close_app))), 0);
    test::settle();
    EXPECT_EQ(ask(request(Request::icu_getReadstate)), le(int32_t(0), uint16_t(2)));

    // The client registers again and makes the monitor anew; a read left pending from before would
    // cause the read below to be refused.
    openApp();
    configure({{"Pmon_0.Dim", "641:480"}, {"Pmon_0.VmonAssign", "Vmon_0"}});
    ASSERT_EQ(status(setPictures(0, {viewEntry(0, 7, zurovo::KeyType::picture, whole, whole)}, {picture.wire()})), 0);
    test::settle();
    const auto [header, data] = readBack(1, 1);
    EXPECT_EQ(test::hex(data.substr(0, 3)), test::hex(picture.rows.substr(0, 3)));
}

TEST_F(Monitors, TheMonitorTablesAndTheTurnAreUndoneOnReadBack) {
    zurovo::zurovo_lut lut;
    // Only table 0 changes anything, and it works on red, which is the third byte of a picture's
    // pixel but the highest colour byte of a window's word.
    for (int v = 0; v < 256; ++v) {
        lut.table[0][v] = uint8_t(255 - v);
        lut.table[1][v] = lut.table[2][v] = uint8_t(v);
    }
    ASSERT_EQ(status(ask(request(Request::mon_lut, lut))), 0);
    ASSERT_EQ(status(ask(request(Request::mon_rotation, uint16_t(1)))), 0);
    const Bitmap full = Bitmap::filled(3, 641, 480, [](uint32_t x, uint32_t y) {
        return std::array<uint8_t, 3>{uint8_t(x * 7), uint8_t(y * 3), uint8_t(x ^ y)};
    });
    ASSERT_EQ(status(setPictures(0, {viewEntry(0, 3, zurovo::KeyType::picture, whole, whole)}, {full.wire()})), 0);
    test::settle();

    const MemoryScreen::Surface& shown = *screen.opened.back();
    const uint32_t topLeft = shown.words[0];
    // With the turn, the window's first word shows the picture's last pixel, 640,479. Its bytes
    // are 128, 157 and 95, and with red inverted to 160 the word is 0xA09D80.
    const uint8_t* last = reinterpret_cast<const uint8_t*>(full.rows.data()) + 479 * full.bpl + 640 * 3;
    EXPECT_EQ(topLeft, uint32_t(255 - last[2]) << 16 | uint32_t(last[1]) << 8 | last[0]) << "turned, red inverted";
    const auto [header, data] = readBack(1, 1);
    // The picture fills the monitor, so the complete data can be compared, padding included.
    // Tables or a turn left in place on reading back would change it.
    EXPECT_EQ(test::hex(data), test::hex(full.rows));
}

TEST_F(Monitors, SharpeningAppliesToPicturesAndAFailingFilterRefusesThem) {
    configure({{"Imgfilt.SharpenMode", "1"}, {"Imgfilt.SharpenLevel", "50"}});
    const Bitmap dot = Bitmap::filled(1, 20, 20, [](uint32_t x, uint32_t y) {
        const uint8_t v = x == 10 && y == 10 ? 200 : 100;
        return std::array<uint8_t, 3>{v, v, v};
    });
    ASSERT_EQ(status(setPictures(0, {viewEntry(0, 1, zurovo::KeyType::picture, whole, whole)}, {dot.wire()})), 0);
    test::settle();
    const auto [header, data] = readBack(1, 1);
    const auto at = [&](int x, int y) { return uint8_t(data[y * header.bpl + x * 3]); };
    // The dot at 200 is driven to the top of the byte range, and its eight neighbours fall from
    // 100 to 88. The pixel at 12,12 keeps its 100, so the effect reaches one pixel and no further.
    EXPECT_EQ(at(10, 10), 255);
    for (const auto& [x, y] : {std::pair{9, 9}, {10, 9}, {11, 9}, {9, 10}, {11, 10}, {9, 11}, {10, 11}, {11, 11}})
        EXPECT_EQ(at(x, y), 88) << x << "," << y;
    EXPECT_EQ(at(0, 0), 100);
    EXPECT_EQ(at(12, 12), 100);

    // Mode 6 makes the filter fail, and the picture is then refused instead of being stored
    // unsharpened.
    configure({{"Imgfilt.SharpenMode", "6"}});
    EXPECT_EQ(status(setPictures(0, {viewEntry(0, 1, zurovo::KeyType::picture, whole, whole)}, {dot.wire()})), -1);
}

TEST_F(Monitors, ALayoutSentBeforeTheFirstShowIsKept) {
    // From here on the screen keeps the callbacks that report a window as shown, until showHeld()
    // runs them. The new extent makes the commit open such a window.
    screen.showAtOnce = false;
    configure({{"Pmon_0.Dim", "200:100"}});
    ASSERT_EQ(status(setPictures(0, {viewEntry(0, 7, zurovo::KeyType::picture, whole, whole)}, {picture.wire()})), 0);
    screen.showHeld();
    test::settle();
    const MemoryScreen::Surface& shown = *screen.opened.back();
    const uint8_t* first = reinterpret_cast<const uint8_t*>(picture.rows.data());
    EXPECT_EQ(shown.words[0], uint32_t(first[2]) << 16 | uint32_t(first[1]) << 8 | first[0]);
    // Column 150 of the first row lies right of the 100-pixel picture, so it shows the background.
    EXPECT_EQ(shown.words[150], 0x0000FFu);
}

TEST_F(Monitors, AReadBeforeTheFirstShowReturnsTheLayoutSentBeforeIt) {
    screen.showAtOnce = false;
    configure({{"Pmon_0.Dim", "200:100"}});
    ASSERT_EQ(status(setPictures(0, {viewEntry(0, 7, zurovo::KeyType::picture, whole, whole)}, {picture.wire()})), 0);
    channel.takeFired(app);
    // The read is accepted although the window has not been shown. It stays pending through the
    // settled loop, sends no pulse, and blocks a second read until showHeld() lets it finish.
    ASSERT_EQ(status(ask(request(Request::icu_read, uint16_t(0), int16_t(1), int16_t(1)))), 0);
    test::settle();
    EXPECT_EQ(channel.takeFired(app), std::vector<int16_t>{}) << "nothing is shown yet";
    EXPECT_EQ(status(ask(request(Request::icu_read, uint16_t(0), int16_t(1), int16_t(1)))), -1) << "one at a time";
    screen.showHeld();
    test::settle();
    EXPECT_EQ(channel.takeFired(app), std::vector<int16_t>{int16_t(zurovo::AppPulse::readstate)});
    EXPECT_EQ(ask(request(Request::icu_getReadstate)), le(int32_t(0), uint16_t(1)));
    const std::string data = ask(request(Request::icu_getImageData, uint32_t(1u << 30)));
    // A monitor 200 pixels wide has rows of 600 bytes and needs no padding.
    ASSERT_EQ(data.size(), 4u + 100 * 600);
    EXPECT_EQ(test::hex(data.substr(4, 300)), test::hex(picture.rows.substr(0, 300)));
    EXPECT_EQ(test::hex(data.substr(4 + 99 * 600, 300)), test::hex(picture.rows.substr(99 * picture.bpl, 300)));
    EXPECT_EQ(test::hex(data.substr(4 + 300, 3)), "ff0000") << "the background beside it";
}

TEST_F(Monitors, AStepOfTheDestinationsFarEdgesAloneMovesTheViewEachPeriod) {
    vorn::ManualClock clock;
    configure({{"Icu.PipIncr", "5"}, {"Icu.PipRepeat", "4"}, {"Pmon_0.BkgColor", "0x000080"}}); // a new monitor
    const zurovo::RelRect half{0, 0, 0.5, 0.5};
    ASSERT_EQ(status(setPictures(0, {viewEntry(0, 7, zurovo::KeyType::picture, whole, half)}, {picture.wire()})), 0);
    const auto destination = [&] {
        // The offset skips the status of four bytes and the source rectangle, four doubles or 32
        // bytes, that comes before the destination.
        return as<zurovo::RelRect>(ask(request(Request::icu_get_view_rect, uint16_t(0), uint32_t(0))), 4 + 32);
    };
    // Half the monitor is about 320 by 240 pixels, more than the picture needs, so the view starts
    // at the picture's own 100 pixels.
    EXPECT_DOUBLE_EQ(destination().x1, 100.0 / 641);
    channel.takeFired(app);
    // The -1 entries give the direction for the right and lower edges, and PipIncr gives the step:
    // 100 pixels become 95 within the request itself.
    ASSERT_EQ(status(ask(request(Request::icu_view_adjust, uint16_t(0), uint32_t(0), zurovo::IntRect{},
                                 zurovo::IntRect{0, 0, -1, -1}))),
              0);
    EXPECT_DOUBLE_EQ(destination().x1, 95.0 / 641) << "one step at once";
    EXPECT_DOUBLE_EQ(destination().y1, 95.0 / 480);
    // With PipRepeat at 4 the period is 250 ms, so this brings exactly one more step, to 90. Two
    // steps have then been made, and each has sent a viewrect pulse.
    clock.advance(std::chrono::milliseconds(250));
    EXPECT_DOUBLE_EQ(destination().x1, 90.0 / 641) << "and one each 1000 / PipRepeat ms";
    EXPECT_EQ(std::ranges::count(channel.takeFired(app), int16_t(zurovo::AppPulse::viewrect)), 2);

    // Rectangles of zeros end the movement. The 1000 ms that follow would otherwise hold four more
    // steps and bring the edge to 70.
    ASSERT_EQ(
        status(ask(request(Request::icu_view_adjust, uint16_t(0), uint32_t(0), zurovo::IntRect{}, zurovo::IntRect{}))),
        0);
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_DOUBLE_EQ(destination().x1, 90.0 / 641) << "stopped";
    // View 3 does not exist, so even a request to stop is refused for it.
    EXPECT_EQ(
        status(ask(request(Request::icu_view_adjust, uint16_t(0), uint32_t(3), zurovo::IntRect{}, zurovo::IntRect{}))),
        -1);
}

TEST_F(Monitors, ClosingTheApplicationRemovesTheMonitors) {
    // The monitors belong to the registration: once it is closed, the list is empty and asking for
    // the size of monitor 0 fails.
    ASSERT_EQ(status(ask(request(Request::close_app))), 0);
    EXPECT_EQ(ask(request(Request::icu_getMonlistSize)), le(int32_t(0), uint16_t(0)));
    EXPECT_EQ(status(ask(request(Request::icu_getMonSize, uint16_t(0)))), -1);
}

} // namespace
} // namespace imgserver::testing
