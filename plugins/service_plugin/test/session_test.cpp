// One edit session on its own, with a stand-in manager that answers every request the session sends, refusing the one
// that a case names: which steps follow a failure, and the answer that the session gives the manager.
#include "ifaces/jobman_ifc/ieditctrl.hpp"
#include "plugins/service_plugin/session/servicesession.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <deque>

namespace {

using service::servicesession;
using vorn::Str;

/// Records the requests, and answers them in order when pumped.
class Manager : public service::ssnhost {
public:
    /// Answers every request, those that follow included; `refused` is answered -1.
    std::vector<Str> pump(servicesession& session, const Str& refused = "") {
        // Runs until an answer triggers no further request: the session sends its next step from
        // inside the answer, which appends to the queue while this loop is working on it.
        while (!pending_.empty()) {
            // Copied out, not bound by reference, because the entry is destroyed by the pop before
            // its answer runs.
            const auto [request, answer] = pending_.front();
            pending_.pop_front();
            // The match is on the whole text and holds for the entire pump, so a text that comes
            // twice is refused twice. With "cfg commit" refused in a second apply, the commit of
            // the restore that follows gets -1 as well.
            answer(session, request == refused ? std::int16_t{-1} : std::int16_t{0});
        }
        // Hands over the log and leaves it empty, so each call returns what was logged since the
        // last one, including requests sent before the pump began.
        return std::exchange(log_, {});
    }
    /// Answers with 0 up to the request `held`, which stays unanswered.
    std::vector<Str> pumpUntil(servicesession& session, const Str& held) {
        // Requests are logged when sent, not when answered, so `held` is still the last line
        // returned. If it never comes, the queue is simply drained.
        while (!pending_.empty() && pending_.front().first != held) {
            const auto [request, answer] = pending_.front();
            pending_.pop_front();
            answer(session, 0);
        }
        return std::exchange(log_, {});
    }
    /// Gives up every request still out, as the manager does when it leaves its ready state.
    void giveUp() { pending_.clear(); }

    // Shares the log with the requests, which lets a case check that the answer comes after the
    // last step.
    void ssn_rsp(servicesession&, std::int16_t code) override { log_.push_back(fmt::format("answer {}", code)); }
    void ssn_trace(const Str&) override {}
    // The number is written before the call returns, while the outcome arrives later through
    // dat_rsp. Numbers start at 1 and are never reset within a Manager, so a second edit shows up
    // as "cancel 2" or "commit 2".
    int start_trans(std::int32_t* tan) override {
        *tan = ++lastTan_;
        return request("begin", [](servicesession& s, std::int16_t code) { s.dat_rsp(code); });
    }
    // `control` indexes the names directly, 0 to 2, with no range check; another value would read
    // past the array.
    int control_trans(std::int32_t tan, std::int16_t control) override {
        static constexpr const char* names[] = {"prepare", "commit", "cancel"};
        return request(fmt::format("{} {}", names[control], tan),
                       [](servicesession& s, std::int16_t code) { s.dat_rsp(code); });
    }
    int start_cfg(std::int32_t tan) override { return cfg(fmt::format("cfg begin {}", tan)); }
    int prep_cfg() override { return cfg("cfg prepare"); }
    int commit_cfg() override { return cfg("cfg commit"); }
    int cancel_cfg() override { return cfg("cfg cancel"); }
    int convert(const Str& channel, std::int32_t, const Str&) override {
        // The channel is captured by value, since the answer runs long after the caller's
        // reference may have ended.
        return request("convert " + channel,
                       [channel](servicesession& s, std::int16_t code) { s.conv_rsp(channel, code); });
    }
    int start_et(const Str& channel, std::int32_t, std::int32_t, std::int16_t, const Str&) override {
        return tool("start " + channel, channel);
    }
    // `command` is an unchecked index from 0 to 3, in the order of the names.
    int ctrl_et(const Str& channel, std::int32_t, std::int16_t command) override {
        static constexpr const char* names[] = {"stop", "commit", "cancel", "apply"};
        return tool(fmt::format("{} {}", names[command], channel), channel);
    }
    void enable_ok(servicesession&, bool on) override { okEnabled = on; }

