/*
 * Plays a touch frame of crossed beams against its driver: a simulated frame answers requests on a
 * virtual bus, tests interrupt beams, and clients record key, position and area reports as text.
 * The driver turns interrupted beams into coordinates, looks them up in the key layout, then
 * reports or switches LEDs. The fixture's time and the host clock must advance together, so
 * waiting goes through run(). A test calls startFrame() first and enables the frame where ordinary
 * keys are to count; a client hears nothing until it has called enable(true).
 */
#include "ifaces/candrv_ifc/itouchframe.hpp"
#include "plugins/candrv_plugin/test/bus_fixture.hpp"
#include "plugins/candrv_plugin/testing/canopen_bus.hpp"
#include "plugins/candrv_plugin/testing/touch_frame.hpp"

#include <fmt/format.h>

namespace {

using test::TouchFrame;

/// A client of the touch frame that hears everything as text: "1 pressed", "pos 243,303", "area 1,2 / 3,4".
struct TouchClient {
    explicit TouchClient(const Str& address = "touch") {
        port.attach(address);
        test::settle();
    }

    // These two stand before port, whose callbacks write to them, so that port is destroyed first.
    std::optional<int16_t> answer;
    std::vector<std::string> heard;
    itouchframe::Client port{
        {.cbRespond = [this](int16_t status) { answer = status; },
         .cbKeyState =
             [this](const itouchframe::KeyState& key) {
                 heard.push_back(fmt::format("{} {}", key.Key, key.Pressed ? "pressed" : "released"));
             },
         .cbPos = [this](const itouchframe::Pos& p) { heard.push_back(fmt::format("pos {},{}", p.X, p.Y)); },
         .cbArea =
             [this](const itouchframe::Area& a) {
                 heard.push_back(fmt::format("area {},{} / {},{}", a.X1, a.Y1, a.X2, a.Y2));
             }}};
};

/// A frame of 100 beams on each axis, node 80. Along the right edge lies a field 60 wide with the function keys
/// (enable 1, disable, position, area, enable 2, from the bottom, 60 high each); keys 10 and 11 sit side by side in
/// the bottom left corner. A beam i is at 6i + 3, so beam 92 is in the field and beams 0 to 9 and 10 to 19 are the
/// two keys.
class Canirf : public test::CanBusTest {
protected:
    // The keys that name FieldId 1 are placed within that field: 100 beams of 6 make 600, so it
    // spans x 540 to 600, and beam 92, at 555, lies in it. Keys 10 and 11 name no field and count
    // from the frame's own corner.
    static constexpr const char* layout = R"(
        [canirf.touch]
        TouchFrame = "touch"
        CanCtrl = "can"
        FieldDef = [{FieldId = 1, Rect = [0, 0, 60, 300], AlignHorz = "Right", AlignVert = "Bottom"}]
        KeyDef = [{KeyId = 1, FieldId = 1, Rect = [0, 0, 60, 60]},
                  {KeyId = 3, FieldId = 1, Rect = [0, 60, 60, 120]},
                  {KeyId = 4, FieldId = 1, Rect = [0, 120, 60, 180]},
                  {KeyId = 5, FieldId = 1, Rect = [0, 180, 60, 240]},
                  {KeyId = 2, FieldId = 1, Rect = [0, 240, 60, 300]},
                  {KeyId = 10, Rect = [0, 0, 60, 60]},
                  {KeyId = 11, Rect = [60, 0, 120, 60]}]
    )";
    // Beams on the keys, as (x, y).
    static constexpr std::pair<int, int> enable1{92, 5}, disable{92, 15}, position{92, 25}, area{92, 35},
        enable2{92, 45}, key10{5, 5}, key11{15, 5};

    /// The host with the frame and these further settings of it; operational once it has asked its counts; the LEDs
    /// that it switched off at the start are forgotten.
    void startFrame(const Str& settings = "") {
        host = start("", std::string(layout) + settings);
        // These 100 ms cover the two count requests, their answers and the first LED commands, so
        // that later checks see what a test itself caused.
        run(100ms);
        frame.leds.clear();
        frame.status.clear();
    }

