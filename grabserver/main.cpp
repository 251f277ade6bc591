// grabserver: feeds one or two cameras into the shared-memory acquisition protocol
// (docs/programs/grabserver.md).

#include "grabserver/channel.hpp"
#include "grabserver/log.hpp"
#include "grabserver/mil_system.hpp"
#include "platform/os/signals.hpp"
#include "zel/src/tools/clock.hpp"

#include <fmt/format.h>

#include <deque>
#include <iostream>

namespace grabserver {
namespace {

// A fifth argument brings up the usage text, even if each one is a known option.
constexpr std::size_t maxOptions = 4;

struct Options {
    int32_t systemNumber = 0;
    std::optional<std::string> cfgFile;
    std::string logFile;
    bool freeRun = false;
    int32_t reportingLevel = static_cast<int32_t>(acq::Level::STARTUP);
};

int usage(const char* program) {
    std::cout << "Usage:\n"
              << "      " << program << " [-s(0,1)] [-c=cfg] [-o=name] [-f] [-p] [-d(1..6)]\n"
              << "Options:  s ... system id [default=0]\n"
              << "          c ... set name of cfg-file\n"
              << "          o ... output file name for logging\n"
              << "          f ... free run mode\n"
              << "          p ... enable Profiling\n"
              << "          d ... debug level\n";
    return 1;
}

/// Nothing if there are too many arguments or an unknown one.
std::optional<Options> parseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.size() > maxOptions)
        return std::nullopt;
    Options options;
    for (const std::string& argument : arguments) {
        // Base 0 accepts decimal, 0x and leading-zero octal, so -d0x3 gives 3. An argument with no
        // digits after its letter gives 0.
        const auto number = [&] { return static_cast<int32_t>(std::strtoul(argument.c_str() + 2, nullptr, 0)); };
        if (argument.starts_with("-s")) {
            options.systemNumber = number();
        } else if (argument.starts_with("-c=")) {
            options.cfgFile = argument.substr(3);
        } else if (argument.starts_with("-o=")) {
            options.logFile = argument.substr(3);
        } else if (argument.starts_with("-f")) {
            options.freeRun = true;
            std::cout << "FREE RUN MODE" << std::endl;
        } else if (argument.starts_with("-d")) {
            options.reportingLevel = number();
        } else if (!argument.starts_with("-p")) {
            return std::nullopt;
        }
    }
    return options;
}

/// Serves the channels until the process is asked to end, and returns its status.
int serve(const Options& options, Log& log) try {
    // main() has already checked that cfgFile is set. The system is declared before the channels,
    // so it outlives them on every way out, exceptions included.
    MilSystem system(*options.cfgFile, options.systemNumber, log);
    ACQ_LOG(log, STARTUP) << "main(): " << (system.channelIds().size() > 1 ? "DUAL" : "SINGLE") << " Mode";

    os::TerminationSignals signals;
    // A deque never moves its elements when it grows at the end, which matters because each
    // channel's parts hold references to one another.
    std::deque<Channel> channels;
    for (const std::string& id : system.channelIds()) {
        // The device number is the channel's place in the list: the second id gets device 1 and
        // reads grabserver1.cfg.
        const auto device = static_cast<int>(channels.size());
        const Channel::Settings settings{id, device, fmt::format("grabserver{}.cfg", device), options.freeRun};
        channels.emplace_back(settings, system.cameras(), log);
    }
    signals.wait();
    // Popped one by one because the container's own destructor promises no order.
    while (!channels.empty()) // the last device first
        channels.pop_back();
    return 0;
} catch (const StartupError& error) {
    // By the time a handler runs, the channels built so far are destroyed; the log belongs to
    // main() and can still be written.
    ACQ_LOG(log, ERROR) << "main(): An exception occurred. zel-Exception: (" << error.what() << ")";
    return 2;
} catch (const std::exception& error) {
    ACQ_LOG(log, ERROR) << "main(): An exception occurred. (" << error.what() << ").";
    return 3;
} catch (...) {
    ACQ_LOG(log, ERROR) << "main(): An exception occurred. ";
    return 4;
}

} // namespace
} // namespace grabserver

int main(int argc, char** argv) {
    using namespace grabserver;
    // The braces choose the vector's iterator-range constructor, as a char** does not convert to a
    // string. The program name is left out.
    const std::optional<Options> options = parseCommandLine({argv + 1, argv + argc});
    if (!options)
        return usage(argv[0]);

    Log log(options->reportingLevel, options->logFile);
    ACQ_LOG(log, STARTUP) << "FREQUENCY=" << zel::tools::get_clock_frequency();
    ACQ_LOG(log, STARTUP) << "TIME=" << NowTime();
    // Tested only once the log is open, so the frequency and time lines are written even when the
    // option is missing.
    if (!options->cfgFile) {
        std::cout << "missing option -c=...\n\n";
        return usage(argv[0]);
    }
    return serve(*options, log);
}
