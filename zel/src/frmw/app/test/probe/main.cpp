// A small component program for the tests of the program skeleton.

#include "zel/src/frmw/app/program.hpp"
#include "zel/src/frmw/app/zel_app.hpp"
#include "zel/src/tools/profiler.hpp"

namespace {

using namespace zel::frmw;

// Its log lines are what the tests look for, so their wording and levels must stay in step with
// program_test.cpp.
class Probe : public ZelComp {
public:
    explicit Probe(const std::string& name) : ZelComp(name), mProfiler(name) {}

private:
    void cbAttributes(const ZelAttributes&) override {
        // Lets a test reach the terminate handler from outside, by setting "Crash".
        if (attributes().is<bool>("Crash"))
            std::terminate();
        ZEL_LOG(STARTUP) << name() << " has " << attributes();
        // Logged at DEBUG2, below the default level, so that tests can tell whether a change of
        // the log switches took effect.
        ZEL_LOG(DEBUG2) << "size is " << *mSize;
    }

    // Starts at 1. Because of `positive`, a change to 0 or -1 is refused.
    Attr<int16_t> mSize{this, "Size", 1, positive};
    zel::tools::Profiler mProfiler;
};

std::unique_ptr<ZelApp> makeApp(const CommandLine& line) {
    using namespace setting;
    ComponentRegistry::instance().add<Probe>("Probe");
    const ComponentRow probe{"Probe",
                             "probe",
                             "mPrb",
                             "Prb_",
                             {key<int16_t>("Size", "Width"), point<vorn::Lpnt, uint8_t>("At", "X", "Y"),
                              portList("mcpPeers"), flag("Flag"), constant("Title", line.applname)}};
    // A second instance of the same class, without settings; it exists only if Ext_Enable is true.
    const ComponentRow extra{"Probe", "extra", "mExt", "Ext_", {}, "Enable"};
    // Shares the prefix with `extra`, so one key switches both. Its class is not registered, and
    // it stands before `extra` to show that a failed row does not stop the next.
    const ComponentRow unknown{"Unknown", "unknown", "mUnk", "Ext_", {}, "Enable"};
    return std::make_unique<ZelApp>("ProbeApp", std::vector{configServerRow(), probe, unknown, extra}, line.cfgname);
}

} // namespace

int main(int argc, char** argv) {
    runProgram(argc, argv, {"probeapp", "probe.cfg", "Allowed options for the probe", "probe version "}, makeApp);
}
