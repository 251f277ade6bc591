/*
 * Checks that an outcome handed to a client object from outside is copied into its registered
 * record and then reported to the server that owns it.
 */
#include "plugins/dov_plugin/clients/dovispclt.hpp"

#include <gmock/gmock.h>

namespace {

// Notes for each callback whether the client had a record at that moment.
struct Server final : dovispserver {
    void client_ready(const dovispclt& client) override {
        calls.push_back(client.get() ? "ready" : "ready, no record");
    }
    void client_fault(const dovispclt& client) override {
        calls.push_back(client.get() ? "fault" : "fault, no record");
    }
    std::vector<std::string> calls;
};

TEST(Dovispclt, AnOutcomeFromOutsideReachesTheWorkRecordAndTheServerAnswersTheClient) {
    Server server;
    dovispclt client;
    client.owner = &server;
    client.notify_ready({}, {}); // nothing registered: only the callback
    idovinspection::Work work;
    auto lifetime = std::make_shared<int>();
    ASSERT_EQ(client.register_(vorn::Buffer<idovinspection::Work>(&work, lifetime)), Registration::New);

    dovreference reference;
    reference.RefActSize = 5;
    dovresultmeasure measure;
    measure.Mode = 2;
    measure.Rating = 0.25;
    // The record must hold exactly the values passed in.
    client.notify_ready(reference, measure);
    EXPECT_EQ(work.Reference, reference);
    EXPECT_EQ(work.Measure, measure);

    // A fault resets the record to defaults, so the earlier rating of 0.25 cannot be taken for a
    // current result.
    client.notify_fault();
    EXPECT_EQ(work.Reference, dovreference{});
    EXPECT_EQ(work.Measure, dovresultmeasure{});
    EXPECT_THAT(server.calls, testing::ElementsAre("ready, no record", "ready", "fault"));
}

} // namespace
