/*
 * Drives the operation list with plain structs as channels, whose request result is set by hand,
 * and records each answer that reaches the owner's handler. `askAll` sends the requests; the tests
 * then give answers by calling `answered` directly, while a refusal arrives only when `settle`
 * lets the main loop run.
 */
#include "platform/vorn/loop/loop.hpp"
#include "plugins/common/fanout/oplist.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Channel {
    std::string name;
    int sendResult = 0; ///< what its request call returns
    int sent = 0;
};

struct Answer {
    std::string channel;
    int status;
    bool operator==(const Answer&) const = default;
};

struct Fanout : ::testing::Test {
    // The middle channel refuses with -1, so `askAll` leaves one delivery pending in the loop.
    std::vector<Channel> channels{{"left"}, {"middle", -1}, {"right"}};
    std::vector<Answer> answers;
    OpList<Channel> oplist{[this](Channel& c, int16_t status) { answers.push_back({c.name, status}); }};

    void askAll() {
        oplist.clear();
        for (Channel& c : channels)
            oplist.ask(c, [](Channel& channel) {
                ++channel.sent;
                return channel.sendResult;
            });
    }

    void settle() {
        vorn::loop().runUntil([] { return false; }, 20ms);
    }
};

TEST_F(Fanout, CountsTheAnswersDownOneByOneAndTurnsARefusalIntoALateNegativeAnswer) {
    askAll();
    EXPECT_EQ(oplist.size(), 3u);
    EXPECT_TRUE(answers.empty()) << "a refusal is not answered inside the asking call";
    EXPECT_EQ(channels[1].sent, 1);

    oplist.answered(channels[2], 0);
    EXPECT_EQ(oplist.answering(), &channels[2]);
    oplist.leave();
    settle();
    // `right` was answered directly before the loop ran, hence ahead of the refusal of `middle`.
    ASSERT_EQ(answers, (std::vector<Answer>{{"right", 0}, {"middle", -1}}));
    EXPECT_TRUE(oplist.failed());
    // `middle` answered last, so this takes it off and leaves `left`, the first asked.
    oplist.leave();
    EXPECT_EQ(oplist.first(), &channels[0]);

    oplist.answered(channels[0], -3);
    EXPECT_EQ(oplist.status(), -3);
    oplist.leave();
    EXPECT_TRUE(oplist.empty());
    EXPECT_EQ(oplist.first(), nullptr);
}

TEST_F(Fanout, DropsAnswersThatAreNoLongerAwaited) {
    askAll();
    oplist.clear();
    settle();
    EXPECT_TRUE(answers.empty()) << "a refusal pending at the clear is dropped";
    // `clear` unlisted the channel, so `answered` returns before it sets the answering one.
    oplist.answered(channels[0], 0);
    EXPECT_TRUE(answers.empty()) << "a late answer of a channel asked before the clear";
    EXPECT_EQ(oplist.answering(), nullptr);

    // Listing is unique, and answers of a channel that left are dropped too.
    oplist.add(channels[0]);
    oplist.add(channels[0]);
    EXPECT_EQ(oplist.size(), 1u);
    oplist.remove(channels[0]);
    oplist.answered(channels[0], 0);
    EXPECT_TRUE(answers.empty());
}

TEST_F(Fanout, WorksThroughAListOneAtATime) {
    // Each listed channel in turn is the subject of a request on another port, whose answer names the first.
    oplist.clear();
    for (Channel& c : channels)
        oplist.add(c);
    std::vector<std::string> order;
    while (Channel* current = oplist.first()) {
        order.push_back(current->name);
        oplist.answered(*current, 0);
        // `leave` takes off the channel just answered; without it `first` would name the same one
        // forever.
        oplist.leave();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"left", "middle", "right"}));
    EXPECT_EQ(answers.size(), 3u);
}

TEST(FanoutLifetime, ARefusalPendingWhenTheListGoesIsNotDelivered) {
    int delivered = 0;
    {
        Channel refusing{"x", -1};
        OpList<Channel> oplist{[&](Channel&, int16_t) { ++delivered; }};
        oplist.ask(refusing, [](Channel& c) { return c.sendResult; });
    }
    // The list is gone before the loop runs, and its token with it, so the posted delivery finds
    // nothing to lock and never touches the dead list or channel.
    vorn::loop().runUntil([] { return false; }, 20ms);
    EXPECT_EQ(delivered, 0);
}

} // namespace
