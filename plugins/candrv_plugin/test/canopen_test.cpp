/*
 * Runs a `canopen` object for node 5 against a simulated device, from the first reset to recovery
 * after faults. Most checks compare the frames the device heard with the expected SDO and NMT
 * frames, or look at the object's state, its traces and the answers its clients got. Nothing
 * happens on the bus unless a test moves time with `run` or `runTo`, so time limits can be checked
 * to within a few poll periods. A test usually waits for `stIdle`, the state in which clients are
 * served, before it uses a port or causes a fault.
 */
#include "platform/vorn/interfaces/idigin.hpp"
#include "plugins/candrv_plugin/test/canopen_fixture.hpp"

namespace {

using test::OpenClient;
using Canopen = test::CanopenTest;

// Builds a request to node 5. The length is always 8, and bytes not given stay zero, so a test
// lists only the leading ones.
can::Frame sdo(std::initializer_list<uint8_t> bytes) {
    can::Frame frame{.id = 0x605, .length = 8};
    std::copy(bytes.begin(), bytes.end(), frame.data.begin());
    return frame;
}

// Addresses node 5 alone; the tests use 0x81 for reset and 0x01 for start.
can::Frame nmt(uint8_t command) {
    return {.id = 0x000, .length = 2, .data = {command, 5}};
}

/// `client` reads 0x2000.1 of `node`, which never answers it; `other`'s read of the device type waits behind it.
void readBehindAStalledRead(test::CanopenDevice& node, OpenClient& client, vorn::mdata& data, OpenClient& other,
                            vorn::mdata& type) {
    node.unanswered.insert({0x2000, 1});
    EXPECT_EQ(client.port.sdo_read(0x2000, 1, &data, 4), 0);
    // Lets the first read reach the object before the second is made, which fixes their order. A
    // return value of 0 only says that a request was taken; its outcome comes later in `answer`.
    test::settle();
    EXPECT_EQ(other.port.sdo_read(0x1000, 0, &type, 4), 0);
}

TEST_F(Canopen, PreparesTheNodeStepByStep) {
    startNode(R"(
        GuardTime = 100
        TimeFactor = 3
        SdoCnf = [{Index = 0x1800, SubIndex = 2, Size = 1, Data = "0xFF"},
                  {Index = 0x2000, SubIndex = 1, Size = 0, Data = "ABCDEFGHIJ"},
                  {Index = 0x2001, SubIndex = 0, Size = 6, Data = "1"}]
    )");
    ASSERT_TRUE(runTo("stIdle", 5s));
    // The name has 9 characters, so it takes two segments of 7 and 2 bytes, asked for with 0x60
    // and then 0x70 as the toggle flips; the versions fit in one answer each. Then come the guard
    // time (100 = 0x64), the factor and the configured objects, and only then the start command.
    // The 10 letters go as 7 and 3: 0x19 combines the toggle 0x10, 4 unused bytes shifted left by
    // one, and the last-segment bit.
    EXPECT_EQ(requests(), (std::vector<can::Frame>{
                              nmt(0x81),
                              sdo({0x40, 0x08, 0x10, 0x00}),
                              sdo({0x60}),
                              sdo({0x70}),
                              sdo({0x40, 0x09, 0x10, 0x00}),
                              sdo({0x40, 0x0A, 0x10, 0x00}),
                              sdo({0x2B, 0x0C, 0x10, 0x00, 0x64, 0x00}),
                              sdo({0x2F, 0x0D, 0x10, 0x00, 0x03}),
                              sdo({0x2F, 0x00, 0x18, 0x02, 0xFF}),
                              sdo({0x21, 0x00, 0x20, 0x01, 0x0A}),
                              sdo({0x00, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47}),
                              sdo({0x19, 0x48, 0x49, 0x4A}),
                              nmt(0x01),
                          }));
    EXPECT_TRUE(host->traced(".===> Device Name:     io module"));
    // The entry with size 6 is left out with a trace, and the preparation goes on to the start.
    EXPECT_TRUE(host->traced("skipped: size 6"));
    EXPECT_TRUE(host->traced("node5.SdoSegment()  Read"));
    EXPECT_TRUE(host->traced("node5.SdoSegment()  Write"));
    EXPECT_EQ(five.server().dictionary().find({0x2000, 1})->size(), 10u);
    EXPECT_EQ(five.state(), test::NmtState::Operational);
}

TEST_F(Canopen, OpensItsPortTwoSecondsAfterTheStartWhenAPdoStaysAway) {
    startNode("PdoCom = [{TxByteNr = 1, RxByteNr = 0}, {TxByteNr = 0, RxByteNr = 1}]");
    ASSERT_TRUE(runTo("stWaitStartNode", 5s));
    // Measured from the moment the wait is first seen; the bounds around 2,000 ms leave room for
    // the 10 ms steps.
    const auto waited = now;
    ASSERT_TRUE(runTo("stIdle", 5s));
    EXPECT_GE(now - waited, 1990ms);
    EXPECT_LE(now - waited, 2020ms);
}

TEST_F(Canopen, ClaimsTheIdentifiersOfItsPdos) {
    startNode(R"(PdoCom = [{TxByteNr = 1, RxByteNr = 1}, {TxByteNr = 2, RxByteNr = 0}, {TxByteNr = 3, RxByteNr = 0},
                           {TxByteNr = 4, RxByteNr = 0}, {TxByteNr = 5, RxByteNr = 0}, {TxByteNr = 6, RxByteNr = 0},
                           {TxByteNr = 0, RxByteNr = 0}])");
    run(20ms);
    test::RawClient rival("can");
    // The first four transmit PDOs take 0x185 to 0x485, and the fifth and sixth go on at 0x186 and
    // 0x286. An identifier that the object holds cannot be enabled by another client.
    for (uint16_t id : {0x185, 0x285, 0x385, 0x485, 0x186, 0x286, 0x205, 0x085, 0x585, 0x605, 0x705})
        EXPECT_EQ(rival.ask([&] { return rival.port.msg_enable({{id, 1}}); }), -1) << std::hex << id;
    // An entry with a byte count of 0 claims nothing: the seventh leaves 0x386 free, and the
    // fifth, with no receive part, leaves 0x206.
    EXPECT_EQ(rival.ask([&] { return rival.port.msg_enable({{0x386, 1}, {0x206, 2}}); }), 0);
}