    /// Moves time in poll periods; the frame answers before each poll.
    void run(std::chrono::milliseconds time) {
        for (auto end = now + time; now < end; now += 10ms) {
            // With these two lines exchanged, an answer would reach the driver one period late.
            nodes.pump(now);
            clock.advance(10ms);
        }
    }

    /// Sends one beam frame with these beams interrupted and lets it be evaluated.
    void beams(const std::vector<int>& x, const std::vector<int>& y) {
        for (const can::Frame& f : frame.beams(x, y))
            nodes.send(f);
        run(50ms);
        test::settle();
    }
    void touch(std::pair<int, int> at) { beams({at.first}, {at.second}); }
    void lift() { beams({}, {}); }

    std::optional<int16_t> ask(TouchClient& client, const std::function<int()>& request) {
        return test::askWithin(client, request, now, 200ms, [this](auto period) { run(period); });
    }

    /// A client that hears the callbacks.
    std::unique_ptr<TouchClient> listener() {
        auto client = std::make_unique<TouchClient>();
        EXPECT_EQ(ask(*client, [&] { return client->port.enable(true); }), 0);
        return client;
    }

    /// Enables the frame with enable key 1 and lets go of it.
    void enableFrame() {
        touch(enable1);
        lift();
    }

    test::CanopenBus nodes{bus};
    TouchFrame frame{80, 100, 100};
    std::vector<can::Frame> heard;
    // An initializer used for its effect: it joins the simulated frame to the bus while the
    // fixture is built. It must stand after nodes, frame and heard, which it uses, and it runs
    // before a host can start and ask.
    int joined = [this] {
        nodes.join([this](const can::Frame& f) {
            heard.push_back(f);
            return frame.take(f);
        });
        return 0;
    }();
    // Declared after the bus and the simulated frame, so the host goes first when the fixture is
    // destroyed.
    std::unique_ptr<test::Host> host;
    std::chrono::milliseconds now{0};
};

TEST_F(Canirf, AsksItsBeamCountsSwitchesTheLedsOffAndClaimsItsIdentifiers) {
    startFrame();
    EXPECT_EQ(host->state("touch"), "stDisabled");
    // Node 80 is 0x50, so 0x650 is 0x600 plus the node and 0x250 is 0x200 plus the node. The order
    // counts: first both beam counts are asked, then the LEDs are switched off.
    const std::vector<can::Frame> expected{{0x650, can::FrameType::Data, 8, {0, 0, 2, 2}},
                                           {0x650, can::FrameType::Data, 8, {0, 0, 2, 3}},
                                           {0x250, can::FrameType::Data, 8, {0, 0, 1, 0, 3, 0}},
                                           {0x250, can::FrameType::Data, 8, {0, 0, 1, 0, 4, 0}}};
    EXPECT_EQ(heard, expected);
    test::RawClient other("can");
    for (uint16_t id : {0x1D0, 0x250, 0x2D0, 0x5D0, 0x650})
        EXPECT_EQ(other.ask([&] { return other.port.msg_enable({{id, icandrv::Type::Receive}}); }), -1) << id;
    EXPECT_EQ(other.ask([&] { return other.port.msg_enable({{0x1D1, icandrv::Type::Receive}}); }), 0);
}

TEST_F(Canirf, AnIdentifierHeldByAnotherClientStopsTheFrameUntilItsSettingsChange) {
    startFrame();
    test::RawClient other("can");
    // 0x2D1 is 0x280 plus node 81, one of the identifiers the frame needs once it moves to that
    // node. This single conflict is enough for stFailure.
    ASSERT_EQ(other.ask([&] { return other.port.msg_enable({{0x2D1, icandrv::Type::Receive}}); }), 0);
    ASSERT_TRUE(host->update("touch", {{"Node", int16_t{81}}}));
    run(100ms);
    EXPECT_EQ(host->state("touch"), "stFailure");
    ASSERT_TRUE(host->update("touch", {{"Node", int16_t{80}}}));
    run(100ms);
    EXPECT_EQ(host->state("touch"), "stDisabled");
}

