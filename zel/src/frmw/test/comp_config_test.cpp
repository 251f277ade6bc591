/*
 * Drives a configuration server through a client port: begin opens a transaction, update collects
 * values, prepare checks them and commit hands them to the components. After prepare, recur allows
 * further updates, and cancel gives the transaction up. The state is 0 when none is open, 1 after
 * begin and 2 after prepare, even one that failed. Two components, a and b, note their calls in
 * one shared string, which shows who was changed and in which order.
 */
#include "zel/src/frmw/comp_config.hpp"

#include "zel/src/frmw/testing/config_client.hpp"
#include "zel/src/frmw/testing/rig.hpp"

#include <gmock/gmock.h>

namespace zel::frmw {
namespace {

using testing::answer;
using testing::ConfigClient;
using ::testing::ElementsAre;

// Refers to the order string, which must outlive it. The attributes ThrowInCheck and ThrowInApply,
// set as bool, make it throw at prepare or at commit; only a throws at commit, and it notes its
// name first.
struct Target : ZelComp {
    Target(const std::string& name, std::string& order) : ZelComp(name), applied(order) {}

    bool checkAttributes(const ZelAttributes& proposed) const override {
        if (proposed.is<bool>("ThrowInCheck"))
            throw std::runtime_error("check");
        return ZelComp::checkAttributes(proposed);
    }
    void cbAttributes(const ZelAttributes&) override {
        applied += name();
        if (name() == "a" && attributes().is<bool>("ThrowInApply"))
            throw std::runtime_error("apply");
    }

    std::string& applied;
    Attr<int32_t> size{this, "Size", 1, positive};
    Attr<uint16_t> range{this, "Range"};
};

// Members are destroyed in reverse: the client goes first, then the rig with the server, then the
// registry that the server was given, and last the string that the components write to.
struct ConfigServer : ::testing::Test {
    ConfigServer() {
        registry.add("T", [this](const std::string& name) { return std::make_shared<Target>(name, applied); });
        a = static_cast<Target*>(registry.objct_create("T", "a").get());
        b = static_cast<Target*>(registry.objct_create("T", "b").get());
        rig.start(rig.construct<zelcompconfig::ZelCompConfig>("cfg", registry), {{"spConfig", "cfg"}});
        client.emplace("cfg");
    }
    int ask(int (iconfig::Client::*request)()) { return answer(*client, std::invoke(request, *client)); }