TEST_F(Canopen, GuardsTheNodeAndRestartsAtTheFourthSilentPeriod) {
    startNode("GuardTime = 100\nTimeFactor = 3");
    ASSERT_TRUE(runTo("stIdle", 5s));
    const auto guards = [&] {
        return std::ranges::count_if(
            five.heard(), [](const can::Frame& f) { return f.id == 0x705 && f.type == can::FrameType::Remote; });
    };
    // Guarding may already have begun, so only the difference counts: 500 ms at a period of 100 ms
    // gives 5 requests.
    const auto before = guards();
    run(500ms);
    EXPECT_EQ(guards() - before, 5);
    EXPECT_EQ(host->state("node5"), "stIdle");
    // A silent device still records what it hears, which is how the reset can be counted. With a
    // factor of 3, three unanswered periods are tolerated and the fourth brings the reset.
    five.silent = true;
    const auto resets = std::ranges::count(five.heard(), nmt(0x81));
    run(300ms);
    EXPECT_EQ(std::ranges::count(five.heard(), nmt(0x81)), resets) << "three silent periods pass";
    run(100ms);
    EXPECT_EQ(std::ranges::count(five.heard(), nmt(0x81)), resets + 1);
    EXPECT_TRUE(host->traced("GUARDING ERROR!"));
    five.silent = false;
    EXPECT_TRUE(runTo("stIdle", 20s)) << "the reset found the node silent: it is read after 15 s";
}

TEST_F(Canopen, RestartsOnAWrongToggle) {
    startNode("GuardTime = 100\nTimeFactor = 3");
    ASSERT_TRUE(runTo("stIdle", 5s));
    // Gives guarding time to exchange correct toggles first. The device goes on answering
    // afterwards, so the error comes from the repeated toggle and not from silence.
    run(200ms);
    five.wrongToggle = true;
    run(300ms);
    EXPECT_TRUE(host->traced("GUARDING ERROR!"));
}

TEST_F(Canopen, ConfiguresTheHeartbeatsOfNodeAndManager) {
    startNode("HeartBeat = true\nTimeFactor = 3", "HeartBeat = 100\nNode = 127");
    ASSERT_TRUE(runTo("stIdle", 5s));
    const auto written = requests();
    // The node is told to send a heartbeat every 100 ms (0x64), the value set at the manager.
    EXPECT_NE(std::ranges::find(written, sdo({0x2B, 0x17, 0x10, 0x00, 0x64, 0x00})), written.end());
    // The node in turn watches the manager: the value 0x007F012C, low byte first, names node 127
    // (0x7F) and 300 ms (0x012C), which is 100 ms times the factor 3.
    EXPECT_NE(std::ranges::find(written, sdo({0x23, 0x16, 0x10, 0x01, 0x2C, 0x01, 0x7F, 0x00})), written.end());
    run(1000ms);
    EXPECT_EQ(host->state("node5"), "stIdle") << "the node's heartbeat keeps it";
    five.silent = true;
    // Longer than the 300 ms that three missed beats take.
    run(400ms);
    EXPECT_TRUE(host->traced("GUARDING ERROR!"));
}

