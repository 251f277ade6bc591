#include "ifaces/vistral_ifc/iposcoord.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mstr;

/// A client of the coordinator that logs its answers and callbacks under its name.
struct CoordClient {
    CoordClient(Mstr& log, const char* name) : log(log), name(name) { test::connect(port, "coord"); }

    int acquire(std::int16_t job, bool force = false) { return test::answer(port, port.acquire(job, force)); }
    int release(std::int16_t job) { return test::answer(port, port.release(job)); }
    /// Sends without waiting for the answer.
    void send(int sent) {
        ASSERT_EQ(sent, 0);
        test::settle();
    }

    Mstr& log;
    vorn::Str name;
    iposcoord::Client port{{.cbRespond = [this](std::int16_t s) { note("answer " + std::to_string(s)); },
                            .cbReleaseReq = [this](std::int16_t job) { note("release " + std::to_string(job)); },
                            .cbAcqDone = [this] { note("AcqDone"); },
                            .cbAcqFault = [this] { note("AcqFault"); }}};

    void note(const vorn::Str& what) { log.push_back(name + " " + what); }
};

/// A coordinator over the processes "store" and "goto"; "rival" stops the goto process while it runs.
struct Qposcoord : testing::Test {
    Qposcoord() {
        host.configure(R"(modules = ["vistral_plugin"]
            [qposcoord.coord]
            StoreProc = ["store", ""]
            GotoProc = ["goto", ""]
            scpCopCtrl = "copctrl"
            spCoord = "coord")");
    }

    /// Each row as "JobId Avail Usage".
    Mstr jobStates(const CoordClient& client) const {
        Mstr rows;
        const vorn::Mrcrd states = client.port.getJobState().value();
        for (const auto& row : states)
            rows.push_back(std::to_string(row[iposcoord::JobState::JobId]) + " " +
                           std::to_string(row[iposcoord::JobState::Avail]) + " " +
                           std::to_string(row[iposcoord::JobState::Usage]));
        return rows;
    }

    Mstr take() { return std::exchange(log, {}); }

    test::PressHost host{R"([System.CopDepend]
        rows = [{Proc = ["rival", ""], RelProc = ["goto", ""], RelState = 2},
                {Proc = ["store", ""], RelProc = ["blocker", ""], RelState = 2}])"};
    Mstr log;
};

TEST_F(Qposcoord, AnAcquireRunsTheJobsProcessAndTheLastReleaseHaltsIt) {
    CoordClient a{log, "a"};
    EXPECT_THAT(jobStates(a), ElementsAre("0 1 0", "1 1 0"));
    EXPECT_EQ(test::processState({"goto", ""}), "Idle 2");

    EXPECT_EQ(a.acquire(1), 0);
    EXPECT_THAT(take(), ElementsAre("a answer 0", "a AcqDone"));
    EXPECT_EQ(test::processState({"goto", ""}), "Ready 2");
    EXPECT_EQ(test::processState({"store", ""}), "Idle 2");
    EXPECT_THAT(jobStates(a), ElementsAre("0 1 0", "1 1 1"));

    // Both jobs at once, and a job held again is granted again.
    EXPECT_EQ(a.acquire(0), 0);
    EXPECT_EQ(a.acquire(1), 0);
    EXPECT_EQ(test::processState({"store", ""}), "Ready 2");
    take();

    EXPECT_EQ(a.release(1), 0);
    EXPECT_EQ(test::processState({"goto", ""}), "Idle 2");
    EXPECT_EQ(test::processState({"store", ""}), "Ready 2");
    EXPECT_THAT(jobStates(a), ElementsAre("0 1 1", "1 1 0"));
    // A release of what the client does not hold changes nothing.
    EXPECT_EQ(a.release(1), 0);
    EXPECT_EQ(test::processState({"store", ""}), "Ready 2");
}

TEST_F(Qposcoord, MalformedUnavailableAndContestedRequestsAreRefused) {
    CoordClient a{log, "a"};
    CoordClient b{log, "b"};
    EXPECT_EQ(a.acquire(2), -1);
    EXPECT_EQ(a.acquire(-1), -1);
    EXPECT_EQ(a.release(2), -1);
    EXPECT_EQ(a.acquire(1), 0);
    EXPECT_EQ(b.acquire(1), -1); // without force
    take();

    test::ProcessOwner rival;
    // The rival's run waits for the goto process to halt; the holder is asked to give the job back, and nobody
    // else may take it.
    ASSERT_EQ(rival.begin({"rival", ""}, true), test::waiting);
    EXPECT_THAT(take(), ElementsAre("a release 1"));
    EXPECT_THAT(jobStates(b), ElementsAre("0 1 0", "1 0 1"));
    EXPECT_EQ(a.release(1), 0);
    EXPECT_EQ(rival.status(), 0);
    EXPECT_EQ(b.acquire(1, true), -1);
    EXPECT_EQ(b.acquire(0), 0);

    ASSERT_EQ(rival.halt(), 0);
    EXPECT_THAT(jobStates(b), ElementsAre("0 1 1", "1 1 0"));
    EXPECT_EQ(b.acquire(1), 0);
}

TEST_F(Qposcoord, AForcedAcquireWaitsForTheHolderAndRefusesOtherWaiters) {
    CoordClient holder{log, "holder"};
    CoordClient waiter{log, "waiter"};
    CoordClient forcer{log, "forcer"};
    ASSERT_EQ(holder.acquire(1), 0);
    waiter.send(waiter.port.acquire(1, true));
    EXPECT_THAT(jobStates(holder), ElementsAre("0 1 0", "1 1 2"));
    take();

    forcer.send(forcer.port.acquire(1, true));
    // The waiter's acquire is answered before its fault, so that it may ask again.
    EXPECT_THAT(take(), ElementsAre("holder release 1", "waiter answer -1", "waiter AcqFault"));

    EXPECT_EQ(holder.release(1), 0);
    EXPECT_THAT(take(), ElementsAre("holder answer 0", "forcer answer 0", "forcer AcqDone"));
    EXPECT_EQ(test::processState({"goto", ""}), "Ready 2");
    EXPECT_THAT(jobStates(holder), ElementsAre("0 1 0", "1 1 1"));
}

TEST_F(Qposcoord, AProcessThatNobodyHoldsAnyLongerIsHalted) {
    {
        CoordClient gone{log, "gone"};
        ASSERT_EQ(gone.acquire(1), 0);
    }
    test::settle();
    EXPECT_EQ(test::processState({"goto", ""}), "Idle 2");

    // A client that leaves while its acquire waits for the run.
    test::ProcessOwner blocker;
    ASSERT_EQ(blocker.begin({"blocker", ""}, true), 0);
    EXPECT_EQ(test::processState({"store", ""}), "Idle 2");
    {
        CoordClient early{log, "early"};
        early.send(early.port.acquire(0, false));
        EXPECT_EQ(host.state("coord"), "stProcRun");
    }
    test::settle();
    ASSERT_EQ(blocker.halt(), 0);
    test::settle();
    EXPECT_EQ(test::processState({"store", ""}), "Idle 2");

    CoordClient next{log, "next"};
    EXPECT_EQ(next.acquire(0), 0);
    EXPECT_EQ(test::processState({"store", ""}), "Ready 2");
}

} // namespace
