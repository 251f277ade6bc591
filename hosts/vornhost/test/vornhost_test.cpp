#include "platform/testing/files.hpp"
#include "platform/vorn/interfaces/iconfig.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/remote/remote_ports.hpp"
#include "platform/vorn/testing/broker.hpp"

#include <gmock/gmock.h>

#include <fstream>
#include <map>

namespace {

using testing::HasSubstr;
using vorn::Mstr, vorn::Str;

constexpr auto testerConfiguration = R"(
    modules = ["lamp_plugin"]
    iconfig = "config"

    [lamptest.test]
    trace = true
    Label = "Lamp 1"
    OnTime = 5000
    scpLamp = "lamp"
    TestIf = "key"
    LabelIf = "label"
)";

constexpr auto lampConfiguration = R"(
    modules = ["lamp_plugin"]

    [lampsim.lamp]
    trace = true
    spLamp = "lamp"
    PictureIf = "picture"
    LogIf = "log"
)";

TEST(Vornhost, EndsWithTheStatusOfWhatWentWrong) {
    const test::TempDir folder;
    folder.write("bad.toml", "modules = ['lamp_plugin']\n[lamptest.test]\nOnTime = 1\n");
    const struct {
        Mstr arguments;
        int status;
        Str message;
    } cases[] = {
        {{"-x"}, 1, "vornhost [-a applname] [-c cfgname] [-m moduledir] [-n namespace] [-s srbsvr] [-u userif]\n"},
        {{"-a"}, 1, "[-a applname]"},
        {{"-u", "curses"}, 2, "curses"},
        {{}, 3, "vornhost.toml: cannot be read"},
        {{"-a", "bad"}, 3, "bad.toml:3: test.OnTime: expected int32 from 10 to 5000, got 1"},
        {{"-c", "bad.toml", "-m", "."}, 3, "bad.toml:1: module lamp_plugin: "},
    };
    for (const auto& [arguments, status, message] : cases) {
        test::Process host("vornhost", arguments, {.folder = folder.path()});
        EXPECT_EQ(host.wait(), status);
        EXPECT_THAT(host.output() + host.errors(), HasSubstr(message));
    }
}

TEST(Vornhost, APlugInExportsOnlyItsModule) {
    test::Process nm("nm", {"--dynamic", "--defined-only", "--format=just-symbols", test::libDir() / "lamp_plugin.so"});
    EXPECT_EQ(nm.wait(), 0);
    EXPECT_EQ(nm.output(), "lamp_plugin_getmodule\n");
}

/// A host of the chatter plug-in whose standard output and error go to one log file, begun anew at a small bound.
struct Chatter {
    static constexpr std::uintmax_t limit = 64 << 10;
    const test::TempDir folder;

    /// All that the two files of the log hold once the host has started, oldest first; the files are within the bound.
    std::string run(int lines, int threads, const std::string& options = "") const {
        folder.write(
            "chatter.toml",
            fmt::format("modules = ['chatter_plugin']\n[chatter.talk]\nLines = {}\nThreads = {}\n", lines, threads));
        test::Process host("sh",
                           {"-c", "exec \"$0\" -a chatter -m \"$1\" " + options + " >chatter.log 2>&1",
                            test::binDir() / "vornhost", test::libDir()},
                           {.environment = {{"VORN_LOG_LIMIT", std::to_string(limit)}}, .folder = folder.path()});
        const auto newest = folder.path() / "chatter.log";
        const auto older = folder.path() / "chatter.log.1";
        const auto content = [](const std::filesystem::path& file) { // missing for a moment when begun anew
            std::ifstream in(file, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        // The line may have been the one after which the file was begun anew.
        const auto started = [&] {
            const std::string last = "chatter: started\n";
            return content(newest).ends_with(last) || (content(older).ends_with(last) && content(newest).empty());
        };
        EXPECT_TRUE(test::waitFor([&] { return started() || !host.running(); }) && started()) << host.errors();
        EXPECT_EQ(host.stop(), 0) << content(newest);
        EXPECT_TRUE(std::filesystem::exists(older));
        for (const auto& kept : {older, newest})
            EXPECT_LE(std::filesystem::file_size(kept), limit + limit / 32) << kept;
        return content(older) + content(newest);
    }
};

// A plug-in that prints its lines itself, as a bus with a failing node makes the CAN driver do, still keeps the log
// that its host's standard output was sent to within the bound, every line whole and none lost between the files.
TEST(Vornhost, KeepsItsLogWithinTheBoundAlsoForWhatAPlugInPrintsItself) {
    constexpr int lines = 20'000; // about 1 MiB
    std::istringstream log(Chatter().run(lines, 1));
    std::string line;
    std::getline(log, line);
    int first = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "chatter line %d of", &first), 1) << line;
    EXPECT_GT(first, 0) << "the oldest lines are dropped";
    for (int expected = first; expected < lines; ++expected) {
        ASSERT_EQ(line, fmt::format("chatter line {} of {}, printed by the plug-in itself", expected, lines));
        std::getline(log, line);
    }
    EXPECT_EQ(line, "chatter: started");
}