TEST_F(Canopen, StartsTwoNodesTogether) {
    nodes.add(6, ioModule());
    // The second node's section is passed as the manager text only because that text is placed in
    // the configuration ahead of node 5's section.
    startNode("GuardTime = 100", R"(
        [canopen.node6]
        spCANopen = "node6"
        scpCanCtrl = "can"
        scpCanOpenMan = "nmt"
        Node = 6
        GuardTime = 100)");
    ASSERT_TRUE(runTo("stIdle", 5s));
    run(500ms);
    EXPECT_EQ(host->state("node5"), "stIdle");
    EXPECT_EQ(host->state("node6"), "stIdle");
    EXPECT_EQ(nodes.device(6).state(), test::NmtState::Operational);
}

TEST_F(Canopen, ServesTheSdoRequestsOfClientsOneAfterAnother) {
    startNode("");
    ASSERT_TRUE(runTo("stIdle", 5s));
    OpenClient first("node5");
    OpenClient second("node5");
    vorn::mdata a;
    vorn::mdata b;
    EXPECT_EQ(first.port.sdo_read(0x1008, 0, &a, 16), 0);
    test::settle();
    EXPECT_EQ(second.port.sdo_read(0x1000, 0, &b, 4), 0);
    // Refused at once, while the client's first read is still open; that read keeps its own answer
    // and its data.
    EXPECT_EQ(first.port.sdo_read(0x1009, 0, &a, 16), -1) << "one request per client";
    run(100ms);
    EXPECT_EQ(first.answer, 0);
    EXPECT_EQ(second.answer, 0);
    EXPECT_EQ(Str(a.begin(), a.end()), "io module");
    // Numbers arrive low byte first: 0x000F0191 as 0x91, 0x01, 0x0F, 0x00.
    EXPECT_EQ(b, (vorn::mdata{0x91, 0x01, 0x0F, 0x00}));

    // Room for one byte of a four-byte object: one byte.
    EXPECT_EQ(ask(first, [&] { return first.port.sdo_read(0x1000, 0, &a, 1); }), 0);
    EXPECT_EQ(a, vorn::mdata{0x91});
    // A segmented upload larger than the room.
    EXPECT_EQ(ask(first, [&] { return first.port.sdo_read(0x1008, 0, &a, 4); }), -1);
    // Unlike the short read above, which is cut to the room given, a segmented one fails: the
    // name's 9 bytes do not fit in 4.
    EXPECT_TRUE(host->traced("SDO SIZE ERROR!"));
    EXPECT_EQ(ask(first, [&] { return first.port.sdo_write(0x2000, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}); }), 0);
    EXPECT_EQ(five.server().dictionary().find({0x2000, 1})->size(), 9u);
    // A refusal by the node fails only this request; the object stays in `stIdle`.
    five.refused.insert({0x2001, 0});
    EXPECT_EQ(ask(first, [&] { return first.port.sdo_write(0x2001, 0, {1}); }), -1);
    EXPECT_EQ(host->state("node5"), "stIdle");
}

TEST_F(Canopen, AbortsAClientTransferThatTheNodeNeverAnswers) {
    startNode("");
    ASSERT_TRUE(runTo("stIdle", 5s));
    OpenClient client("node5");
    OpenClient other("node5");
    vorn::mdata data;
    vorn::mdata type;
    readBehindAStalledRead(five, client, data, other, type);
    // Together with the next 20 ms this places the limit at about 500 ms: no answer after 490 ms,
    // failure by 510 ms.
    run(490ms);
    EXPECT_EQ(client.answer, std::nullopt);
    run(20ms);
    EXPECT_EQ(client.answer, -1);
    // The abort names the object, 0x2000.1, and carries the code 0x08000000 low byte first.
    const auto abort = std::ranges::find(five.heard(), sdo({0x80, 0x00, 0x20, 0x01, 0x00, 0x00, 0x00, 0x08}));
    ASSERT_NE(abort, five.heard().end());
    EXPECT_EQ(*std::next(abort), sdo({0x40, 0x00, 0x10, 0x00})) << "then the next client's read";
    run(50ms);
    EXPECT_EQ(other.answer, 0);
    EXPECT_EQ(type.size(), 4u);
    // A transfer that runs out of time ends alone: the port stays open and the node is not
    // prepared again. A client's own abort, tested further down, does restart it.
    EXPECT_EQ(host->state("node5"), "stIdle");
    EXPECT_EQ(client.closes, 0);
}