TEST_F(Canirf, TheStatusLedShowsAnObjectInEitherAxis) {
    startFrame();
    auto client = listener();
    lift();
    EXPECT_TRUE(frame.status.empty()) << "nothing in the frame, and the LED is off already";
    beams({50}, {});
    EXPECT_EQ(frame.status, std::vector<uint8_t>{1});
    // 100 beams fill 12 whole bytes, which is 96 beams: 0 to 95 count, while 96, 97 and 99 do not.
    beams({96, 97}, {99});
    EXPECT_EQ(frame.status, (std::vector<uint8_t>{1, 0})) << "beams beyond the last whole byte do not count";
    beams({}, {95});
    lift();
    EXPECT_EQ(frame.status, (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_TRUE(client->heard.empty()) << "an object in one axis is no touch";

    // A Y segment is taken only after an X segment 0 began the frame.
    for (const can::Frame& f : frame.beams({}, {50}))
        if (f.id == 0x2D0)
            nodes.send(f);
    // 0x2D0 carries the Y segments. Sent without the X frame before them they are ignored, so the
    // LED list keeps its four entries.
    run(50ms);
    EXPECT_EQ(frame.status.size(), 4u);
}

TEST_F(Canirf, WhileDisabledOnlyAnEnableKeyIsReportedAndItEnablesTheFrame) {
    startFrame();
    auto client = listener();
    touch(key10);
    lift();
    EXPECT_TRUE(client->heard.empty());
    EXPECT_TRUE(frame.leds.empty());

    heard.clear();
    touch(enable1);
    EXPECT_EQ(client->heard, std::vector<std::string>{"1 pressed"});
    ASSERT_EQ(frame.leds, std::vector<uint8_t>{1});
    // The last byte of the command is a mask of the LEDs: 1 for the first, 2 for the second, 3 for
    // both.
    EXPECT_NE(std::ranges::find(heard, can::Frame{0x250, can::FrameType::Data, 8, {0, 0, 1, 0, 3, 1}}), heard.end());
    lift();
    touch(key10);
    lift();
    EXPECT_EQ(client->heard, (std::vector<std::string>{"1 pressed", "1 released", "10 pressed", "10 released"}));

    TouchClient silent;
    touch(key11);
    EXPECT_TRUE(silent.heard.empty()) << "a client hears nothing before it enables the callbacks";
}

TEST_F(Canirf, EnableKeyTwoLightsTheSecondLedAndTheDisableKeyEndsIt) {
    startFrame();
    auto client = listener();
    touch(enable2);
    lift();
    EXPECT_EQ(frame.leds, std::vector<uint8_t>{2});
    touch(disable);
    lift();
    EXPECT_EQ(frame.leds, (std::vector<uint8_t>{2, 0, 0}));
    EXPECT_EQ(host->state("touch"), "stDisabled");
    touch(key10);
    lift();
    EXPECT_EQ(client->heard, (std::vector<std::string>{"2 pressed", "2 released", "3 pressed", "3 released"}));
}

TEST_F(Canirf, KeysArePressedAndReleasedAsTheTouchMoves) {
    startFrame();
    enableFrame();
    auto client = listener();
    touch(key10);
    touch(key10);
    touch(key11);
    EXPECT_EQ(client->heard, (std::vector<std::string>{"10 pressed", "10 released", "11 pressed"}))
        << "holding a key presses it once";
    beams({key11.first}, {60});
    EXPECT_EQ(client->heard.back(), "11 released") << "off every key";
    lift();
    touch(key11);
    // The beams are at 33 and 93. Their middle, 63, would lie in key 11, yet the touch counts for
    // neither key.
    beams({key10.first, key11.first}, {5});
    EXPECT_EQ(client->heard.back(), "11 released") << "a touch on two keys is on none";
    // 57 and 63 have their middle at 60. No further entry is added here, which the complete list
    // at the end confirms.
    beams({key11.first}, {9, 10});
    EXPECT_EQ(client->heard.back(), "11 released") << "at 60, on the border of the key, is outside it";
    touch(key11);
    lift();
    EXPECT_EQ(client->heard, (std::vector<std::string>{"10 pressed", "10 released", "11 pressed", "11 released",
                                                       "11 pressed", "11 released", "11 pressed", "11 released"}));
}

TEST_F(Canirf, ThePositionKeyReportsEachNewTouchOffTheKeysOnce) {
    startFrame("MaskDef = [{Alignment = 'X', LedPos = 42}, {Alignment = 'Z', LedPos = 1}]");
    enableFrame();
    auto client = listener();
    touch(position);
    lift();
    client->heard.clear();
    beams({40}, {50});
    beams({40}, {50});
    lift();
    // Several beams give their middle: 183 and 189 make 186, and 363, 369 and 375 make 369.
    beams({30, 31}, {60, 61, 62});
    lift();
    // The outer beams 40 and 42 are at 243 and 255, and the reported 249 is halfway between them.
    beams({40, 41, 42}, {50});
    lift();
    EXPECT_EQ(client->heard, (std::vector<std::string>{"pos 243,303", "pos 186,369", "pos 249,303"}))
        << "beam 42 masked splits the run in two";
}

TEST_F(Canirf, TheAreaKeyReportsTheDraggedRectangleOnceOnLifting) {
    startFrame();
    enableFrame();
    auto client = listener();
    touch(area);
    lift();
    client->heard.clear();
    beams({50}, {60});
    // The rectangle encloses all positions of the drag, not just the first and last: x goes over
    // 303, 243 and 273 and y over 363, 423 and 333, which gives 243 to 303 and 333 to 423.
    beams({40}, {70});
    beams({45}, {55});
    EXPECT_TRUE(client->heard.empty());
    // The frame keeps sending while the status LED is switched off.
    std::vector<can::Frame> frames = frame.clear();
    const std::vector<can::Frame> again = frame.clear();
    frames.insert(frames.end(), again.begin(), again.end());
    for (const can::Frame& f : frames)
        nodes.send(f);
    run(100ms);
    EXPECT_EQ(client->heard, std::vector<std::string>{"area 243,333 / 303,423"});
}

TEST_F(Canirf, AGrabEnablesTheFrameForOnePosition) {
    startFrame();
    TouchClient grabber;
    auto client = listener();
    // Withdrawing a grab that was not made is answered with 0 and changes nothing.
    EXPECT_EQ(ask(grabber, [&] { return grabber.port.posgrab_enable(false); }), 0);
    EXPECT_TRUE(frame.leds.empty());

    EXPECT_EQ(ask(grabber, [&] { return grabber.port.posgrab_enable(true); }), 0);
    EXPECT_EQ(frame.leds, std::vector<uint8_t>{3});
    EXPECT_EQ(ask(grabber, [&] { return grabber.port.posgrab_enable(false); }), 0);
    lift();
    EXPECT_EQ(frame.leds, (std::vector<uint8_t>{3, 0})) << "the grab withdrawn";
    EXPECT_EQ(host->state("touch"), "stDisabled");

    frame.leds.clear();
    EXPECT_EQ(ask(grabber, [&] { return grabber.port.posgrab_enable(true); }), 0);
    // The first touch uses the grab up: beam 5 is at 6 * 5 + 3 = 33, and key 10 is reported as a
    // position, not as a key. Key 11 then adds nothing, and after the lift the frame is disabled
    // again.
    touch(key10);
    touch(key11);
    lift();
    EXPECT_EQ(client->heard, std::vector<std::string>{"pos 33,33"}) << "grabbed wherever it lies";
    EXPECT_EQ(frame.leds, (std::vector<uint8_t>{3, 0}));
    EXPECT_EQ(host->state("touch"), "stDisabled");
    touch(key10);
    lift();
    EXPECT_EQ(client->heard.size(), 1u);
}

TEST_F(Canirf, AnLedChangeIsAnsweredWhenSentAndOnlyWhileEnabled) {
    startFrame();
    TouchClient client;
    // The answer is 0 although nothing is sent: asking a disabled frame is not an error.
    EXPECT_EQ(ask(client, [&] { return client.port.led_change(2, 1); }), 0);
    EXPECT_TRUE(frame.leds.empty()) << "disabled";
    enableFrame();
    EXPECT_EQ(ask(client, [&] { return client.port.led_change(2, 1); }), 0);
    // Enabling had lit LED 1, so adding LED 2 sends both: 1 + 2 = 3.
    EXPECT_EQ(frame.leds, (std::vector<uint8_t>{1, 3}));

    can::VirtualBusControl control(bus);
    control.setMemberStatus(control.member("PCI1").slot, can::status::NotResponding);
    EXPECT_EQ(ask(client, [&] { return client.port.led_change(1, 0); }), -1) << "the bus did not take it";
    EXPECT_EQ(frame.leds.size(), 2u);
    EXPECT_TRUE(host->traced(".CanCtrl_cbState(): ret 0  state 2"));

    // Once the bus is good again the frame is set up anew.
    control.setMemberStatus(control.member("PCI1").slot, 0);
    frame.asked.clear();
    // Six seconds outlast the CAN driver's five-second state check. The frame then asks for its
    // counts anew and comes back disabled, so the earlier enabling is lost.
    run(6s);
    EXPECT_EQ(host->state("touch"), "stDisabled");
    ASSERT_GE(frame.asked.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(frame.asked.begin(), frame.asked.begin() + 2), (std::vector<uint8_t>{2, 3}));
}

TEST_F(Canirf, DisablesItselfTimeSecondsAfterTheLastTouch) {
    startFrame("Time = 2");
    enableFrame();
    auto client = listener();
    run(1500ms);
    touch(key10);
    lift();
    const std::size_t sent = frame.leds.size();
    // 1500 + 1800 ms after enabling is well past 2 s, so the frame is still on because key 10
    // restarted the period; the next 300 ms go past 2 s after that touch.
    run(1800ms);
    EXPECT_EQ(frame.leds.size(), sent) << "the last touch restarted the period";
    run(300ms);
    ASSERT_EQ(frame.leds.size(), sent + 1);
    EXPECT_EQ(frame.leds.back(), 0);
    EXPECT_EQ(host->state("touch"), "stDisabled");
    touch(key10);
    lift();
    EXPECT_EQ(client->heard, (std::vector<std::string>{"10 pressed", "10 released"}));
}

TEST_F(Canirf, AChangedTimeHoldsFromTheNextEnabling) {
    startFrame("Time = 2");
    enableFrame();
    ASSERT_TRUE(host->update("touch", {{"Time", int16_t{5}}}));
    // The update sets the frame up again, which ends the enabling together with its old period.
    run(100ms);
    ASSERT_EQ(host->state("touch"), "stDisabled") << "set up anew";
    enableFrame();
    const std::size_t sent = frame.leds.size();
    run(4s);
    EXPECT_EQ(frame.leds.size(), sent) << "the period of 2 s no longer holds";
    run(1200ms);
    EXPECT_EQ(host->state("touch"), "stDisabled");
}

TEST_F(Canirf, AGuardRequestEachSilentSecondAndASetUpAfterAnUnansweredOne) {
    startFrame();
    frame.asked.clear();
    // A request falls due after a second without frames; the extra 50 ms leave the third one time
    // to go out.
    run(3050ms);
    EXPECT_EQ(frame.asked, (std::vector<uint8_t>{1, 1, 1})) << "answered, so it stays operational";
    EXPECT_EQ(host->state("touch"), "stDisabled");

    // The beam frames come about 450 ms apart, less than a second, so five rounds or 2250 ms bring
    // no request.
    for (int i = 0; i < 5; ++i)
        lift(), run(400ms);
    EXPECT_EQ(frame.asked.size(), 3u) << "beam frames keep it quiet";

    frame.answers = false;
    // This request gets no answer. That is noticed a second later, when the set-up begins again
    // with the counts, 2 and 3.
    run(1000ms);
    EXPECT_EQ(frame.asked.back(), 1);
    frame.answers = true;
    frame.asked.clear();
    run(1000ms);
    EXPECT_EQ(frame.asked, (std::vector<uint8_t>{2, 3})) << "set up again";
    EXPECT_EQ(host->state("touch"), "stDisabled");
}

TEST_F(Canirf, ABeamCountThatDoesNotComeIsAskedAgainAfterTenSeconds) {
    frame.answers = false;
    startFrame();
    run(9800ms);
    // The other count, 3, is not asked as long as the first is missing. startFrame() already took
    // 100 ms, so 9900 ms have passed here, and the retry comes within the next 300 ms.
    EXPECT_EQ(frame.asked, std::vector<uint8_t>{2});
    run(300ms);
    EXPECT_EQ(frame.asked, (std::vector<uint8_t>{2, 2}));
    frame.answers = true;
    // The following retry, about 20 s after the start, falls within these 11 s and is answered.
    run(11s);
    EXPECT_EQ(host->state("touch"), "stDisabled");
}

} // namespace
