// The other end of a channel, for tests; platform/vorn/testing/ipc.hpp drives it.
//
// ipcpeer server CHANNEL
//     Serves CHANNEL as scripted through the channel "CHANNEL control". Requests that begin with an int32 code get
//     the reply set for that code, else int32 -1; every request and end of a process is logged.
// ipcpeer client CHANNEL STEP...
//     Opens a sender on CHANNEL, takes the steps in order and then waits to be killed, printing each outcome and
//     each pulse. A step is send=HEX (without waiting), ask=HEX or ask=*N (N bytes, byte i being i % 251).
//     In HEX, {P} stands for the handle of pulse code P. Lines: "opened PID", "sent RESULT", "reply RESULT HEX" (the
//     reply's first 64 KiB), "pulse CODE", and "done" after the last step.
#include "platform/vorn/ipc/pulses.hpp"
#include "platform/vorn/ipc/receiver.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/testing/ipc.hpp"

#include <fmt/format.h>
#include <map>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

void say(const std::string& line) {
    fmt::print("{}\n", line);
    std::fflush(stdout);
}

std::int32_t codeOf(std::string_view bytes) {
    std::int32_t code = -1;
    if (bytes.size() >= 4)
        std::memcpy(&code, bytes.data(), 4);
    return code;
}

class Server {
public:
    explicit Server(const std::string& channel)
        : channel_(channel, [this](const vorn::ipcmsg& m) { serve(m); }),
          control_(channel + " control", [this](const vorn::ipcmsg& m) { control(m); }) {}

private:
    struct Rule {
        std::optional<std::string> reply; // nothing: never answered
        std::vector<std::size_t> pulses;  // offsets of handles to fire first
    };

    void serve(const vorn::ipcmsg& message) {
        if (message.rcvid == 0) {
            log_ += fmt::format("death {} {}\n", message.pid, message.connection);
            return;
        }
        std::string bytes(message.size, '\0');
        channel_.read(message.rcvid, bytes.data(), bytes.size());
        log_ += fmt::format("request {} {} {}\n", message.pid, message.connection, test::hex(bytes));
        const auto rule = rules_.find(codeOf(bytes));
        if (rule == rules_.end()) {
            const std::int32_t failure = -1;
            channel_.resp(message.rcvid, &failure, sizeof failure);
            return;
        }
        for (const std::size_t offset : rule->second.pulses)
            log_ += fmt::format("fired {}\n", vorn::ipcman::trigger_sigpulse(test::pulseAt(bytes, offset)));
        if (rule->second.reply)
            channel_.resp(message.rcvid, rule->second.reply->data(), rule->second.reply->size());
    }

    void control(const vorn::ipcmsg& message) {
        if (message.rcvid == 0)
            return;
        std::string text(message.size, '\0');
        control_.read(message.rcvid, text.data(), text.size());
        const std::string answer = perform(text);
        control_.resp(message.rcvid, answer.data(), answer.size());
    }

    std::string perform(const std::string& command) {
        std::istringstream words(command);
        std::string verb, hex;
        std::int32_t code = 0;
        words >> verb;
        if (verb == "log")
            return log_;
        if (verb == "fire") {
            words >> hex;
            return std::to_string(vorn::ipcman::trigger_sigpulse(test::pulseAt(test::unhex(hex), 0)));
        }
        words >> code;
        if (verb == "answer") {
            words >> hex;
            rules_[code].reply = test::unhex(hex);
        } else if (verb == "silence") {
            rules_[code].reply.reset();
        } else if (verb == "pulse-first") {
            for (std::size_t offset = 0; words >> offset;)
                rules_[code].pulses.push_back(offset);
        } else {
            return "unknown command";
        }
        return "ok";
    }

    std::map<std::int32_t, Rule> rules_;
    std::string log_;
    vorn::ipcrcv channel_;
    vorn::ipcrcv control_;
};

class Client {
public:
    explicit Client(const std::string& channel) {
        if (sender_.open(channel) < 0)
            throw std::runtime_error("cannot open " + channel);
        pulses_.registerOn(sender_);
        say(fmt::format("opened {}", ::getpid()));
    }

    void take(const std::string& step) {
        const auto equals = step.find('=');
        const std::string verb = step.substr(0, equals), argument = step.substr(equals + 1);
        const std::string request =
            argument.starts_with('*') ? pattern(std::stoul(argument.substr(1))) : test::unhex(withHandles(argument));
        const vorn::ipcpart part{request.data(), request.size()};
        if (verb == "send")
            return say(fmt::format("sent {}", sender_.send(std::span(&part, 1))));
        std::string reply(1 << 16, '\0');
        const vorn::ipcdest room{reply.data(), reply.size()};
        const int result = sender_.sendv(std::span(&part, 1), std::span(&room, 1));
        reply.resize(std::clamp(result, 0, int(reply.size())));
        say(fmt::format("reply {} {}", result, test::hex(reply)));
    }

private:
    static std::string pattern(std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i % 251);
        return bytes;
    }

    std::string withHandles(const std::string& hex) const {
        static const std::regex handle(R"(\{(-?\d+)\})");
        std::string out;
        auto last = hex.cbegin();
        for (std::sregex_iterator match(hex.begin(), hex.end(), handle), end; match != end; ++match) {
            out.append(last, (*match)[0].first);
            const auto pulse = vorn::ipcman::make_sigpulse(sender_, std::int16_t(std::stoi((*match)[1])));
            out += test::hex({reinterpret_cast<const char*>(pulse.data()), pulse.size()});
            last = (*match)[0].second;
        }
        return out.append(last, hex.cend());
    }

    vorn::ipcsnd sender_;
    vorn::pulshnd pulses_{[](std::int16_t code) { say(fmt::format("pulse {}", code)); }};
};

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.size() < 2)
        return 2;
    if (words[0] == "server") {
        Server server(words[1]);
        say("serving " + words[1]);
        vorn::loop().run();
        return 0;
    }
    Client client(words[1]);
    for (std::size_t step = 2; step < words.size(); ++step)
        client.take(words[step]);
    say("done");
    vorn::loop().run();
}