TEST_F(Canopen, DeliversPdosAndEmergenciesToItsClients) {
    startNode("PdoCom = [{TxByteNr = 2, RxByteNr = 2}, {TxByteNr = 0, RxByteNr = 0}]\nStartNodeTmr = false");
    ASSERT_TRUE(runTo("stWaitStartNode", 5s));
    // The object waits for the one transmit PDO it expects, and this first value lets it go on.
    // The device counts slots from 0, the clients count PDOs from 1.
    nodes.send(five.pdo(0, {0x12, 0x34}));
    ASSERT_TRUE(runTo("stIdle", 100ms));
    OpenClient client("node5");
    EXPECT_EQ(ask(client, [&] { return client.port.rcv_enable(&client.record); }), 0);
    ASSERT_EQ(client.emergencies.size(), 1u);
    EXPECT_EQ(client.emergencies[0], (icanopen::Received{0, {}})) << "an all-zero emergency first";
    // Only two PDOs are configured, so number 3 is refused.
    EXPECT_EQ(ask(client, [&] { return client.port.pdo_attach({}, {3}); }), -1);
    EXPECT_EQ(ask(client, [&] { return client.port.pdo_attach({}, {1}); }), 0);
    // The value was sent before this client existed; the object kept it and hands it over on
    // attaching.
    EXPECT_EQ(client.pdos, (std::vector<icanopen::Received>{{1, {0x12, 0x34}}})) << "the last value at once";
    nodes.send(five.pdo(0, {0x56, 0x78}));
    run(10ms);
    EXPECT_EQ(client.pdos.back(), (icanopen::Received{1, {0x56, 0x78}}));
    nodes.send(five.emergency(0x2310, 0x02, {9}));
    run(10ms);
    EXPECT_EQ(client.emergencies.back(), (icanopen::Received{0, {0x10, 0x23, 0x02, 9}}));

    EXPECT_EQ(ask(client, [&] { return client.port.pdo_write(1, {0xAA, 0xBB}); }), 0);
    EXPECT_EQ(ask(client, [&] { return client.port.pdo_mwrite(1, {0x0F}, {0x05}); }), 0);
    run(10ms);
    // The masked write works on the last value written: (0xAA & ~0x0F) | 0x05 = 0xA5, and the
    // second byte keeps 0xBB.
    EXPECT_EQ(five.received(0), (test::Bytes{0xA5, 0xBB}));
    EXPECT_EQ(ask(client, [&] { return client.port.pdo_write(2, {}); }), -1) << "no receive PDO";
    EXPECT_EQ(client.port.getNodeId(), 5);

    // A communication emergency restarts the preparation, which closes the port.
    nodes.send(five.emergency(0x8130));
    run(10ms);
    EXPECT_EQ(client.closes, 1);
}

TEST_F(Canopen, AnswersAPdoWriteThatTheBusRefusedWithFailure) {
    startNode("PdoCom = [{TxByteNr = 0, RxByteNr = 1}]");
    ASSERT_TRUE(runTo("stIdle", 5s));
    OpenClient client("node5");
    can::VirtualBusControl control(bus);
    // Set only after the node is idle, so the preparation succeeds and the write alone meets the
    // fault.
    control.setMemberStatus(control.member("PCI1").slot, can::status::NotResponding);
    EXPECT_EQ(ask(client, [&] { return client.port.pdo_write(1, {1}); }), -1);
}

} // namespace

