/*
 * Runs the relay between two scripted processes and one recording client, and checks by the
 * client's news and the log whose format information gets through. Process holds the list that it
 * serves; deliver replaces it and notifies. Both processes start closed, so the order of the setUp
 * calls decides which is the source.
 */
#include "zel/src/ccm/algresult/alg_result.hpp"

#include "zel/src/ccm/common/testing/peers.hpp"

#include <gmock/gmock.h>

namespace zel::alignment {
namespace {

using namespace izelformat;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Process : testing::ScriptedServer<Server> {
    explicit Process(const std::string& address) {
        serve(address, {.getFormatInfo = [this] { return info; }});
        close();
    }

    void deliver(uint32_t format) {
        info = vorn::Mrcrd(rdfFormatInfo());
        info.append().set(FormatInfo::FormatId, format).set(FormatInfo::End, 900).set(FormatInfo::Quality, 0.5);
        cbFormatInfo();
        test::settle();
    }

    vorn::Mrcrd info;
};

TEST(AlgResult, RelaysOneProcessAtATimeAndIsOpenWhileAnyIs) {
    testing::Rig rig;
    Process a("a"), b("b");
    testing::RecordingClient<Client> client;
    client.connect("formats", {.cbFormatInfo = [&](const vorn::Mrcrd& info) {
                       client.heard.push_back(std::to_string(info[0][FormatInfo::FormatId]));
                   }});
    auto& relay = rig.create<AlgResult>(
        "alr", {{"spFormatInfo", "formats"}, {"mcpAlgFormat", vorn::Mstrpair{{"A", "a"}, {"B", "b"}}}});
    EXPECT_EQ(rig.commit(relay, {{"mcpAlgFormat", vorn::Mstrpair{{"C", "c"}}}}), 0) << "later lists are ignored";
    EXPECT_THAT(client.news(), IsEmpty());

    b.setUp(true);
    a.setUp(true);
    // B came up first and is the source, so A's format 1 does not reach the client.
    a.deliver(1);
    b.deliver(2);
    EXPECT_THAT(client.news(), ElementsAre("open", "2"));
    EXPECT_TRUE(rig.log.contains("STARTUP:\tAlrSvrRep.cbFormatInfo(B) fmt=2 end=900 len=0 qual=0.5 skip=0 anchor=0"));
    EXPECT_TRUE(rig.log.contains("DEBUG:\tAlrSvrRep.AlrSvrRep() name=AlrSvr_B"));

    // A takes over unheard: the client still reads B's last list and gets neither close nor open.
    b.setUp(false);
    EXPECT_EQ(client.getFormatInfo(), b.info);
    b.setUp(true);
    b.deliver(3);
    a.deliver(4);
    b.setUp(false);
    EXPECT_THAT(client.news(), ElementsAre("4"));

    // With the last process gone the relay closes and drops its list, which stays empty on return
    // although A still holds format 4.
    a.setUp(false);
    a.setUp(true);
    EXPECT_THAT(client.news(), ElementsAre("close", "open"));
    EXPECT_THAT(client.getFormatInfo().value(), IsEmpty());
}

} // namespace
} // namespace zel::alignment
