// press_client: the interfaces of the whole press as a script reaches them. It reads one command a line from standard
// input and answers each with one line; between commands it runs the loop, and reports what a watched input does.
//
//     alive ADDRESS...      "alive ADDRESS" for each configuration server (iconfig) that answers a query, else
//                           "dead ADDRESS"
//     grab ADDRESS          "grabbed ADDRESS WIDTH HEIGHT" for an image of that capture (iimgcpt), else "fault ADDRESS"
//     imgserver CHANNEL     "version CHANNEL MAJOR.MINOR.PATCH" from the image server, else "silent CHANNEL"
//     speed ADDRESS         "speed ADDRESS MM/S" of a web drive (iwebdrive), else "silent ADDRESS"
//     note TEXT             stores TEXT as the comment of the default job's description, committed: "noted TEXT"
//                           or "refused"
//     comment               "comment {TEXT}", the comment of the default job's description in its text form, or
//                           "comment refused"
//     watch ADDRESS         follows a digital input (idigin): "open ADDRESS STATE", "state ADDRESS STATE" and
//                           "closed ADDRESS", each when it happens
//     follow ADDRESS        follows a web encoder (iencoder): "open ADDRESS RESOLUTION" and "closed ADDRESS", each
//                           when it happens
// Every wait is limited; the first line is "ready", and a request that cannot be made is answered "error WHY".

#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/trigger_ifc/iencoder.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "ifaces/vistral_ifc/zurovo.hpp"
#include "platform/vorn/interfaces/iconfig.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/ipc/sender.hpp"
#include "platform/vorn/remote/remote_ports.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/common/testing/database.hpp"

#include <fmt/core.h>

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <sstream>

namespace {

using namespace std::chrono_literals;

constexpr auto limit = 20s;
const vorn::Strpair job{"DefJob", "JobDscr"}; ///< one row: the default job's description

void say(const std::string& line) {
    std::cout << line << std::endl;
}

/// Attaches and waits until the port opens; false if it does not within `limit`.
bool opened(vorn::Cltp& port, const std::string& address) {
    port.attach(address);
    return test::runUntil([&] { return port.isopen(); }, limit);
}

/// A server that answers a begin, even with -1 while another client holds the transaction, runs.
bool alive(const std::string& address) {
    iconfig::Client config;
    if (!opened(config, address))
        return false;
    // A query takes no transaction, so that it never keeps the configuration manager from the server's.
    return test::answer(config, config.query(vorn::Mrcrd{})) == -1;
}

void grab(const std::string& address) {
    std::optional<vorn::image> picture;
    bool fault = false;
    iimgcpt::Client capture;
    capture.setHandlers({.cbDone = [&] { picture = capture.read_image(); }, .cbFault = [&] { fault = true; }});
    if (opened(capture, address) && test::answer(capture, capture.grab()) == 0 &&
        test::runUntil([&] { return picture || fault; }, limit) && picture && picture->width() > 0)
        say(fmt::format("grabbed {} {} {}", address, picture->width(), picture->height()));
    else
        say("fault " + address);
}

void version(const std::string& channel) {
    vorn::ipcsnd sender;
    const auto code = static_cast<std::int32_t>(zurovo::Request::getInfo);
    std::int32_t status = -1;
    std::uint16_t numbers[3] = {};
    const vorn::ipcpart request[] = {{&code, sizeof code}};
    const vorn::ipcdest reply[] = {{&status, sizeof status}, {numbers, sizeof numbers}};
    if (sender.open(channel) == 0 && sender.sendv(request, reply) > 0 && status == 0)
        say(fmt::format("version {} {}.{}.{}", channel, numbers[0], numbers[1], numbers[2]));
    else
        say("silent " + channel);
}

void speed(const std::string& address) {
    iwebdrive::Client drive;
    if (opened(drive, address))
        say(fmt::format("speed {} {}", address, drive.getSpeed().value_or(-1)));
    else
        say("silent " + address);
}

/// The inputs being watched, each with the state it last reported.
class Watches {
public:
    void add(const std::string& address) {
        auto& port = ports_[address];
        port.setHandlers({.cbOpen = [this, address] { reportOpen(address); },
                          .cbClose = [address] { say("closed " + address); },
                          .cbState = [address](bool state) { say(fmt::format("state {} {}", address, int(state))); }});
        port.attach(address);
    }

private:
    void reportOpen(const std::string& address) {
        say(fmt::format("open {} {}", address, int(ports_.at(address).getState().value_or(false))));
    }

    std::map<std::string, idigin::Client> ports_;
};

/// The encoders being followed.
class Encoders {
public:
    void add(const std::string& address) {
        auto& port = ports_[address];
        port.setHandlers(
            {.cbOpen = [this, address] { reportOpen(address); }, .cbClose = [address] { say("closed " + address); }});
        port.attach(address);
    }

private:
    void reportOpen(const std::string& address) {
        say(fmt::format("open {} {}", address, ports_.at(address).getResolution().value_or(0)));
    }

    std::map<std::string, iencoder::Client> ports_;
};

struct Followed {
    Watches inputs;
    Encoders encoders;
};

void serve(const std::string& line, Followed& followed) {
    std::istringstream words(line);
    std::string verb, word;
    words >> verb;
    std::vector<std::string> arguments;
    while (words >> word)
        arguments.push_back(word);
    if (verb == "alive") {
        for (const std::string& address : arguments)
            say((alive(address) ? "alive " : "dead ") + address);
    } else if (verb == "grab" && arguments.size() == 1) {
        grab(arguments[0]);
    } else if (verb == "imgserver" && arguments.size() == 1) {
        version(arguments[0]);
    } else if (verb == "speed" && arguments.size() == 1) {
        speed(arguments[0]);
    } else if (verb == "note" && arguments.size() == 1) {
        test::Database store("press.database");
        store.begin();
        const bool done =
            store.update(job, test::rows("{Comment:string}{" + arguments[0] + "}")) == 0 && store.commit() == 0;
        say(done ? "noted " + arguments[0] : "refused");
    } else if (verb == "comment") {
        test::Database store("press.database");
        say("comment " + store.text(job, "Comment:string"));
    } else if (verb == "watch" && arguments.size() == 1) {
        followed.inputs.add(arguments[0]);
    } else if (verb == "follow" && arguments.size() == 1) {
        followed.encoders.add(arguments[0]);
    } else {
        say("bad command: " + line);
    }
}

} // namespace

int main() {
    const vorn::RemotePorts remotePorts;
    Followed followed;
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    say("ready");
    std::string pending;
    for (;;) {
        char bytes[512];
        const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (count == 0)
            return 0;
        if (count > 0)
            pending.append(bytes, std::size_t(count));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            try {
                serve(pending.substr(0, end), followed);
            } catch (const std::exception& error) { // a server that is not there
                say(fmt::format("error {}", error.what()));
            }
        }
        (void)test::runUntil([] { return false; }, 10ms);
    }
}
