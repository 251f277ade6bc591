/*
 * Checks the sensitivity manager in two layers: first its mask store alone, through the labels it
 * derives, then the whole component between scripted clients, a multi-result and two processes.
 * The scripted servers turn each update into a short string and either answer it or hold the
 * answer until the test releases it. A test can thus stop a distribution at a chosen step and
 * cause an abort, a loss or a restart there. Since send() settles the traffic before it returns,
 * the checks after it see a distribution that has gone as far as the held answers let it.
 */
#include "zel/src/ccm/sensman/sens_man.hpp"

#include "zel/src/ccm/common/testing/peers.hpp"

#include <gmock/gmock.h>

namespace zel::ccm::sensman {
namespace {

using namespace izelsenspara;
using testing::answer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::cltpctxt;
using vorn::Mrcrd;

struct MaskRow {
    const char* id;
    int16_t zOrder;
    const char* sensId;
};

Mrcrd masks(std::initializer_list<MaskRow> rows) {
    Mrcrd contour(rdfRect());
    contour.append().set(Rect::Rect, {1, 2, 3, 4});
    Mrcrd list(rdfMask());
    for (const auto& [id, zOrder, sensId] : rows)
        list.append().set(Mask::Id, id).set(Mask::Contour, contour).set(Mask::ZOrder, zOrder).set(Mask::SensId, sensId);
    return list;
}

/// Each with a Flaw threshold, except those whose Id begins with "hard".
Mrcrd sets(std::initializer_list<std::string> ids) {
    // The empty Flaw record of a "hard" set is what makes its masks hard in the store: they get
    // the tolerance label 255 and are left out of the membership masks.
    Mrcrd flaw(rdfFlaw());
    flaw.append().set(Flaw::Size, 10);
    Mrcrd list(rdfSens());
    for (const std::string& id : ids)
        list.append().set(Sens::Id, id).set(Sens::Flaw, id.starts_with("hard") ? Mrcrd{} : flaw);
    return list;
}

/// "[a=255 b=0]"
std::string labels(const Mrcrd& list) {
    // Serves masks and sets alike, because the rows of a set list are read through the same Id and
    // Label fields. A set that has not been labelled prints as 0, as in "[s=0 hard=0]".
    vorn::Mstr rows;
    for (const auto row : list)
        rows.push_back(fmt::format("{}={}", row[Mask::Id], row[iipmmask::Mask::Label]));
    return fmt::format("[{}]", fmt::join(rows, " "));
}

// A label is the low byte of the ZOrder, so -1 becomes 255. Masks b and d share label 2, and the
// first listing gives it to t alone, while the set without masks is missing. Once t is sent again
// without masks, t stands at 0 and label 2 goes to s in an added row, which must carry the
// thresholds of s.
TEST(MaskStore, EveryMembershipLabelFindsASetAndTheFirstRowKeepsDeciding) {
    MaskStore store("store");
    store.update(masks({{"a", 1, "s"}, {"b", 2, "s"}, {"c", -1, "s"}, {"d", 2, "t"}}), sets({"t", "s", "unused"}));
    EXPECT_EQ(labels(store.labelledSets()), "[s=255 t=2 s=1]");
    store.update({}, sets({"t"}));
    EXPECT_EQ(labels(store.labelledSets()), "[s=255 t=0 s=1 s=2]");
    EXPECT_EQ(store.labelledSets()[3][Sens::Flaw], sets({"s"})[0][Sens::Flaw]);
}

TEST(MaskStore, HardnessReachesOnlyTheMasksOfTheSameUpdate) {
    MaskStore store("store");
    store.update(masks({{"a", 5, "s"}, {"b", 6, "s"}}), sets({"s"}));
    // A set without thresholds is built under a "hard" Id and then renamed to s, so that it
    // replaces the stored s. Only a comes with it and turns to 255; b keeps its membership label
    // 6, although s no longer has a threshold to list for it.
    Mrcrd hardened = sets({"hard"});
    hardened[0].set(Sens::Id, "s");
    store.update(masks({{"a", 5, "s"}}), hardened);
    EXPECT_EQ(labels(store.toleranceMasks()), "[a=255 b=0]");
    EXPECT_EQ(labels(store.membershipMasks()), "[b=6]");
    EXPECT_EQ(labels(store.labelledSets()), "[]");

    // One Sporadic row is enough to end the hardness: a returns to tolerance 0 and both labels, 5
    // and 6, find s again.
    Mrcrd sporadic(rdfSporadic(), 1);
    hardened[0].set(Sens::Sporadic, sporadic);
    store.update(masks({{"a", 5, "s"}}), hardened);
    EXPECT_EQ(labels(store.toleranceMasks()), "[a=0 b=0]");
    EXPECT_EQ(labels(store.labelledSets()), "[s=5 s=6]");
}

struct Process : testing::ScriptedServer<iipmmask::Server> {
    explicit Process(const std::string& address) {
        serve(address,
              {.update = [this](const cltpctxt& client, int32_t version, const Mrcrd& tol, const Mrcrd& mship) {
                  receive(client, fmt::format("{} {} {}", version, labels(tol), labels(mship)));
              }});
    }
};

struct MultiResult : testing::ScriptedServer<iccmsens::Server> {
    MultiResult() {
        serve("sens", {.update = [this](const cltpctxt& client, int32_t version, const Mrcrd& sets) {
                  receive(client, fmt::format("{} {}", version, labels(sets)));
              }});
    }
};

// The servers are members declared before the component, so they exist when it is created. What
// they hear while it starts is cleared, which lets each test compare complete lists.
struct SensManTest : ::testing::Test {
    SensManTest() {
        client.connect("para");
        test::settle();
        client.heard.clear();
        result.heard.clear();
    }