// Threads that print at once, to standard output and standard error, which go to one file: about 76 KiB, so that the
// file is begun anew once and nothing is dropped. Each line is whole, and every line of every thread is kept in order.
// With -b, the threads share the buffer of standard output.
TEST(Vornhost, KeepsTheLinesOfThreadsThatPrintAtOnceWholeAndInTheirOrder) {
    constexpr int lines = 400, threads = 4;
    std::istringstream log(Chatter().run(lines, threads, "-b"));
    std::map<int, int> next; // thread (0 the plug-in's own) -> its next line
    std::string line;
    while (std::getline(log, line) && line != "chatter: started") {
        int number = -1, thread = 0;
        ASSERT_GE(std::sscanf(line.c_str(), "chatter line %d of %*d, printed by thread %d", &number, &thread), 1)
            << line;
        const std::string expected =
            thread == 0 ? fmt::format("chatter line {} of {}, printed by the plug-in itself", number, lines)
                        : fmt::format("chatter line {} of {}, printed by thread {}", number, lines, thread);
        ASSERT_EQ(line, expected);
        ASSERT_EQ(number, next[thread]) << "thread " << thread;
        ++next[thread];
    }
    EXPECT_EQ(line, "chatter: started");
    EXPECT_FALSE(std::getline(log, line)) << line;
    ASSERT_EQ(next.size(), std::size_t(threads));
    for (const auto& [thread, after] : next)
        EXPECT_EQ(after, lines) << "thread " << thread;
}

/// Two hosts and this process, which is the operator's panel.
struct Press : testing::Test {
    test::TempDir folder;
    test::Broker broker;
    vorn::RemotePorts remote;
    std::optional<test::Process> tester;
    std::optional<test::Process> lamp;
    test::Operator panel;

    void start(std::optional<test::Process>& host, const Str& name, const char* configuration) {
        host.emplace("vornhost",
                     Mstr{"-a", name, "-c", folder.write(name + ".toml", configuration), "-m", test::libDir(), "-s",
                          broker.address(), "-u", "text"},
                     test::ProcessOptions{.environment = {{"VORN_BROKER", std::nullopt}}});
        ASSERT_TRUE(host->waitForLine(name + ": started")) << host->errors();
    }

    bool logHas(std::size_t entries) {
        const auto& log = panel.listBrowser("log").port();
        return test::runUntil([&] { return log.getItemlist().value_or(Mstr{}).size() >= entries; });
    }
};

TEST_F(Press, TheKeyLightsTheLampWhicheverHostStartsFirst) {
    start(tester, "tester", testerConfiguration);
    EXPECT_FALSE(panel.activator("key").isopen());
    start(lamp, "lamp", lampConfiguration);
    Mstr pictures;
    vorn::PanelClient<idisplay::Client> display{1, {.cbValue = [&](const vorn::image& picture) {
                                                    pictures.push_back(picture.pixel(0, 0).red ? "lit" : "dark");
                                                }}};
    display.attach("picture");
    ASSERT_TRUE(test::runUntil([&] { return display.isregistered(); }));
    EXPECT_EQ(panel.activator("key").press(), 0);
    ASSERT_TRUE(logHas(1));
    EXPECT_EQ(pictures.at(0) + pictures.at(1), "darklit");
    EXPECT_TRUE(tester->waitForLine("\ntest.enter_stLit() 5000 ms\n"));

    tester->kill();
    ASSERT_TRUE(test::runUntil([&] { return !panel.activator("key").isopen(); }));
    start(tester, "tester", testerConfiguration);
    const std::size_t switched = panel.listBrowser("log").refresh().items().size();
    EXPECT_EQ(panel.activator("key").press(), 0);
    EXPECT_TRUE(logHas(switched + 1));

    EXPECT_EQ(lamp->stop(), 0);
    EXPECT_THAT(lamp->output(), HasSubstr("lamp.leave_stOperational() switched"));
}

TEST_F(Press, AnObjectIsConfiguredOverIconfigWhileThePanelWatches) {
    start(lamp, "lamp", lampConfiguration);
    start(tester, "tester", testerConfiguration);
    EXPECT_EQ(panel.text("label").value(), "Lamp 1");

    iconfig::Client config;
    config.attach("config");
    ASSERT_TRUE(test::runUntil([&] { return config.isopen(); }));
    const auto answer = [&](int sent) {
        return sent == 0 && test::runUntil([&] { return config.isready(); }) ? config.retval() : test::unanswered;
    };
    const auto update = [&](const Str& attribute, const vorn::Value& value) {
        vorn::Mrcrd selection(iconfig::rdfAttrSel());
        selection.append().set(iconfig::AttrSel::Objct, {"lamptest", "test"}).set(iconfig::AttrSel::Attr, attribute);
        vorn::Mrcrd record({{"Value", typeOf(value)}}, 1);
        record.setValue(0, 0, value);
        return answer(config.update(selection, record));
    };
    EXPECT_EQ(answer(config.begin()), 0);
    EXPECT_EQ(update("Label", "Lamp 2"), 0);
    EXPECT_EQ(update("OnTime", 9), 0);
    EXPECT_EQ(answer(config.prepare()), -1);
    EXPECT_THAT(tester->errors(), HasSubstr("iconfig: test: OnTime: expected int32 from 10 to 5000, got 9"));
    EXPECT_EQ(answer(config.recur()), 0);
    EXPECT_EQ(update("OnTime", 10), 0);
    EXPECT_EQ(answer(config.prepare()), 0);
    EXPECT_EQ(answer(config.commit()), 0);

    EXPECT_EQ(panel.text("label").value(), "Lamp 2");
    EXPECT_EQ(panel.activator("key").press(), 0);
    ASSERT_TRUE(logHas(2));
    const vorn::Mrcrd log = panel.listBrowser("log").values({"1", "2"}, "", "Text:string").value();
    EXPECT_EQ(log.column(vorn::Field<Str>{"Text"}), (Mstr{"on", "off"}));
    EXPECT_EQ(tester->stop(SIGINT), 0);
}

} // namespace
