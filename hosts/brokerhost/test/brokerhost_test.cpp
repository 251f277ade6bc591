/*
 * Starts the broker's program with various command lines and checks its usage text, its announced
 * address and its exit status. Each accepted command line is run twice at once: the first process
 * must listen and later end with 0 on a stop, the second must fail because the address is taken.
 */
#include "platform/testing/process.hpp"
#include "platform/testing/unique.hpp"

#include <gmock/gmock.h>

namespace {

using Arguments = std::vector<std::string>;
using ::testing::EndsWith;
using ::testing::HasSubstr;

TEST(Brokerhost, ABadCommandLinePrintsTheUsage) {
    // In the last case, the valid port that follows does not make up for the port 0 before it.
    for (const Arguments& arguments : {Arguments{"-x"}, {"-a"}, {"-p", "abc"}, {"-p", "65536"}, {"-p0", "-p5000"}}) {
        test::Process broker("brokerhost", arguments);
        EXPECT_EQ(broker.wait(), 255);
        EXPECT_THAT(broker.output(),
                    EndsWith("brokerhost  [-b] [-l] [-a applname] [-d domain] [-i ipaddr] [-p portnr]\n"));
    }
}

TEST(Brokerhost, ListensWhereItIsToldAndEndsOnASignal) {
    // The fixed ports are tried on a loopback address of this test's own.
    const std::uint16_t port = test::freePort();
    // Puts the port's two bytes into the address: 40000 is 156 * 256 + 64 and gives 127.1.156.64.
    const auto host = fmt::format("127.1.{}.{}", port >> 8, port & 0xff);
    const std::pair<Arguments, std::string> cases[] = {
        {{"-i", host, "-p", "0x1000"}, "srbsvr: domain srb, listening on " + host + ":4096\n"},
        {{"-i", host, "-p", "70000", "-a", "hub", "-d", "press"},
         "hub: domain press, listening on " + host + ":4464\n"},
        {{"-i", host}, "listening on " + host + ":49152\n"},
        {{"-p", std::to_string(port)}, fmt::format("listening on 127.0.0.1:{}\n", port)},
    };
    for (const auto& [arguments, line] : cases) {
        test::Process broker("brokerhost", arguments);
        ASSERT_TRUE(broker.waitForLine(line)) << broker.output() << broker.errors();

        test::Process second("brokerhost", arguments);
        EXPECT_EQ(second.wait(), 255);
        EXPECT_THAT(second.errors(), HasSubstr("cannot listen on"));
        EXPECT_EQ(broker.stop(), 0);
    }
}

} // namespace
