#include "ifaces/copman_ifc/icopinsp.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <fmt/core.h>
#include <gmock/gmock.h>

namespace {

namespace Status = icopinsp::Status;
using test::answer, test::ProcessOwner, test::waiting;
using testing::ElementsAre, testing::IsEmpty;
using vorn::Mstr, vorn::Str, vorn::Strpair;

const Strpair P{"P", "1"}, Q{"Q", "1"}, R{"R", "1"}, all{"*", "*"};
enum Kind { Requires, Excludes, Aborts, Suspends };

struct Rule {
    Strpair proc;
    int kind;
    Strpair relProc;
};

Str catalogueOf(std::initializer_list<Rule> rules) {
    Str text =
        "[archives]\nT = ['T']\n[T.CopDepend]\ncolumns = ['Proc:strpair', 'RelProc:strpair', 'RelState:int16']\n";
    for (const auto& [proc, kind, relProc] : rules)
        text += fmt::format("[[T.CopDepend.rows]]\nProc = ['{}', '1']\nRelProc = ['{}', '1']\nRelState = {}\n",
                            proc.first, relProc.first, kind);
    return text;
}

struct Press : test::PressHost {
    explicit Press(std::initializer_list<Rule> rules) : PressHost(catalogueOf(rules)) {
        update("copman", {{"CopmanDbs", "T"}});
    }
};

/// Keeps one line for each report, such as "P Ready 2, Q terminated".
struct Watcher {
    static Str describe(const icopinsp::Notify& report) {
        Mstr parts;
        for (const auto row : report.Status)
            parts.push_back(fmt::format("{} {} {}", row[Status::Type], row[Status::State], row[Status::Level]));
        for (const Strpair& name : report.Terminated)
            parts.push_back(name.first + " terminated");
        return fmt::format("{}", fmt::join(parts, ", "));
    }

    Watcher() { test::connect(port, "copinsp"); }

    Str watch(const vorn::Mstrpair& stop, const vorn::Mstrpair& start) {
        EXPECT_EQ(answer(port, port.watch(stop, start)), 0);
        return describe({.Status = port.watch_readres()});
    }

    Mstr take() {
        test::settle();
        return std::exchange(reports, {});
    }

