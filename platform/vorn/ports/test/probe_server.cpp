#include "platform/vorn/ports/test/probe_server.hpp"

#include <fmt/core.h>

#include <map>
#include <sstream>

using vorn::cltpctxt;

namespace {

template <class T>
T next(std::istream& arguments) {
    T value{};
    arguments >> value;
    return value;
}

} // namespace

ProbeServer::ProbeServer(const std::string& address) : mPort(std::make_unique<iprobe::Server>(mQueue, handlers())) {
    mPort->provide(address);
}

iprobe::Server::Handlers ProbeServer::handlers() {
    return {
        .attachreq = [this] { return !mRefuse; },
        .attachackn = [this](const cltpctxt& client) { mClients.push_back(client); },
        .detach = [this](const cltpctxt& client) { log(fmt::format("detach({})", client.data<int>())); },
        .abort = [this] { log("abort"); },
        .getValue = [this](const cltpctxt& client) { return mValue + client.data<int>(); },
        .getLabel = [this] { return mLabel.empty() ? std::nullopt : std::optional(mLabel); },
        .work =
            [this](const cltpctxt& request, std::int32_t job) {
                log(fmt::format("work({})", job));
                mRequests.push_back(request);
                iprobe::Server::work_setres(request, 2 * job);
            },
        .echo = [](const cltpctxt& request,
                   const vorn::Mrcrd& items) { iprobe::Server::echo_respond(request, items, std::ssize(items)); },
        .describe =
            [this](const cltpctxt& request, const vorn::Out<vorn::Mrcrd>& rows,
                   const vorn::Out<std::int32_t>& counter) {
                log(fmt::format("describe({},{})", rows.peek().descriptor().size(), rows.peek().size()));
                mRequests.push_back(request);
                rows->append().set(iprobe::Item::Name, "new");
                ++*counter;
            },
        .setNumber =
            [this](const cltpctxt& request, std::int32_t number) {
                log(fmt::format("setNumber({})", number));
                request.data<int>() = number;
                request.respond(7);
            },
    };
}

void ProbeServer::perform(const std::string& script) {
    std::istringstream commands(script);
    for (std::string line; std::getline(commands, line, ';');) {
        std::istringstream words(line);
        performOne(next<std::string>(words), words);
    }
}

void ProbeServer::performOne(const std::string& command, std::istream& arguments) {
    const auto number = [&] { return next<int>(arguments); };
    const auto request = [&] { return mRequests.at(number()); };
    const auto client = [&] { return mClients.at(number()); };
    const std::map<std::string, std::function<void()>> commands{
        {"open", [&] { mPort->open(); }},
        {"close", [&] { mPort->close(); }},
        {"finish", [&] { mPort->finish(); }},
        {"provide", [&] { mPort->provide(); }},
        {"destroy", [&] { mPort.reset(); }},
        {"halt", [&] { mQueue.halt(); }},
        {"run", [&] { mQueue.run(); }},
        {"refuse", [&] { mRefuse = number(); }},
        {"label", [&] { mLabel = next<std::string>(arguments); }},
        {"answer", [&] { request().respond(0); }},
        {"fail", [&] { request().respond(-3); }},
        {"answerWith",
         [&] {
             const cltpctxt answered = request();
             answered.respond(number());
         }},
        {"answerClient", [&] { client().respond(1); }},
        {"wrongResults", [&] { iprobe::Server::echo_setres(request(), {}, 99); }},
        {"value",
         [&] {
             mValue = number();
             mPort->cbValue();
         }},
        {"ping", [&] { mPort->cbPing(); }},
        {"pingClient", [&] { mPort->cbPing(client()); }},
        {"pingNobody", [&] { mPort->cbPing(cltpctxt{}); }},
        {"report", [&] { mPort->cbReport({.Number = number()}); }},
        {"storeReport", [&] { mPort->setReport({.Number = number()}); }},
        {"raiseReport", [&] { mPort->cbReport(); }},
        {"note", [&] { mPort->cbNote(next<std::string>(arguments)); }},
    };
    commands.at(command)();
}

void ProbeServer::log(const std::string& entry) {
    mLog += mLog.empty() ? entry : " " + entry;
}

std::string ProbeServer::takeLog() {
    return std::exchange(mLog, {});
}
