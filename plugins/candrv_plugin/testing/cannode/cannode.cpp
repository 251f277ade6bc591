// Simulated CANopen devices on a virtual bus: cannode --bus NAME [--control FILE] NODES.toml
// (docs/programs/cannode.md). Reads commands from FILE, or from standard input, and prints a line for each thing that
// happens.

#include "platform/os/descriptor.hpp"
#include "platform/os/signals.hpp"
#include "plugins/candrv_plugin/testing/canopen_bus.hpp"
#include "plugins/candrv_plugin/testing/controller_axis.hpp"
#include "plugins/candrv_plugin/testing/correction_unit.hpp"
#include "plugins/candrv_plugin/testing/positioning_axis.hpp"
#include "plugins/candrv_plugin/testing/profile_drive.hpp"
#include "plugins/candrv_plugin/testing/register_unit.hpp"
#include "plugins/candrv_plugin/testing/start_node.hpp"
#include "plugins/candrv_plugin/testing/stepping_unit.hpp"
#include "plugins/candrv_plugin/testing/trigger_unit.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// `nodes` is the path of the TOML file. An empty `control` means that commands come from standard
// input.
struct Options {
    std::string bus;
    std::string control;
    std::string nodes;
};

constexpr char usage[] = "usage: cannode --bus NAME [--control FILE] NODES.toml";

/// Nothing for --help or -h, which the usage answers.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h")
            return std::nullopt;
        // An option with a value takes the next word whatever it looks like. As the last word it
        // has no value and falls through to the unknown option below. The first word without a
        // leading "--" is the file of the nodes, and a second one is refused.
        if ((name == "--bus" || name == "--control") && i + 1 < argc)
            (name == "--bus" ? options.bus : options.control) = argv[++i];
        else if (options.nodes.empty() && !name.starts_with("--"))
            options.nodes = name;
        else
            throw std::invalid_argument("unknown option " + name);
    }
    // The control file may be left out, the other two may not.
    if (options.bus.empty() || options.nodes.empty())
        throw std::invalid_argument(usage);
    return options;
}

void say(const std::string& line) {
    fmt::print("{}\n", line);
    // Output to a pipe is buffered in blocks, so without the flush a program that waits for a line
    // would not see it in time.
    std::fflush(stdout);
}

/// A domain object kept in a file: loaded at the start and saved at every write.
struct Domain {
    uint8_t node;
    // The node and the address together decide which writes go to the file.
    test::ObjectAddress address;
    std::filesystem::path file;
};

// Builds the objects of one node in three steps: the common identity, the objects of its profile,
// and last the entries of its `object` array. A domain kept in a file is also added to `domains`,
// so that later writes reach the file. An unknown profile passes here and is refused by `play`.
test::ObjectDictionary dictionaryOf(const toml::table& node, uint8_t number, const std::filesystem::path& folder,
                                    std::vector<Domain>& domains) {
    test::ObjectDictionary dictionary;
    dictionary.setText({0x1008, 0}, node["name"].value_or<std::string>("cannode"));
    dictionary.setText({0x1009, 0}, node["hardware"].value_or<std::string>("1.0"));
    dictionary.setText({0x100A, 0}, node["software"].value_or<std::string>("1.0"));
    dictionary.setNumber({0x1000, 0}, node["device_type"].value_or<uint32_t>(0x000F0191), 4);
    dictionary.setNumber({0x1017, 0}, node["heartbeat"].value_or<uint32_t>(0), 2);
    const std::string profile = node["profile"].value_or<std::string>("");
    if (profile == "motbergerl")
        dictionary = test::PositioningAxis::driveObjects(std::move(dictionary));
    else if (profile == "motmm")
        dictionary = test::PositioningAxis::moduleObjects(std::move(dictionary));
    else if (profile == "xmotgunda")
        dictionary = test::SteppingUnit::unitObjects(std::move(dictionary));
    else if (profile == "zifctrl")
        dictionary = test::ControllerAxis::limitObjects(node["axis"].value_or(1), node["lower"].value_or(-10.0),
                                                        node["upper"].value_or(20.0), std::move(dictionary));
    else if (profile == "tcu")
        dictionary = test::TriggerUnit::unitObjects(std::move(dictionary));
    if (const auto* objects = node["object"].as_array()) {
        for (const auto& entry : *objects) {
            const auto& object = *entry.as_table();
            const test::ObjectAddress address{object["index"].value_or<uint16_t>(0),
                                              object["sub"].value_or<uint8_t>(0)};
            // The first key found decides, in the order text, number, file, bytes. An entry with
            // both text and number becomes a text.
            if (const auto text = object["text"].value<std::string>())
                dictionary.setText(address, *text);
            else if (const auto value = object["number"].value<int64_t>())
                dictionary.setNumber(address, static_cast<uint32_t>(*value), object["size"].value_or(4));
            else if (const auto file = object["file"].value<std::string>()) {
                // A relative path starts at the folder of the TOML file, not at the working
                // directory. A file that does not exist reads as an empty domain; the first write
                // creates it.
                const std::filesystem::path path = folder / *file;
                std::ifstream in(path, std::ios::binary);
                dictionary.set(address, test::Bytes(std::istreambuf_iterator<char>(in), {}));
                domains.push_back({number, address, path});
            } else if (const auto bytes = object["bytes"].value<std::string>())
                dictionary.set(address, test::fromHex(*bytes));
            else
                throw std::invalid_argument("an object needs text, number, file or bytes");
        }
    }
    return dictionary;
}

