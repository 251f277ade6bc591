// simacq: plays PNG files into the shared-memory acquisition protocol (docs/programs/simacq.md).

#include "platform/os/signals.hpp"
#include "zel/src/simuProgs/simuSharedAcq/sim_channel.hpp"
#include "zel/src/tools/config_reader.hpp"
#include "zel/src/tools/log.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <boost/program_options.hpp>

#include <deque>
#include <iostream>

namespace zel::simu {
namespace {

namespace po = boost::program_options;

/// Sets the log up and returns the configuration file's name; nothing if only help was asked for.
std::optional<std::string> parseCommandLine(int argc, char** argv) {
    po::options_description options("Allowed options for simacq");
    auto add = options.add_options();
    add("help,?", "produce help message");
    add("cfgname,c", po::value<std::string>(), "set name of cfg-file (default: simAcq.cfg)");
    add("debug,d", po::value<int>(), "set debug level");
    add("output,o", po::value<std::string>(), "output file name for logging");
    add("flushout,f", "flush every output line");

    po::variables_map given;
    // Throws on an unknown option or a malformed value, which main() turns into status 2. No
    // po::notify() is needed, as the values are read from the map and none is bound to a variable.
    po::store(po::parse_command_line(argc, argv, options), given);
    if (given.contains("help")) {
        std::cout << options << '\n';
        return std::nullopt;
    }
    if (given.contains("debug")) {
        const int level = given["debug"].as<int>();
        // A level outside the range, below as well as above, selects logDEBUG4 instead of being
        // refused.
        const bool known = tools::logERROR <= level && level <= tools::logDEBUG4;
        tools::zelLogMan.setLevel(known ? static_cast<tools::TLogLevel>(level) : tools::logDEBUG4);
    }
    if (given.contains("output"))
        tools::zelLogMan.setLogFileName(given["output"].as<std::string>());
    if (given.contains("flushout")) {
        tools::zelLogMan.setFlushOut(true);
        std::cout << "FLUSHMODE  #########################\n\n";
    }
    return given.contains("cfgname") ? given["cfgname"].as<std::string>() : "simAcq.cfg";
}

/// At most `count` items of a list.
std::vector<std::string> readCongfigMstr(const std::string& fileName, const char* label, int count) {
    // A file that cannot be opened gives an empty list, just like a missing label; run() decides
    // whether that is an error.
    auto file = tools::cfgfile::open(fileName);
    if (!file) {
        ZEL_LOG(ERROR) << "readCongfigMstr::read() ERROR: can't open <" << fileName << ">, function canceled !!";
        return {};
    }
    // A negative count asks for no items.
    const auto items = file->getArray(label, std::max(count, 0)).value_or(std::vector<std::string>());
    if (items.empty())
        ZEL_LOG(ERROR) << fileName << ": readCongfigMstr::read(): can't find Label <" << label << ">!!";
    for (const std::string& item : items)
        ZEL_LOG(INFO) << "readCongfigMstr::read(): " << label << "=" << item;
    return items;
}

// Returns 1 if the configuration cannot be read and 0 after a normal end or when no channel is
// asked for; other failures are thrown to main().
int run(const std::string& cfgFile) {
    tools::ConfigReader config;
    config.addLabel("NumberOfIpm");
    if (config.read(cfgFile) < 0)
        return 1;
    // These labels are read from the same file by other code, so they are named here to keep them
    // from being reported as unknown.
    std::vector<std::string_view> othersRead{"IpmIds", "SimDataFiles"};
    othersRead.insert(othersRead.end(), SimGrabber::configLabels.begin(), SimGrabber::configLabels.end());
    config.warnUnknownLabels(othersRead);
    const int count = config.get<int>("NumberOfIpm");
    const std::vector<std::string> ipmIds = readCongfigMstr(cfgFile, "IpmIds", count);
    const std::vector<std::string> simDataFiles = readCongfigMstr(cfgFile, "SimDataFiles", count);
    // The list was already cut to the count, so only too few ids fail: with a count of 3, two ids
    // throw, while a fourth is ignored. A negative count also throws, as it never equals a size.
    if (count != std::ssize(ipmIds))
        throw ZelException(" NOfIpm != ipmIds.size().");
    if (ipmIds.empty())
        return 0;

    // A deque keeps its elements in place as it grows, which matters because channels hold
    // references to grabbers. Declared before the channels, the grabbers are also destroyed after
    // them.
    std::deque<SimGrabber> grabbers;
    const auto load = [&](const std::string& simDataFile) {
        // The name is made before the element is added, so the first grabber is called "0".
        return grabbers.emplace_back(std::to_string(grabbers.size()), cfgFile).init(simDataFile);
    };
    // Loading ends at the first set that fails. The check for an empty list also guards the
    // subtraction below, which would wrap without a grabber.
    if (simDataFiles.empty() || !std::ranges::all_of(simDataFiles, load))
        throw ZelException("simGrabber->init() ERROR.");

    os::TerminationSignals signals;
    std::deque<SimChannel> channels;
    // Channels beyond the number of image sets share the last one: with three ids and two sets,
    // channels 0, 1 and 2 get grabbers 0, 1 and 1.
    for (const std::string& ipmId : ipmIds)
        channels.emplace_back(ipmId, grabbers[std::min(channels.size(), grabbers.size() - 1)]);
    // The channels serve their clients while this thread waits; returning destroys them.
    signals.wait();
    return 0;
}

} // namespace
} // namespace zel::simu

// Status 1 covers help as well as an unreadable configuration, 2 a known exception and 3 one of
// any other type.
int main(int argc, char** argv) try {
    const std::optional<std::string> cfgFile = zel::simu::parseCommandLine(argc, argv);
    return cfgFile ? zel::simu::run(*cfgFile) : 1;
} catch (const std::exception& error) {
    ZEL_LOG(ERROR) << "main(): An exception occurred. (" << error.what() << ").";
    return 2;
} catch (...) {
    ZEL_LOG(ERROR) << "main(): An unknown exception occurred.";
    return 3;
}
