// pressclient: what examples/press/demo asks of the press's functions beyond the inspection line, as an operator or a
// neighbouring program would ask it, on the functions' own clients and panel elements. It finds the press through
// VORN_BROKER; docs/programs/pressclient.md lists the sub-commands.

#include "examples/press/pressclient/commands.hpp"
#include "platform/vorn/remote/remote_ports.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace pressclient {

// The lambda runs on the first call alone and its result is kept. If it throws, the static stays
// unset and the next call reads the variable again.
double patience() {
    static const double factor = [] {
        const char* given = std::getenv("PRESSCLIENT_PATIENCE");
        if (given == nullptr)
            return 1.0;
        const double value = number(given, "PRESSCLIENT_PATIENCE");
        // Written as !(value > 0) so that a NaN, which number() lets through, is refused along
        // with 0 and negatives; isfinite then refuses "inf".
        if (!(value > 0) || !std::isfinite(value))
            throw Refused(fmt::format("PRESSCLIENT_PATIENCE must lie above 0, not {}", given));
        return value;
    }();
    return factor;
}

// Takes the unscaled time, so callers must not apply the factor themselves: 20 s at a factor of
// 0.05 gives 20000 * 0.05 = 1000 ms.
std::chrono::milliseconds patient(std::chrono::milliseconds time) {
    constexpr double longest = 1e12; // ms, some 30 years, which any factor keeps within the clock's range
    return std::chrono::milliseconds(std::llround(std::min(double(time.count()) * patience(), longest)));
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return test::runUntil(done, patient(limit));
}

void await(const std::string& what, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (!waitUntil(done, limit))
        throw Refused(fmt::format("waited in vain for {} ({:g} s)", what, double(patient(limit).count()) / 1000));
}

// The condition never holds, so the loop is driven for the whole time; running out is the expected
// end and its result is dropped.
void pause(std::chrono::milliseconds time) {
    (void)test::runUntil([] { return false; }, patient(time));
}

// The first field must not be empty, since a tab goes in only once there is text before it. Later
// empty fields keep their tab, as in "machine\tDefJob\t".
void line(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& field : fields)
        out += (out.empty() ? "" : "\t") + field;
    std::cout << out << std::endl;
}

// The whole text must be used up, so "12mm" and "" are refused. "inf" and "nan" do parse, so a
// caller that needs a finite value has to check for it.
double number(const std::string& text, const std::string& what) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        throw Refused(fmt::format("{} must be a number, not \"{}\"", what, text));
    return value;
}

std::string text(double value) {
    return fmt::format("{:g}", value);
}

} // namespace pressclient

namespace {

void usage(std::ostream& out) {
    out << "usage: pressclient COMMAND ARGUMENTS\n";
    for (const pressclient::Command& command : pressclient::commands())
        out << fmt::format("  {} {}\n      {}\n", command.name, command.usage, command.does);
    out << "PRESSCLIENT_PATIENCE=FACTOR lengthens every wait FACTOR times, for a press that runs slower.\n";
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
        // Help that was asked for is a success on standard output; a call without arguments is a
        // misuse, told on standard error with status 2.
        usage(arguments.empty() ? std::cerr : std::cout);
        return arguments.empty() ? 2 : 0;
    }
    const auto commands = pressclient::commands();
    const auto command = std::ranges::find_if(commands, [&](auto& each) { return each.name == arguments[0]; });
    if (command == commands.end()) {
        std::cerr << "pressclient: no command " << arguments[0] << "\n";
        usage(std::cerr);
        return 2;
    }
    // Reads the factor before the command starts, so that a bad one ends with status 2, like other
    // misuse, and not with 1 from within a wait.
    try {
        (void)pressclient::patience();
    } catch (const pressclient::Refused& error) {
        std::cerr << "pressclient: " << error.what() << "\n";
        return 2;
    }
    const pressclient::Arguments rest(arguments.begin() + 1, arguments.end());
    // A minimum only: further arguments reach the command, which may index those up to this count
    // unchecked.
    if (rest.size() < command->arguments) {
        std::cerr << fmt::format("usage: pressclient {} {}\n", command->name, command->usage);
        return 2;
    }
    try {
        // Lives around the command's run, and within the try, so that an exception from setting it
        // up is reported with status 1 too.
        const vorn::RemotePorts remotePorts;
        command->run(rest);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "pressclient " << command->name << ": " << error.what() << std::endl;
        return 1;
    }
}