// Owns the bus, its devices and the models that play them. The handlers of the devices hold
// `this`, so the object must stay in place. The main loop calls `pump` and `command` in turn on
// one thread.
class Nodes {
public:
    Nodes(const Options& options) : bus_(options.bus) {
        const std::filesystem::path path = options.nodes;
        const toml::table file = toml::parse_file(path.string());
        const auto* nodes = file["node"].as_array();
        if (!nodes)
            throw std::invalid_argument(path.string() + ": no [[node]]");
        for (const auto& entry : *nodes) {
            const auto& node = *entry.as_table();
            const auto number = node["number"].value_or<int64_t>(0);
            // Checked at full width before the number is narrowed to 8 bits, as 257 would
            // otherwise become node 1. A missing number reads as 0 and is refused too.
            if (number < 1 || number > 127)
                throw std::invalid_argument(path.string() + ": a node's number is 1 to 127");
            auto& device = bus_.add(static_cast<uint8_t>(number),
                                    dictionaryOf(node, static_cast<uint8_t>(number), path.parent_path(), domains_));
            if (const auto* pdos = node["pdo"].as_array())
                for (const auto& entry : *pdos) {
                    const auto& pdo = *entry.as_table();
                    // PDOs count from 1 in the file and in commands, but from 0 in the code. This
                    // sets the initial content, and the returned frame is not sent here.
                    device.setPdo(pdo["pdo"].value_or(1) - 1, test::fromHex(pdo["bytes"].value_or<std::string>("")));
                }
            device.onEvent = [this, &device](const test::NodeEvent& event) { tell(device, event); };
            play(device, node);
            // Wraps the handler that `play` has installed, so this must come after it: in the
            // other order the model would replace the wrapper and the rpdo lines would be lost. A
            // node without a profile may have no handler, and then answers with no frames.
            device.onReceivePdo = [&device, answer = std::move(device.onReceivePdo)](int slot,
                                                                                     const test::Bytes& data) {
                say(fmt::format("rpdo {} {} {}", device.node(), slot + 1, test::toHex(data)));
                return answer ? answer(slot, data) : test::CanopenDevice::Frames{};
            };
        }
    }

    void pump(std::chrono::milliseconds now) { bus_.pump(now); }