namespace {

TEST_F(Canopen, ARestartForgetsTheClientTransferThatWasUnderWay) {
    startNode("");
    ASSERT_TRUE(runTo("stIdle", 5s));
    test::OpenClient client("node5");
    vorn::mdata name;
    EXPECT_EQ(client.port.sdo_read(0x1008, 0, &name, 16), 0);
    run(10ms); // the node announced a segmented upload
    nodes.send(five.emergency(0x8130));
    run(10ms);
    EXPECT_EQ(client.closes, 1);
    EXPECT_EQ(client.answer, std::nullopt) << "the request ended with the port's close";
    // Marks where the log stands, so that only later frames are examined. The index holds as long
    // as the device drops no old frames, which it does beyond 10,000.
    const std::size_t restart = five.heard().size();
    ASSERT_TRUE(runTo("stIdle", 5s));
    // The preparation begins anew: no segment of the dead transfer goes to the reset node.
    const std::vector<can::Frame> after(five.heard().begin() + static_cast<std::ptrdiff_t>(restart),
                                        five.heard().end());
    // A leftover segment request would come first here, as 0x60; a fresh preparation begins with
    // the read of the name.
    const auto firstSdo = std::ranges::find_if(after, [](const can::Frame& f) { return f.id == 0x605; });
    ASSERT_NE(firstSdo, after.end());
    EXPECT_EQ(*firstSdo, sdo({0x40, 0x08, 0x10, 0x00}));
}

TEST_F(Canopen, ABusFaultEndsWithTheNodePreparedAgainAndItsPointsBack) {
    startNode("PdoCom = [{TxByteNr = 1, RxByteNr = 0}]\nGuardTime = 100", R"(
        [candigin.in]
        StatePort = "in"
        CANopen = "node5"
        Bit = 0)");
    // Sent before the wait, so that the one expected transmit PDO is there and the input has a
    // value.
    nodes.send(five.pdo(0, {0x00}));
    ASSERT_TRUE(runTo("stIdle", 5s));
    run(20ms);
    test::RawClient raw("can");
    int32_t state = -1;
    raw.port.setHandlers({.cbState = [&](int32_t s) { state = s; }});
    idigin::Client in;
    std::vector<bool> inputs;
    in.setHandlers({.cbState = [&](bool value) { inputs.push_back(value); }});
    in.attach("in");
    test::settle();

    can::VirtualBusControl control(bus);
    // The fault is seen at three levels: the raw client gets state 3, the node object traces the
    // same state, and the input that depends on the node closes its port.
    control.setMemberStatus(control.member("PCI1").slot, can::status::BusOff);
    run(10ms);
    EXPECT_EQ(state, 3);
    EXPECT_TRUE(host->traced("node5.scpCanCtrl_cbState(): ret 0   state 3"));
    EXPECT_FALSE(in.isopen());
    control.setMemberStatus(control.member("PCI1").slot, 0);
    run(5000ms);
    EXPECT_TRUE(host->traced("DRIVER OK"));
    ASSERT_TRUE(runTo("stIdle", 5s));
    // The node being idle is not enough: the input's port has to open again too, before new values
    // are sent for it.
    ASSERT_TRUE(test::runUntil([&] { return in.isopen(); }, 1s));
    nodes.send(five.pdo(0, {0x01}));
    run(20ms);
    // Sending 1 and then 0 makes the bit change at least once, whatever value the input held
    // before.
    nodes.send(five.pdo(0, {0x00}));
    run(20ms);
    EXPECT_FALSE(inputs.empty()) << "the input reports again";
}

} // namespace

namespace {

TEST_F(Canopen, AClientThatAbortsItsTransferHasItAbortedOnTheBusAndTheNodePreparedAgain) {
    startNode("");
    ASSERT_TRUE(runTo("stIdle", 5s));
    test::OpenClient client("node5");
    test::OpenClient other("node5");
    vorn::mdata data;
    vorn::mdata type;
    readBehindAStalledRead(five, client, data, other, type);
    // Well below the limit of about 500 ms, so the abort frame checked below comes from the
    // client's abort and not from a timeout.
    run(50ms);
    client.port.abort();
    run(50ms);
    const auto heard = requests();
    const auto abortFrame = std::ranges::find(heard, sdo({0x80, 0x00, 0x20, 0x01, 0x00, 0x00, 0x00, 0x08}));
    ASSERT_NE(abortFrame, heard.end());
    // The search starts at the abort, so the reset from the first preparation, earlier in the
    // list, does not count.
    EXPECT_NE(std::find(abortFrame, heard.end(), can::Frame{0x000, can::FrameType::Data, 2, {0x81, 5}}), heard.end())
        << "the reset follows the abort";
    EXPECT_EQ(client.answer, std::nullopt) << "an aborted request has no answer";
    // Passes with no answer as well as with a failure; only success is ruled out.
    EXPECT_NE(other.answer, 0) << "the waiting read ends with the port";
    EXPECT_GE(other.closes, 1);
    EXPECT_TRUE(runTo("stIdle", 5s)) << "the node reaches operation again";
}

} // namespace