    // Holds the last value the session told. It is not logged, so switching OK never appears among
    // the expected steps.
    bool okEnabled = false;

private:
    using Answer = std::function<void(servicesession&, std::int16_t)>;

    // Always returns 0, meaning sent; a refusal reaches the session only through the queued
    // answer, never through the return value.
    int request(const Str& text, Answer answer) {
        log_.push_back(text);
        pending_.emplace_back(text, std::move(answer));
        return 0;
    }
    // All four configuration requests are answered by the same cfg_rsp, which carries a code but
    // no step, so the session itself has to know which one is out.
    int cfg(const Str& text) {
        return request(text, [](servicesession& s, std::int16_t code) { s.cfg_rsp(code); });
    }
    int tool(const Str& text, const Str& channel) {
        return request(text, [channel](servicesession& s, std::int16_t code) { s.et_rsp(channel, code); });
    }

    std::deque<std::pair<Str, Answer>> pending_;
    std::vector<Str> log_;
    std::int32_t lastTan_ = 0;
};

// Maps to edit_stop(cancel, apply): Ok is (false, false), Apply (false, true), Cancel (true,
// false).
enum class Op { Ok, Apply, Cancel };

// `machine` picks a machine edit or a job edit, `appliedBefore` runs a fully answered apply first,
// and `steps` is the complete log of `op` alone, down to its answer.
struct Case {
    const char* name;
    bool machine;
    bool appliedBefore;
    Op op;
    const char* refused;
    std::vector<Str> steps;
};

TEST(ServiceSession, EndsEveryTransferWithTheStepsThatItsOutcomeNeeds) {
    // What is undone depends on how far the session came. A refused conversion has no
    // configuration to cancel, nor does a refused "cfg begin", while a refused "cfg prepare" does.
    // Where an earlier apply went through and the data are then given up, "cfg begin 0" to "cfg
    // commit" follow before the tools are cancelled.
    const Case cases[] = {
        {"OK",
         true,
         false,
         Op::Ok,
         "",
         {"stop a", "convert c", "cfg begin 1", "cfg prepare", "prepare 1", "commit 1", "cfg commit", "commit a",
          "answer 0"}},
        {"apply",
         true,
         false,
         Op::Apply,
         "",
         {"convert c", "cfg begin 1", "cfg prepare", "cfg commit", "apply a", "answer 0"}},
        {"cancel after an apply",
         true,
         true,
         Op::Cancel,
         "",
         {"stop a", "cancel 1", "cfg begin 0", "cfg prepare", "cfg commit", "cancel a", "answer 0"}},
        {"a refused conversion",
         true,
         false,
         Op::Ok,
         "convert c",
         {"stop a", "convert c", "cancel 1", "cancel a", "answer -1"}},
        {"a refused database prepare",
         true,
         false,
         Op::Ok,
         "prepare 1",
         {"stop a", "convert c", "cfg begin 1", "cfg prepare", "prepare 1", "cfg cancel", "cancel 1", "cancel a",
          "answer -1"}},
        // The data manager ends a transaction whose commit fails: the configuration of the earlier apply goes.
        {"a refused database commit after an apply",
         true,
         true,
         Op::Ok,
         "commit 1",
         {"stop a", "convert c", "cfg begin 1", "cfg prepare", "prepare 1", "commit 1", "cfg cancel", "cfg begin 0",
          "cfg prepare", "cfg commit", "cancel a", "answer -1"}},
        // The data are committed, so the tools are committed too.
        {"a refused configuration commit of an OK",
         true,
         false,
         Op::Ok,
         "cfg commit",
         {"stop a", "convert c", "cfg begin 1", "cfg prepare", "prepare 1", "commit 1", "cfg commit", "cfg cancel",
          "commit a", "answer -1"}},
        {"a refused configuration commit of an apply",
         true,
         false,
         Op::Apply,
         "cfg commit",
         {"convert c", "cfg begin 1", "cfg prepare", "cfg commit", "cfg cancel", "cancel 1", "stop a", "cancel a",
          "answer -1"}},
        {"a refused configuration commit of a second apply",
         true,
         true,
         Op::Apply,
         "cfg commit",
         {"convert c", "cfg begin 1", "cfg prepare", "cfg commit", "cfg cancel", "cancel 1", "cfg begin 0",
          "cfg prepare", "cfg commit", "stop a", "cancel a", "answer -1"}},
        {"a refused configuration begin of a second apply",
         true,
         true,
         Op::Apply,
         "cfg begin 1",
         {"convert c", "cfg begin 1", "cancel 1", "cfg begin 0", "cfg prepare", "cfg commit", "stop a", "cancel a",
          "answer -1"}},
        {"a refused restore",
         true,
         true,
         Op::Cancel,
         "cfg begin 0",
         {"stop a", "cancel 1", "cfg begin 0", "cancel a", "answer -1"}},
        {"a restore that cannot prepare",
         true,
         true,
         Op::Cancel,
         "cfg prepare",
         {"stop a", "cancel 1", "cfg begin 0", "cfg prepare", "cfg cancel", "cancel a", "answer -1"}},
        {"a refused restore commit",
         true,
         true,
         Op::Cancel,
         "cfg commit",
         {"stop a", "cancel 1", "cfg begin 0", "cfg prepare", "cfg commit", "cancel a", "answer -1"}},
        // A job's tools are only stopped; neither converters nor the configuration take part.
        {"a job's OK", false, false, Op::Ok, "", {"stop a", "prepare 1", "commit 1", "answer 0"}},
        {"a job's cancel", false, false, Op::Cancel, "", {"stop a", "cancel 1", "answer 0"}},
        {"a job's refused prepare",
         false,
         false,
         Op::Ok,
         "prepare 1",
         {"stop a", "prepare 1", "cancel 1", "answer -1"}},
        {"a job's refused commit", false, false, Op::Ok, "commit 1", {"stop a", "prepare 1", "commit 1", "answer -1"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Manager manager;
        // A fresh manager and session for each case, so the transaction is number 1 throughout the
        // table.
        servicesession session(manager, 1);
        session.add_et("a", true);
        session.add_conv("c", true);
        session.edit_start("System", test.machine ? ieditctrl::Mode::EditMachine : ieditctrl::Mode::EditJob,
                           test.machine, false, false);
        // Checks the start and also empties the log, so that the steps compared below begin with
        // the operation itself.
        EXPECT_THAT(manager.pump(session), testing::ElementsAre("begin", "start a", "answer 0"));
        // A failure here leaves the whole test, and the cases after it do not run.
        ASSERT_TRUE(session.isEditing());
        if (test.appliedBefore) {
            session.edit_stop(false, true);
            // The exact order of an apply is the matter of its own case; here it is enough that it
            // succeeded, and its log is dropped.
            EXPECT_THAT(manager.pump(session), testing::Contains("answer 0"));
        }
        session.edit_stop(test.op == Op::Cancel, test.op == Op::Apply);
        EXPECT_EQ(manager.pump(session, test.refused), test.steps);
        // A successful apply is the one outcome that keeps the edit open. After a refused one, as
        // after OK and cancel, the session must be idle.
        const bool goesOn = test.op == Op::Apply && test.steps.back() == "answer 0";
        EXPECT_EQ(session.isEditing(), goesOn);
        EXPECT_EQ(session.isIdle(), !goesOn);
    }
}

TEST(ServiceSession, ARefusedStartStopsAndCancelsTheToolsThatStarted) {
    Manager manager;
    servicesession session(manager, 1);
    session.add_et("a", true);
    session.add_et("b", true);
    session.edit_start("System", ieditctrl::Mode::EditMachine, true, false, false);
    // Tool b refused its start, so it gets neither stop nor cancel; a did start and gets both,
    // around the cancel of the transaction.
    EXPECT_THAT(manager.pump(session, "start b"),
                testing::ElementsAre("begin", "start a", "start b", "stop a", "cancel 1", "cancel a", "answer -1"));
    EXPECT_TRUE(session.isIdle());

    // Neither is held any more, and the next start begins anew.
    session.edit_start("System", ieditctrl::Mode::EditMachine, true, false, false);
    EXPECT_THAT(manager.pump(session), testing::ElementsAre("begin", "start a", "start b", "answer 0"));
    session.edit_stop(true, false);
    EXPECT_THAT(manager.pump(session),
                testing::ElementsAre("stop a", "stop b", "cancel 2", "cancel a", "cancel b", "answer 0"));
}

TEST(ServiceSession, AnOkAfterOneAbortedDuringItsConversionConvertsAgain) {
    Manager manager;
    servicesession session(manager, 1);
    session.add_et("a", true);
    session.add_conv("c", true);
    // Leaves the OK sent but unanswered, so the caller decides how far it gets. The pump in
    // between discards the log of the start.
    const auto editAndOk = [&] {
        session.edit_start("System", ieditctrl::Mode::EditMachine, true, false, false);
        manager.pump(session);
        session.edit_stop(false, false);
    };
    editAndOk();
    EXPECT_THAT(manager.pumpUntil(session, "convert c"), testing::ElementsAre("stop a", "convert c"));
    session.abort();
    // Without this the answer to the aborted conversion would stay queued and reach the session
    // during the next edit.
    manager.giveUp();
    ASSERT_TRUE(session.isIdle());

    editAndOk();
    // "convert c" must be sent again although its first request was never answered. The
    // transaction is 2 because the aborted edit had taken 1.
    EXPECT_THAT(manager.pump(session),
                testing::ElementsAre("stop a", "convert c", "cfg begin 2", "cfg prepare", "prepare 2", "commit 2",
                                     "cfg commit", "commit a", "answer 0"));
}

TEST(ServiceSession, AStopOutsideAnEditOrAStartDuringOneIsAnsweredAtOnce) {
    Manager manager;
    servicesession session(manager, 1);
    session.add_et("a", true);
    // With no edit open there is nothing to end, so 0 comes back without a single request.
    session.edit_stop(false, false);
    EXPECT_THAT(manager.pump(session), testing::ElementsAre("answer 0"));
    session.edit_start("System", ieditctrl::Mode::EditMachine, true, false, false);
    session.edit_start("System", ieditctrl::Mode::EditMachine, true, false, false);
    // The second start is refused while "begin" of the first is still unanswered, hence -1 before
    // "start a". The first start carries on undisturbed.
    EXPECT_THAT(manager.pump(session), testing::ElementsAre("begin", "answer -1", "start a", "answer 0"));
}

TEST(ServiceSession, OffersOkOnlyWhileEveryToolIsPreparedInAWritableMachineEdit) {
    Manager manager;
    servicesession session(manager, 1);
    session.add_et("a", true);
    session.add_et("b", true);
    session.edit_start("System", ieditctrl::Mode::EditMachine, true, false, false);
    manager.pump(session);
    // OK is on as soon as the edit has started; the tools' states first count when one of them
    // reports.
    EXPECT_TRUE(manager.okEnabled);
    // States 0 and 1 are unprepared, and a tool that has told none is at 0; a negative state counts as prepared.
    const std::tuple<const char*, std::int16_t, bool> reports[] = {
        {"a", 2, false}, {"b", 2, true}, {"b", 1, false}, {"b", -1, true}, {"a", 0, false}};
    for (const auto& [tool, state, enabled] : reports) {
        session.et_state(tool, state);
        EXPECT_EQ(manager.okEnabled, enabled) << tool << " " << state;
    }
    // The edit must be ended and pumped to idle, or the next start would be answered -1.
    session.edit_stop(true, false);
    manager.pump(session);

    // A job edit offers OK whatever the states; a read-only edit never.
    session.edit_start("System", ieditctrl::Mode::EditJob, false, false, false);
    manager.pump(session);
    // With a at 1 and b silent, a machine edit would withdraw OK.
    session.et_state("a", 1);
    EXPECT_TRUE(manager.okEnabled);
    session.edit_stop(true, false);
    manager.pump(session);
    session.edit_start("System", ieditctrl::Mode::ReadOnly, true, true, false);
    manager.pump(session);
    session.et_state("a", 2);
    // Both tools at 2 would switch OK on in a writable machine edit, so the false below comes from
    // the read-only mode.
    session.et_state("b", 2);
    EXPECT_FALSE(manager.okEnabled);
}

} // namespace