    /// One command line; false for one that cannot be read.
    bool command(const std::string& line) {
        // The words are the verb, the node and then the arguments of the verb. Whatever throws on
        // the way, such as a code that is no hexadecimal number, makes the line unreadable and not
        // the program fail.
        std::istringstream words(line);
        std::string verb;
        int node = 0;
        words >> verb >> node;
        try {
            auto& device = bus_.device(static_cast<uint8_t>(node));
            if (verb == "pdo") {
                int pdo = 0;
                std::string hex;
                words >> pdo >> hex;
                if (pdo < 1 || pdo > 4)
                    return false;
                bus_.send(device.setPdo(pdo - 1, test::fromHex(hex)));
            } else if (verb == "input") {
                // A missing bit stays at -1 and is refused. A missing level stays at 0 and clears
                // the bit.
                int bit = -1;
                int level = 0;
                words >> bit >> level;
                if (bit < 0 || bit > 63)
                    return false;
                // Starts from what PDO 1 last held, or from one zero byte, and widens it if the
                // bit lies beyond its end, so the other inputs keep their levels. Bit 10 is in
                // byte 1 with the mask 0x04, which takes at least two bytes.
                test::Bytes data = device.transmitted(0) ? *device.transmitted(0) : test::Bytes(1);
                data.resize(std::max<std::size_t>(data.size(), bit / 8 + 1));
                const auto mask = static_cast<uint8_t>(1u << (bit % 8));
                data[bit / 8] = static_cast<uint8_t>(level ? data[bit / 8] | mask : data[bit / 8] & ~mask);
                bus_.send(device.setPdo(0, data));
            } else if (verb == "emergency") {
                std::string code;
                words >> code;
                // The code is read as hexadecimal with or without a prefix, so "4210" gives
                // 0x4210.
                bus_.send(device.emergency(static_cast<uint16_t>(std::stoul(code, nullptr, 16))));
            } else if (verb == "silent") {
                // Without an argument the node falls silent; 0 lets it answer again.
                int on = 1;
                words >> on;
                device.silent = on != 0;
            } else
                return false;
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

private:
    /// Lets the device play the device of a motor class: "motbergerl" on PDO 4, "motmm" and "zifctrl" on PDO
    /// `axis`, "xmotgunda", "nanomot", "motoffc" and "motfkpoll" on the PDOs of their classes; "motschiavistrt" is
    /// the start node on its own identifiers; "tcu" is the trigger control unit of `tcutrigdrv`.
    void play(test::CanopenDevice& device, const toml::table& node) {
        const std::string profile = node["profile"].value_or<std::string>("");
        const int64_t axis = node["axis"].value_or(1);
        const std::chrono::milliseconds moveTime{node["move_time"].value_or(200)};
        // Such a node has its objects and PDOs but no model behind them.
        if (profile.empty())
            return;
        if (profile == "motbergerl" || profile == "motmm") {
            if (axis < 1 || axis > 2)
                throw std::invalid_argument("an axis is 1 or 2");
            // "motbergerl" has the fixed slot 3, which is PDO 4, whatever its axis. For "motmm"
            // axis 2 gives slot 1.
            const int slot = profile == "motbergerl" ? 3 : static_cast<int>(axis) - 1;
            devices_.push_back(std::make_shared<test::PositioningAxis>(
                device, test::PositioningAxis::Options{.slot = slot, .moveTime = moveTime}));
        } else if (profile == "zifctrl") {
            if (axis < 1 || axis > 4)
                throw std::invalid_argument("a controller axis is 1 to 4");
            // The defaults for the limits must match those in `dictionaryOf`, or the model would
            // move within other limits than its objects report.
            devices_.push_back(std::make_shared<test::ControllerAxis>(
                device, test::ControllerAxis::Options{.slot = static_cast<int>(axis) - 1,
                                                      .moveTime = moveTime,
                                                      .lower = node["lower"].value_or(-10.0),
                                                      .upper = node["upper"].value_or(20.0)}));
        } else if (profile == "xmotgunda") {
            auto unit = std::make_shared<test::SteppingUnit>(device);
            unit->moveTime = moveTime;
            devices_.push_back(std::move(unit));
        } else if (profile == "nanomot") {
            auto drive = std::make_shared<test::ProfileDrive>(device);
            drive->moveTime = moveTime;
            devices_.push_back(std::move(drive));
        } else if (profile == "motoffc") {
            auto unit = std::make_shared<test::RegisterUnit>(device, true);
            // Prints where a motor came to rest, so that a reader of the output can follow a
            // device whose motion is played here.
            unit->onStop = [&device](test::RegisterUnit::Motor motor, int64_t position) {
                say(fmt::format("position {} {} {} {}", device.node(), motor.first, motor.second, position));
            };
            devices_.push_back(std::move(unit));
        } else if (profile == "motfkpoll")
            devices_.push_back(std::make_shared<test::CorrectionUnit>(device));
        else if (profile == "tcu")
            devices_.push_back(std::make_shared<test::TriggerUnit>(device));
        else if (profile == "motschiavistrt") {
            const auto start = node["start_id"].value<uint16_t>();
            const auto guard = node["guard_id"].value<uint16_t>();
            // A CAN identifier of the base format has 11 bits, which makes 0x7FF the highest. Both
            // identifiers must be given, as there is no default for them.
            if (!start || !guard || *start > 0x7FF || *guard > 0x7FF)
                throw std::invalid_argument("a start node needs start_id and guard_id, 0 to 0x7FF");
            auto peer = std::make_shared<test::StartNode>(*start, *guard);
            // The start node listens on its own identifiers and not on those of a CANopen node, so
            // it joins the bus beside the device. The handler shares ownership and keeps the peer
            // alive as long as the bus holds it.
            bus_.join([peer](const can::Frame& frame) { return peer->take(frame); });
            devices_.push_back(std::move(peer));
        } else
            throw std::invalid_argument("unknown profile " + profile);
    }

    void tell(const test::CanopenDevice& device, const test::NodeEvent& event) {
        using Kind = test::NodeEvent::Kind;
        switch (event.kind) {
        case Kind::Written:
            // An empty value is printed as "-", so the line keeps its number of fields.
            say(fmt::format("wrote {} {:04x} {:02x} {}", device.node(), event.address.index, event.address.subIndex,
                            event.value.empty() ? "-" : test::toHex(event.value)));
            // The file is opened anew and truncated for each write, so it holds just the last
            // value, even when that is shorter than the one before.
            for (const Domain& domain : domains_)
                if (domain.node == device.node() && domain.address == event.address)
                    std::ofstream(domain.file, std::ios::binary)
                        .write(reinterpret_cast<const char*>(event.value.data()),
                               static_cast<std::streamsize>(event.value.size()));
            break;
        case Kind::Nmt: say(fmt::format("nmt {} {:02x}", device.node(), event.code)); break;
        case Kind::Aborted:
            say(fmt::format("aborted {} {:04x} {:02x} {:08x}", device.node(), event.address.index,
                            event.address.subIndex, event.code));
            break;
        }
    }

    test::CanopenBus bus_;
    std::vector<Domain> domains_;
    // The models share no base class; a shared_ptr<void> still destroys each with its own type.
    // Declared after `bus_`, so this list is released before the devices that the models refer to.
    std::vector<std::shared_ptr<void>> devices_; ///< the devices that the nodes play
};

/// Lines of a file or of standard input, read without waiting.
class Commands {
public:
    // On Linux a FIFO opened for reading and writing does not wait for a writer, and it does not
    // report an end when a client closes it, so several clients can send commands one after
    // another. Standard input is made non-blocking by the call below.
    explicit Commands(const std::string& path)
        : fd_(path.empty() ? STDIN_FILENO : ::open(path.c_str(), O_RDWR | O_NONBLOCK)) {
        if (fd_ < 0)
            throw std::invalid_argument("cannot open " + path);
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }

    // Reads until nothing is waiting, then hands out the complete lines. The end of the input and
    // an error look the same as no data. If "pdo 5 1 0" comes first and "1" with its newline
    // later, the first call returns nothing and the next one the whole line.
    std::vector<std::string> take() {
        char chunk[512];
        ssize_t got;
        while ((got = ::read(fd_, chunk, sizeof chunk)) > 0)
            pending_.append(chunk, static_cast<std::size_t>(got));
        std::vector<std::string> lines;
        // The erase runs after the body, so `end` still marks the line that was just copied. A
        // rest without a newline stays for the next call.
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1))
            lines.push_back(pending_.substr(0, end));
        return lines;
    }

private:
    int fd_;
    std::string pending_;
};

} // namespace

