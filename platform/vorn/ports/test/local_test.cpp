// The rules that concern only ports of one process.
#include "platform/vorn/ports/multi_client.hpp"
#include "platform/vorn/ports/test/ilender.hpp"
#include "platform/vorn/ports/test/stage.hpp"

#include <gtest/gtest.h>

std::vector<Setting> settings() {
    return {{"Nested", [] { return std::make_unique<LocalStage>(vorn::Delivery::Nested); }},
            {"MainLoop", [] { return std::make_unique<LocalStage>(vorn::Delivery::MainLoop); }}};
}

namespace {

using test::settle;
using vorn::Delivery;

TEST(LocalPorts, TheReceiverDecidesWhetherCallbacksAreNested) {
    LocalStage stage(Delivery::Nested);
    ProbeClient nested(Delivery::Nested);
    ProbeClient deferred(Delivery::MainLoop);
    settle();

    stage.probe.perform("open; ping");
    EXPECT_EQ(nested.heard(), "") << "the open lies ahead";
    settle();
    EXPECT_EQ(nested.heard(), "open ping");

    nested.work(1);
    EXPECT_EQ(stage.probe.takeLog(), "") << "a request never runs inside the sending call";
    settle();
    deferred.heard();
    stage.probe.perform("answer 0; value 3");
    EXPECT_EQ(nested.heard(), "respond(0) value(3)");
    EXPECT_EQ(deferred.heard(), "");
}

TEST(LocalPorts, ACallbackRaisedInsideABroadcastDoesNotOvertakeIt) {
    LocalStage stage(Delivery::Nested);
    ProbeClient first(Delivery::Nested);
    ProbeClient second(Delivery::Nested);
    stage.server("open");
    first.next = [&] { stage.probe.perform("report 2; destroy"); };
    stage.server("report 1");
    EXPECT_EQ(first.heard(), "open report(1) report(2) close");
    EXPECT_EQ(second.heard(), "open report(1) report(2) close");
}

TEST(LocalPorts, ASecondProviderTakesOverAndAnotherInterfaceNeverOpens) {
    auto first = std::make_unique<ProbeServer>(Stage::address);
    ProbeServer second(Stage::address);
    first->perform("open; label first");
    second.perform("open; label second");
    ProbeClient client(Delivery::Nested);
    ilender::Client stranger;
    stranger.attach(Stage::address);
    settle();
    EXPECT_EQ(client.getLabel(), "first");
    EXPECT_FALSE(stranger.isconnected());

    first.reset();
    settle();
    EXPECT_EQ(client.heard(), "open close open");
    EXPECT_EQ(client.getLabel(), "second");
}

TEST(LocalPorts, ABufferSurvivesAnswerAndAbortAndExpiresAtDetach) {
    vorn::Buffer<std::int32_t> lent;
    ilender::Server server({
        .getLength = [](const std::string& text) { return std::ssize(text); },
        .register_ =
            [&](const vorn::cltpctxt& request, const vorn::Buffer<std::int32_t>& counter) {
                lent = counter;
                request.respond(0);
            },
    });
    server.open();
    server.provide();
    ilender::Client client;
    EXPECT_EQ(client.attach(), -1);
    client.setName("lender");
    server.setName("lender");
    settle();
    EXPECT_EQ(client.getLength("four"), 4);

    std::int32_t counter = 0;
    client.register_(&counter);
    settle();
    client.abort();
    settle();
    EXPECT_EQ(lent.get(), &counter);
    client.detach();
    EXPECT_EQ(lent.get(), nullptr);
}

TEST(LocalPorts, ChannelsKeepTheirOrderAndSurviveAChangeOfTheList) {
    ProbeServer one("one");
    ProbeServer two("two");
    one.perform("open");
    using Port = vorn::MultiClient<iprobe::Client, int>;
    Port port([](Port::Channel& channel) { return iprobe::Client::Handlers{.cbOpen = [&] { ++channel.data; }}; });
    port.attach();
    EXPECT_TRUE(port.isopen());

    port.configure({{"b", "two"}, {"a", "one"}});
    settle();
    EXPECT_FALSE(port.isopen());
    EXPECT_EQ(port[0].work(1), -1);
    EXPECT_EQ(port.find("a")->work(1), 0);
    EXPECT_EQ(port.findAddress("one"), &port[1]);

    port.configure({{"a", "one"}});
    settle();
    EXPECT_TRUE(port.isopen());
    EXPECT_EQ(port.find("b"), nullptr);
    for (auto& channel : port)
        EXPECT_EQ(channel.data, 1);
    EXPECT_EQ(one.takeLog(), "work(1)");
    EXPECT_EQ(two.takeLog(), "detach(0)");
}

} // namespace