    void send(int32_t version) {
        // The values cover both kinds of mask: b has ZOrder 300 and so label 300 - 256 = 44, while
        // a belongs to a hard set and gets tolerance 255. The rows are sent as b, a but come out
        // ordered by Id.
        client.update(version, masks({{"b", 300, "s"}, {"a", 1, "hard"}}), sets({"s", "hard"}));
        test::settle();
    }

    testing::Rig rig;
    Process a{"a"}, b{"b"};
    MultiResult result;
    testing::RecordingClient<Client> client;
    // A name given twice stands for one process.
    SensMan& sensman =
        rig.create<SensMan>("sensman", {{"spZelSensPara", "para"},
                                        {"scpCcmSens", "sens"},
                                        {"mcpIpmMask", vorn::Mstrpair{{"A", "a"}, {"B", "b"}, {"A", "x"}}},
                                        {"FormatWidth", 500.0},
                                        {"FormatLength", 600.0}});
};

TEST_F(SensManTest, DistributesTheSetsThenTheMasksAndThenAnswers) {
    testing::RecordingClient<Client> other;
    other.connect("para", {.cbMasklist = [&](const vorn::Mstr& ids) { other.heard.push_back(frmw::logText(ids)); },
                           .cbSensVersion = [&](int32_t version) { other.heard.push_back(std::to_string(version)); },
                           .cbUpdate = [&](const Update& update) { other.heard.push_back(labels(update.Sens)); }});
    other.news();
    result.holds = b.holds = true;
    send(7);
    // This request arrives while the first distribution still waits for the multi-result, so it
    // has to wait its turn. The other client has already been told of the new masks, sets and
    // version, before any process has them.
    other.remove(7, {"b"});
    EXPECT_THAT(other.news(), ElementsAre("a,b", "[s=0 hard=0]", "7"));
    EXPECT_THAT(result.heard.take(), ElementsAre("7 [s=44]"));
    EXPECT_THAT(a.heard, IsEmpty());

    result.release();
    EXPECT_THAT(a.heard.take(), ElementsAre("7 [a=255 b=0] [b=44]"));
    EXPECT_THAT(b.heard, ElementsAre("7 [a=255 b=0] [b=44]"));
    EXPECT_THAT(client.news(), IsEmpty());

    // The holds end before b answers, because that answer also starts the waiting removal, which
    // must run through unhindered. The removal keeps version 7, so the other client hears the new
    // mask list but no version.
    result.holds = b.holds = false;
    b.release(-2);
    EXPECT_THAT(client.news(), ElementsAre("answer -2"));
    EXPECT_THAT(other.news(), ElementsAre("a", "answer 0"));
    EXPECT_THAT(result.heard, ElementsAre("7 []"));
    EXPECT_THAT(a.heard, ElementsAre("7 [a=255] []"));
}

TEST_F(SensManTest, AnswersTheLastNegativeCode) {
    // The columns are the answers of the multi-result, a and b, then the expected result. A failed
    // multi-result does not keep the masks from the processes: -3, -1, -5 gives -5. A later 0 does
    // not cover an earlier -3, and a positive 4 counts as success.
    const int cases[][4] = {{-3, 0, 0, -3}, {-3, -1, -5, -5}, {0, 4, 0, 0}};
    for (const auto& [ofResult, ofA, ofB, expected] : cases) {
        result.status = ofResult;
        a.status = ofA;
        b.status = ofB;
        send(1);
        EXPECT_EQ(client.retval(), expected);
    }
}

TEST_F(SensManTest, AMaskWithoutItsSetInTheSameRequestChangesNothing) {
    send(7);
    // Mask d names s, which is stored but not part of this request. The whole request is refused,
    // so the valid mask c is not stored either and no process is called a second time.
    EXPECT_EQ(answer(client, client.update(8, masks({{"c", 1, "t"}, {"d", 2, "s"}}), sets({"t"}))), -1);
    EXPECT_EQ(client.getSensVersion(), 7);
    EXPECT_THAT(client.getMasklist().value(), ElementsAre("a", "b"));
    EXPECT_EQ(a.heard.size(), 1u);
}

TEST_F(SensManTest, AQueryGivesTheMasksAsTheyCameWithTheirSets) {
    send(7);
    // Unknown Ids are skipped and a repeated Id gives a repeated row, but each set comes once. The
    // masks keep their ZOrder of 300 instead of the label 44.
    EXPECT_EQ(answer(client, client.query({"b", "unknown", "a", "b"})), 0);
    EXPECT_EQ(client.query_readres().masks, masks({{"b", 300, "s"}, {"a", 1, "hard"}, {"b", 300, "s"}}));
    EXPECT_EQ(client.query_readres().sets, sets({"hard", "s"}));
    // The format of 500 by 600 is centred on the origin, hence -250 to 250 and -300 to 300.
    EXPECT_EQ(client.getFormatRect(), (vorn::Drect{-250, -300, 250, 300}));
}

TEST_F(SensManTest, AMultiResultGetsTheSetsWheneverItOpens) {
    result.setUp(false);
    send(7);
    EXPECT_THAT(client.news(), ElementsAre("answer 0"));
    result.setUp(true);
    EXPECT_THAT(result.heard.take(), ElementsAre("7 [s=44]"));
    EXPECT_EQ(a.heard.size(), 1u);

    // It goes while it owes an answer, and returns while a process does.
    result.holds = b.holds = true;
    send(8);
    result.setUp(false);
    result.heard.clear();
    // Closing ended the wait for the multi-result without failing the update. After its return it
    // gets the sets of version 8 again, once, and the client's answer does not depend on its reply
    // to them, which is still held.
    result.setUp(true);
    b.release();
    EXPECT_THAT(client.news(), ElementsAre("answer 0"));
    EXPECT_THAT(result.heard, ElementsAre("8 [s=44]"));

    result.setUp(false);
    EXPECT_EQ(answer(client, client.query({})), 0);
}

TEST_F(SensManTest, TheStoreGoesWithTheClientThatChangedItLast) {
    Client other;
    other.attach("para");
    send(7);
    // The other client did not make the last change, so neither its abort nor its detach may touch
    // the store.
    other.abort();
    other.detach();
    other.attach();
    test::settle();
    EXPECT_EQ(other.getSensVersion(), 7);

    client.detach();
    test::settle();
    EXPECT_EQ(other.getSensVersion(), -1);
    EXPECT_THAT(other.getMasklist().value(), IsEmpty());
}

TEST_F(SensManTest, AnAbortWhileTheMultiResultIsAwaitedEndsTheDistribution) {
    result.holds = true;
    send(7);
    client.abort();
    EXPECT_EQ(answer(client, client.query({})), 0);
    // The masks of version 7 never reach the process; it only hears the emptied store under
    // version -1.
    EXPECT_THAT(a.heard, ElementsAre("-1 [] []"));
}

TEST_F(SensManTest, ALostProcessFailsTheDistributionAndEmptiesTheStore) {
    a.holds = b.holds = true;
    send(7);
    // Keeps the call context of version 7, so that its answer can be given during the next
    // distribution.
    const cltpctxt stale = a.caller;
    b.setUp(false);
    b.setUp(true);
    EXPECT_THAT(client.news(), ElementsAre("answer -1", "close", "open"));
    EXPECT_EQ(client.getSensVersion(), -1);
    EXPECT_THAT(client.getMasklist().value(), IsEmpty());

    send(8);
    // The late answer to version 7 must not count for version 8: after b has answered too, the
    // client still waits until a answers the current call.
    stale.respond(0);
    b.release();
    EXPECT_THAT(client.news(), IsEmpty());
    a.release();
    EXPECT_THAT(client.news(), ElementsAre("answer 0"));
}

TEST_F(SensManTest, MasksThatCannotBeSentFailTheUpdate) {
    client.update(7, masks({{"b", 300, "s"}}), sets({"s"}));
    sensman.detachPorts(); // closed at once, but the component hears of that only after the request
    EXPECT_THAT(client.news(), ElementsAre("answer -1", "close"));
    EXPECT_TRUE(rig.log.contains("ERROR:\tSensManSvrRep::cbRespond(B) ret=-1"));
    sensman.attachPorts();
    EXPECT_THAT(client.news(), ElementsAre("open"));
    send(8);
    EXPECT_THAT(client.news(), ElementsAre("answer 0"));
    EXPECT_THAT(a.heard, ElementsAre("8 [a=255 b=0] [b=44]"));
}

TEST_F(SensManTest, OnlyANewFormatRestartsIt) {
    // The log line names the refused value before it lists them all.
    const std::pair<frmw::ZelAttributes, const char*> refused[] = {
        {{{"FormatWidth", 0.0}}, "FormatWidth=0 spZelSensPara=para mcpIpmMask=A:a,B:b,A:x scpCcmSens=sens"},
        {{{"FormatLength", -1.0}}, "FormatLength=-1 spZelSensPara=para"},
        {{{"scpCcmSens", ""}}, "scpCcmSens= spZelSensPara=para"},
        {{{"mcpIpmMask", vorn::Mstrpair{}}}, "mcpIpmMask= spZelSensPara=para mcpIpmMask= scpCcmSens=sens"}};
    for (const auto& [change, logged] : refused) {
        EXPECT_EQ(rig.commit(sensman, change), -1) << change;
        EXPECT_TRUE(rig.log.contains(std::string("ERROR:\tsensman.checkAttributes() ") + logged)) << logged;
    }
    EXPECT_EQ(rig.commit(sensman, {{"FormatWidth", 500.0}}), 0);
    // Committing the value already in force leaves the ports open, so the client hears nothing.
    EXPECT_THAT(client.news(), IsEmpty());

    result.holds = true;
    send(7);
    rig.commit(sensman, {{"FormatLength", 700.0}});
    EXPECT_THAT(client.news(), ElementsAre("close", "open"));
    EXPECT_EQ(client.getSensVersion(), -1);
    result.holds = false;
    send(8);
    EXPECT_THAT(client.news(), ElementsAre("answer 0"));
    // A restart empties the store without sending the multi-result an empty list, so it hears only
    // the two updates.
    EXPECT_THAT(result.heard, ElementsAre("7 [s=44]", "8 [s=44]"));
}

} // namespace
} // namespace zel::ccm::sensman