    Mstr reports;
    icopinsp::Client port{
        {.cbNotify = [this](const icopinsp::Notify& report) { reports.push_back(describe(report)); }}};
};

TEST(Copman, TheSampleTableIsValid) {
    EXPECT_EQ(test::PressHost().state("copman"), "stOperational");
}

TEST(Copman, AnInvalidTableKeepsThePortsClosedUntilItIsReadAgain) {
    {
        Press press{{P, Excludes, P}};
        EXPECT_TRUE(press.traced("error in table line 1"));
    }
    Press press{{P, Requires, Q}, {Q, Suspends, P}};
    icopctrl::Client client;
    client.attach("copctrl");
    EXPECT_EQ(press.state("copman"), "stFailure");
    EXPECT_TRUE(press.traced("copman.copman_dpdtable_errcheck(): error in table line 2"));
    EXPECT_FALSE(client.isopen());

    press.update("copman", {{"CopmanDbs", "Unknown"}});
    EXPECT_EQ(press.state("copman"), "stFailure");
    press.update("copman", {{"CopmanDbs", "System"}});
    EXPECT_TRUE(client.isopen());
}

TEST(Copman, AnAborterWaitsUntilItsVictimHalts) {
    Press press{{P, Aborts, Q}};
    ProcessOwner p, q;
    Watcher watcher;
    watcher.watch({}, {all});
    p.begin(P);
    EXPECT_EQ(q.begin(Q, true), 0);
    EXPECT_EQ(p.run(), waiting);
    EXPECT_THAT(q.takeNotices(), ElementsAre("level 0"));
    EXPECT_EQ(q.halt(), 0);
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(q.run(), -1);
    EXPECT_EQ(p.end(), 0);
    EXPECT_THAT(q.takeNotices(), ElementsAre("level 2"));
    EXPECT_THAT(p.takeNotices(), IsEmpty());
    EXPECT_THAT(watcher.take(), ElementsAre("P Idle 2", "Q Ready 2", "P Wait 2, Q Ready 0", "P Ready 2, Q Idle 0",
                                            "Q Idle 2, P terminated"));
}

TEST(Copman, ASuspenderWaitsUntilItsVictimSuspends) {
    Press press{{P, Suspends, Q}};
    ProcessOwner p, q;
    q.begin(Q, true);
    EXPECT_EQ(q.susp(), -1);
    EXPECT_EQ(p.begin(P, true, false), 0);
    EXPECT_THAT(p.takeNotices(), IsEmpty());
    EXPECT_EQ(q.run(), -1);
    EXPECT_EQ(q.susp(), 0);
    EXPECT_THAT(p.takeNotices(), ElementsAre("run 2"));

    q.halt();
    EXPECT_EQ(q.run(), 0);
    EXPECT_EQ(test::processState(Q), "Suspend 1");
    p.halt();
    EXPECT_EQ(test::processState(Q), "Suspend 2");
    EXPECT_EQ(q.run(false), 0);
    EXPECT_THAT(q.takeNotices(), ElementsAre("level 1", "level 2", "run 2"));
    EXPECT_EQ(test::processState(Q), "Ready 2");
}

TEST(Copman, ExclusiveProcessesTakeTurns) {
    Press press{{P, Excludes, Q}};
    ProcessOwner p, q;
    Watcher watcher;
    p.begin(P, true);
    watcher.watch({}, {all});
    EXPECT_EQ(q.begin(Q, true), -1);
    EXPECT_THAT(watcher.take(), ElementsAre("Q terminated"));
    EXPECT_EQ(q.begin(Q), 0);
    EXPECT_EQ(q.buffer.Level, 0);
    p.halt();
    EXPECT_EQ(q.run(), 0);
    EXPECT_THAT(q.takeNotices(), ElementsAre("level 2"));
    EXPECT_THAT(p.takeNotices(), ElementsAre("level 0"));
}

TEST(Copman, AProcessNeedsAllThatItRequiresAlsoAfterADelayedStart) {
    Press press{{P, Requires, Q}, {Q, Aborts, R}};
    ProcessOwner p, q, r;
    EXPECT_EQ(p.begin(P, true), -1);
    p.begin(P);
    r.begin(R, true);
    EXPECT_EQ(q.begin(Q, true), waiting);
    EXPECT_THAT(p.takeNotices(), IsEmpty());
    r.halt();
    q.halt();
    EXPECT_THAT(p.takeNotices(), ElementsAre("level 2", "level 0"));
}

TEST(Copman, AWaitingProcessThatIsSentBackEndsOnlyIfItWasBegunToRun) {
    const struct {
        bool begunToRun, wait;
        int status;
        Mstr notices;
        Str state;
    } cases[] = {
        {true, true, -1, {}, ""},
        {true, false, 0, {"run 0"}, ""},
        {false, true, -1, {}, "Idle 0"},
        {false, false, 0, {"run 0"}, "Idle 0"},
    };
    Press press{{P, Aborts, Q}, {P, Requires, R}};
    for (const auto& [begunToRun, wait, status, notices, state] : cases) {
        ProcessOwner p, q, r;
        q.begin(Q, true);
        r.begin(R, true);
        p.begin(P, begunToRun, wait);
        if (!begunToRun)
            p.run(wait);
        r.halt();
        EXPECT_EQ(p.status(), status);
        EXPECT_EQ(p.takeNotices(), notices);
        EXPECT_EQ(test::processState(P), state);
        EXPECT_THAT(q.takeNotices(), ElementsAre("level 0", "level 2"));
        EXPECT_EQ(p.halt(), state.empty() ? -1 : 0);
    }
}

TEST(Copman, SendingOneVictimBackDoesNotFreeAnother) {
    Press press{{P, Aborts, R}, {P, Aborts, Q}, {Q, Aborts, R}};
    ProcessOwner p, q, r;
    r.begin(R, true);
    p.begin(P);
    EXPECT_EQ(q.begin(Q, true), waiting);
    EXPECT_EQ(p.run(), waiting);
    EXPECT_EQ(q.status(), -1);
    EXPECT_THAT(r.takeNotices(), ElementsAre("level 0"));
    r.halt();
    EXPECT_EQ(p.status(), 0);
}

TEST(Copman, AClientThatGoesFreesTheOthersAndTheWatchersHearOfIt) {
    Press press{{P, Aborts, Q}};
    ProcessOwner p;
    Watcher watcher;
    watcher.watch({}, {all});
    p.begin(P);
    for (const auto leave : {&vorn::Cltp::abort, &vorn::Cltp::detach}) {
        ProcessOwner q;
        q.begin(Q, true);
        EXPECT_EQ(p.run(), waiting);
        watcher.take();
        (q.port.*leave)();
        EXPECT_EQ(p.status(), 0);
        EXPECT_THAT(watcher.take(), ElementsAre("Q terminated", "P Ready 2"));
        p.halt();
    }
}

TEST(Copman, RefusesWhatIsNotTheClientsOwn) {
    Press press{{P, 7, R}};
    ProcessOwner p, q;
    icopctrl::Coordination other;
    EXPECT_EQ(p.status(p.port.register_(&p.buffer)), 0);
    EXPECT_EQ(p.status(p.port.register_(&other)), -1);

    p.begin(P, true);
    EXPECT_EQ(q.begin(P), -1);
    EXPECT_EQ(q.begin(R), -1) << "an unknown relation";
    for (const int32_t handle : {p.handle, 0, 999}) {
        q.handle = handle;
        EXPECT_THAT((std::array{q.run(), q.susp(), q.halt(), q.end()}), testing::Each(-1));
    }
    EXPECT_EQ(test::processState(P), "Ready 2");

    press.update("copman", {{"CopmanDbs", "System"}});
    EXPECT_EQ(test::processState(P), "");
    EXPECT_EQ(p.begin(P), -1) << "not registered any more";
}

TEST(Copman, AnEventsValueGoesToItsOtherClientsAndEndsWithTheLast) {
    Press press{};
    ProcessOwner p, q;
    EXPECT_EQ(p.status(p.port.notify("camera", "lost")), 0);
    p.status(p.port.event_register("camera", ""));
    EXPECT_EQ(p.buffer.Text, "");
    const int32_t connection = p.buffer.Handle;
    q.status(q.port.event_register("camera", "top"));
    p.status(p.port.notify("camera", "bottom"));
    EXPECT_THAT(p.takeNotices(), ElementsAre("event top"));
    EXPECT_THAT(q.takeNotices(), ElementsAre("event bottom"));
    EXPECT_NE(q.buffer.Handle, connection);

    q.status(q.port.event_unregister(connection));
    q.status(q.port.unregister());
    p.status(p.port.event_register("camera", ""));
    EXPECT_EQ(p.buffer.Text, "bottom");
    EXPECT_EQ(p.buffer.Handle, connection);
    p.status(p.port.event_unregister(connection));
    p.status(p.port.event_register("camera", ""));
    EXPECT_EQ(p.buffer.Text, "");
}

TEST(Copman, AWatchByNameCoversTheProcessesOfThatMoment) {
    Press press{{P, Suspends, Q}};
    ProcessOwner p, q, later;
    Watcher watcher;
    p.begin(P);
    q.begin(Q);
    EXPECT_EQ(watcher.watch({}, {{"P", "*"}, R}), "P Idle 2");
    EXPECT_THAT(watcher.port.watch_readres().get(0, Status::ToSuspend), ElementsAre(Q));
    later.begin(R);
    p.run();
    EXPECT_THAT(watcher.take(), ElementsAre("P Ready 2"));

    EXPECT_EQ(watcher.watch({{"P", "*"}}, {Q}), "Q Idle 1");
    p.halt();
    EXPECT_THAT(watcher.take(), ElementsAre("Q Idle 2"));
    EXPECT_EQ(watcher.watch({all}, {P}), "");
    p.run();
    EXPECT_THAT(watcher.take(), IsEmpty());
}

} // namespace