    using C = iconfig::Client;
    std::string applied;
    ComponentRegistry registry;
    testing::Rig rig;
    Target* a;
    Target* b;
    std::optional<ConfigClient> client;
};

TEST_F(ConfigServer, AppliesAtCommitInTheOrderOfFirstMentionAndAnswersBeforeItsState) {
    ask(&C::begin);
    // b comes first, and its second row adds no second call, hence "ba" below.
    client->set({{"T", "b", "Size"}, {"T", "a", "Size"}, {"T", "b", "Other"}}, int32_t{5});
    ask(&C::prepare);
    EXPECT_EQ(*a->size, 1);
    ask(&C::commit);
    // begin, prepare and commit each give an answer and then a state; the update gives only an
    // answer.
    EXPECT_THAT(client->heard,
                ElementsAre("answer 0", "state 1", "answer 0", "answer 0", "state 2", "answer 0", "state 0"));
    EXPECT_EQ(*a->size, 5);
    EXPECT_EQ(applied, "ba");
}

TEST_F(ConfigServer, ARejectedValueCanBeCorrectedAfterRecur) {
    for (const auto request : {&C::prepare, &C::commit, &C::recur, &C::cancel})
        EXPECT_EQ(ask(request), -1);
    ask(&C::begin);
    client->set({{"T", "a", "Size"}, {"T", "b", "Other"}}, int32_t{-5});
    // Commit before prepare is refused. Prepare then fails because -5 is not positive, and commit
    // stays refused until recur, the corrected value and a new prepare.
    EXPECT_EQ(ask(&C::commit), -1);
    EXPECT_EQ(ask(&C::prepare), -1);
    EXPECT_EQ(client->getState(), 2);
    EXPECT_EQ(ask(&C::commit), -1);
    EXPECT_EQ(ask(&C::recur), 0);
    client->set({{"T", "a", "Size"}}, int32_t{7});
    EXPECT_EQ(ask(&C::prepare), 0);
    EXPECT_EQ(ask(&C::commit), 0);
    EXPECT_EQ(*a->size, 7);
    EXPECT_EQ(b->attributes().read<int32_t>("Other"), -5);
}

TEST_F(ConfigServer, OnlyTheOwnerDrivesOrEndsATransaction) {
    ConfigClient other("cfg");
    for (const auto step : {&C::begin, &C::prepare}) {
        ASSERT_EQ(ask(step), 0);
        client->set({{"T", "a", "Size"}}, int32_t{5});
        other.abort();
        for (const auto request : {&C::begin, &C::prepare, &C::commit, &C::recur, &C::cancel})
            EXPECT_EQ(answer(other, std::invoke(request, other)), -1);
        EXPECT_EQ(other.set({{"T", "a", "Size"}}, int32_t{9}), -1);
    }
    EXPECT_EQ(answer(*client, client->query({})), -1);
    // Destroying the owner's port ends its transaction, so the other client can start one. That
    // one names no target, so no component is called.
    client.reset();
    test::settle();
    EXPECT_EQ(other.heard.back(), "state 0");
    EXPECT_EQ(other.transact({}, true), 0);
    EXPECT_EQ(applied, "");
}

TEST_F(ConfigServer, CarriesSixteenTypes) {
    using namespace vorn;
    const auto same = [](auto value) { return std::pair<Value, ZelAttributes::Value>(value, value); };
    const std::pair<Value, ZelAttributes::Value> cases[] = {
        same(int8_t{-5}),
        same(int16_t{-6}),
        same(int32_t{-7}),
        same(uint32_t{8}),
        same(1.5),
        same(true),
        same(Str("x")),
        same(Strpair{"k", "v"}),
        {rgb24{1, 2, 3}, rgb(3, 2, 1)}, // stored blue, green, red
        same(Lpnt{1, 2}),
        same(Dpnt{1, 2}),
        same(Mstr{"x"}),
        same(Mstrpair{{"k", "v"}}),
        same(Mrcrd(Rcrddscr("A:int8"), 2)),
        {Lrect{10, 20, 5, 8}, Lrect{5, 8, 10, 20}},
        {Drect{1, 4, 2, 3}, Drect{1, 3, 2, 4}},
    };
    // X is not declared by Target, so it can take another kind with each case. Rectangles come
    // back with their corners ordered: 10, 20, 5, 8 is stored as 5, 8, 10, 20.
    for (const auto& [sent, stored] : cases) {
        EXPECT_EQ(client->transact({{"T", "a", "X"}}, sent), 0);
        EXPECT_FALSE(a->attributes().differs({{"X", stored}}, {"X"})) << a->attributes();
    }
    // Numbers, texts and the colour; not points, rectangles, lists or records.
    EXPECT_EQ(rig.log.count("DEBUG1:\tZelCompConfigMachine::stUpdate ... "), 9);
    EXPECT_TRUE(rig.log.contains("DEBUG1:\tZelCompConfigMachine::stUpdate ... k:v"));
    // A colour shows its bytes as characters, red first.
    EXPECT_EQ(client->transact({{"T", "a", "X"}}, rgb('a', 'b', 'c')), 0);
    EXPECT_TRUE(rig.log.contains("DEBUG1:\tZelCompConfigMachine::stUpdate ... a:b:c"));
}

TEST_F(ConfigServer, AFailedUpdateKeepsOnlyTheRowsBeforeTheFault) {
    using vorn::Mrcrd, vorn::Rcrddscr;
    ask(&C::begin);
    // An update needs a supported type, a row and a column called Value; this one and the three
    // records below each fail at least one of these.
    EXPECT_EQ(client->set({{"T", "b", "Range"}}, uint16_t{1}), -1);
    for (const Mrcrd& value : {Mrcrd(), Mrcrd(Rcrddscr("Value:int32")), Mrcrd(Rcrddscr("Other:int32"), 1)})
        EXPECT_EQ(client->setRecord({{"T", "b", "Other"}}, value), -1);
    ::testing::internal::CaptureStdout();
    // a is taken, the unknown name stops the update, and b is not reached, so the later commit
    // changes a alone.
    EXPECT_EQ(client->set({{"T", "a", "Size"}, {"T", "nobody", "Size"}, {"T", "b", "Size"}}, int32_t{5}), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "No such object nobody of class T\n");
    ask(&C::prepare);
    ask(&C::commit);
    EXPECT_EQ(applied, "a");
}

TEST_F(ConfigServer, SurvivesWrongKindsThrowingComponentsAndAMissingLogFile) {
    tools::zelLogMan.setEnableFileName("/nonexistent/app_logEnable.txt");
    // An attribute that no update can carry, such as a uint16_t, is refused at prepare.
    ask(&C::begin);
    EXPECT_EQ(client->set({{"T", "a", "Range"}}, int16_t{1}), 0);
    EXPECT_EQ(ask(&C::prepare), -1);
    EXPECT_EQ(client->getState(), 2);
    EXPECT_EQ(ask(&C::cancel), 0);
    EXPECT_EQ(client->transact({{"T", "a", "ThrowInCheck"}}, true), -1);
    // a throws after noting itself, b is still called, and the commit answers -1. The next
    // transaction works as usual.
    EXPECT_EQ(client->transact({{"T", "a", "ThrowInApply"}, {"T", "b", "ThrowInApply"}}, true), -1);
    EXPECT_EQ(applied, "ab");
    EXPECT_EQ(client->transact({{"T", "b", "Size"}}, int32_t{2}), 0);
    EXPECT_TRUE(rig.log.contains("EnablerFile::read() fopen failed"));
}

} // namespace
} // namespace zel::frmw
