#include "platform/vorn/testing/ipc.hpp"

#include <fmt/format.h>
#include <sstream>

namespace test {

std::string hex(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes)
        text += fmt::format("{:02x}", static_cast<unsigned char>(byte));
    return text;
}

std::string unhex(std::string_view text) {
    if (text.size() % 2 != 0 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        throw std::invalid_argument(fmt::format("\"{}\" is not hexadecimal bytes", text));
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
    return bytes;
}

vorn::sigpulse pulseAt(std::string_view request, std::size_t offset) {
    vorn::sigpulse pulse{};
    if (offset + pulse.size() <= request.size())
        std::memcpy(pulse.data(), request.data() + offset, pulse.size());
    return pulse;
}

IpcServer::IpcServer(const std::string& channel) : process_("ipcpeer", {"server", channel}) {
    if (!process_.waitForLine("serving") || !test::waitFor([&] { return control_.open(channel + " control") == 0; }))
        throw std::runtime_error("ipcpeer does not serve " + channel + ": " + process_.errors());
}

std::string IpcServer::command(const std::string& text) {
    const vorn::ipcpart part{text.data(), text.size()};
    std::string reply(1 << 20, '\0');
    const vorn::ipcdest room{reply.data(), reply.size()};
    const int size = control_.sendv(std::span(&part, 1), std::span(&room, 1));
    if (size < 0 || size > int(reply.size()))
        throw std::runtime_error("ipcpeer does not answer: " + process_.errors());
    reply.resize(size);
    return reply;
}

void IpcServer::answer(std::int32_t code, const std::string& reply) {
    command(fmt::format("answer {} {}", code, hex(reply)));
}

void IpcServer::silence(std::int32_t code) {
    command(fmt::format("silence {}", code));
}

void IpcServer::pulseFirst(std::int32_t code, const std::vector<std::size_t>& offsets) {
    command(fmt::format("pulse-first {} {}", code, fmt::join(offsets, " ")));
}

int IpcServer::fire(const vorn::sigpulse& pulse) {
    return std::stoi(command("fire " + hex({reinterpret_cast<const char*>(pulse.data()), pulse.size()})));
}

std::vector<IpcEvent> IpcServer::events() {
    std::vector<IpcEvent> events;
    std::istringstream lines(command("log"));
    for (std::string kind, bytes; lines >> kind;) {
        IpcEvent& event = events.emplace_back();
        if (kind == "fired") {
            event.kind = IpcEvent::Fired;
            lines >> event.bytes;
            continue;
        }
        lines >> event.pid >> event.connection;
        event.kind = kind == "death" ? IpcEvent::Death : IpcEvent::Request;
        if (event.kind == IpcEvent::Request && lines >> bytes)
            event.bytes = unhex(bytes);
    }
    return events;
}

std::vector<IpcEvent> IpcServer::waitFor(IpcEvent::Kind kind, std::size_t count) {
    std::vector<IpcEvent> found;
    const bool enough = test::waitFor([&] {
        found.clear();
        for (IpcEvent& event : events())
            if (event.kind == kind)
                found.push_back(std::move(event));
        return found.size() >= count;
    });
    if (!enough)
        throw std::runtime_error(fmt::format("ipcpeer has seen {} of {} such events", found.size(), count));
    return found;
}

} // namespace test
