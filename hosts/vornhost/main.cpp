// vornhost: loads the plug-ins that a configuration file names, creates their objects and runs them.
#include "platform/os/program.hpp"
#include "platform/vorn/app/app.hpp"
#include "platform/vorn/host/config_file.hpp"

#include <fmt/core.h>

#include <getopt.h>

namespace {

// Callers tell by the status how far the host came, so the numbers must stay as they are.
enum ExitCode { ended = 0, badUsage = 1, noBackend = 2, startFailed = 3, noUnbufferedOutput = 4, objectFailed = 5 };

/// What getopt answers for --help, beside the letters.
constexpr int helpAsked = 0x100;
constexpr option longOptions[] = {{"help", no_argument, nullptr, helpAsked}, {}};

struct Options {
    vorn::AppSettings settings;
    // Unset if -u is not given; `main` then does not call `vornapp_setuif` at all.
    std::optional<std::string> userif;
    bool buffered = false;
};

/// Nothing for a bad command line or --help, both answered with the usage.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int letter; (letter = getopt_long(argc, argv, "a:bc:m:n:s:u:", longOptions, nullptr)) != -1;) {
        switch (letter) {
        case 'a': options.settings.applname = optarg; break;
        case 'b': options.buffered = true; break;
        case 'c': options.settings.cfgname = optarg; break;
        case 'm': options.settings.moduledir = optarg; break;
        case 'n': options.settings.nameSpace = optarg; break;
        case 's': options.settings.srbsvr = optarg; break;
        case 'u': options.userif = optarg; break;
        default: return std::nullopt;
        }
    }
    // The defaults are filled in after the last option because one depends on another: "-a bad"
    // alone gives "bad.toml", and no option at all gives "vornhost.toml". An empty argument counts
    // as not given.
    if (options.settings.applname.empty())
        options.settings.applname = "vornhost";
    if (options.settings.cfgname.empty())
        options.settings.cfgname = options.settings.applname + ".toml";
    if (options.settings.moduledir.empty())
        options.settings.moduledir = os::libraryFolder();
    return options;
}

// Owns the host between startup and shutdown. `started_` outlasts the host, so that `main` can
// still ask for it once the loop has ended.
class HostApp : public vorn::vornApp {
public:
    bool started() const { return started_; }

private:
    void OnStartup() override {
        host_.emplace(settings().moduledir, [](const std::string& line) { fmt::print("{}\n", line); });
        vorn::configureFromFile(*host_, settings().cfgname);
        // Set only once the whole configuration has been applied; an exception from the lines
        // above leaves it false.
        started_ = true;
        fmt::print("{}: started\n", settings().applname);
    }

    // Destroys the host during shutdown instead of leaving it to the app's destructor at the end
    // of `main`.
    void OnShutdown() override { host_.reset(); }

    std::optional<vorn::Host> host_;
    bool started_ = false;
};

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        fmt::print("{} [-a applname] [-c cfgname] [-m moduledir] [-n namespace] [-s srbsvr] [-u userif]\n", argv[0]);
        return badUsage;
    }
    // Comes before the other steps because buffering has to be settled before anything is written
    // to the stream.
    if (!options->buffered && vorn::platform_setunbuffered() < 0)
        return noUnbufferedOutput;
    if (options->userif && vorn::vornapp_setuif(*options->userif) < 0)
        return noBackend;

    HostApp app;
    if (app.init(options->settings) < 0)
        return startFailed;
    try {
        vorn::platform_mainloop();
    } catch (const std::exception& error) {
        fmt::print(stderr, "{}\n", error.what());
        // An exception from the loop counts as a failed start (3) until `OnStartup` has finished,
        // and as the failure of a running object (5) from then on.
        return app.started() ? objectFailed : startFailed;
    }
    return ended;
}