// The handler around the whole function also catches what the options, the TOML file and the
// control file throw, so a failed start ends with a message and the status 1.
int main(int argc, char** argv) try {
    const std::optional<Options> given = parse(argc, argv);
    if (!given) {
        std::printf("%s\n", usage);
        return 1;
    }
    const Options& options = *given;
    // Set up before the nodes, so that a signal during their start is already seen by the loop
    // below.
    os::TerminationSignals signals;
    Nodes nodes(options);
    Commands commands(options.control);
    const auto start = can::Clock::now();
    // Printed once the nodes and the command input exist, so a program that starts this one can
    // wait for the line before it sends anything.
    say("ready");
    // The timeout of zero makes this a mere look at the signals, as the loop has to keep the bus
    // going.
    while (!os::waitReadable(signals.descriptor(), std::chrono::milliseconds::zero())) {
        // The bus gets the time since the start, not the time since the last round.
        nodes.pump(std::chrono::duration_cast<std::chrono::milliseconds>(can::Clock::now() - start));
        for (const std::string& line : commands.take())
            if (!line.empty() && !nodes.command(line))
                say("bad command: " + line);
        // Limits the load of the polling; timed actions of the devices are therefore met to about
        // a millisecond at best.
        std::this_thread::sleep_for(1ms);
    }
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "cannode: %s\n", error.what());
    return 1;
}
