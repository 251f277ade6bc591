// The ports of a component, for any generated interface. Each is the interface's own port class, plus: it takes its
// address from the attribute of its name, is provided or attached by the program, hears of its server only from the
// main loop, and logs an exception from a handler instead of passing it on.
#pragma once

#include "platform/vorn/ports/handler.hpp"
#include "platform/vorn/ports/multi_client.hpp"
#include "platform/vorn/ports/svrp.hpp"
#include "zel/src/frmw/component.hpp"

namespace zel::frmw {

/// `ServerPort<ilamp::Server> spLamp{this, "spLamp", {.getState = ..., .blink = ...}};`
/// A request whose handler throws is answered -1.
template <class Server>
class ServerPort final : public Server, private CommAcpt {
public:
    ServerPort(ZelComp* component, const char* name, typename Server::Handlers handlers = {})
        : Server(component->queue(), std::move(handlers)), mComponent(*component) {
        component->addPort(name, *this);
    }

private:
    using Notice = typename Server::Notice;

    void setAddress(const std::string& address) override { vorn::Svrp::setName(address); }
    void providePort() override { vorn::Svrp::provide(); }
    void finishPort() override { vorn::Svrp::finish(); }
    void setOpen(bool open) override { open ? vorn::Svrp::open() : vorn::Svrp::close(); }

    void onRequest(size_t request, const vorn::cltpctxt& client, const vorn::Box& arguments) override {
        const std::string_view operation = this->interface().requests[request].name;
        if (!mComponent.guarded(operation, [&] { Server::onRequest(request, client, arguments); }))
            client.respond(-1);
    }

    void onConnection(Notice notice, const vorn::cltpctxt& client) override {
        const char* operation = notice == Notice::Abort ? "abort" : notice == Notice::Detach ? "detach" : "attach";
        mComponent.guarded(operation, [&] { Server::onConnection(notice, client); });
    }

    ZelComp& mComponent;
};

/// Marks a client port without which its component is not ready.
inline constexpr struct Required {
} required;

namespace detail {

template <class Client>
class GuardedClient : public Client {
public:
    using Client::Client;

    /// `afterOpenOrClose` runs after the port's own cbOpen or cbClose handler.
    void belongTo(const ZelComp& component, std::function<void()> afterOpenOrClose) {
        mComponent = &component;
        mAfterOpenOrClose = std::move(afterOpenOrClose);
    }

private:
    using Notice = typename Client::Notice;

    void onConnection(Notice notice) override {
        const bool opensOrCloses = notice == Notice::Open || notice == Notice::Close;
        const char* operation = notice == Notice::Open ? "cbOpen" : notice == Notice::Close ? "cbClose" : "cbRespond";
        // The handler may destroy this port.
        const ZelComp& component = *mComponent;
        const auto after = opensOrCloses ? mAfterOpenOrClose : nullptr;
        component.guarded(operation, [&] { Client::onConnection(notice); });
        if (after)
            component.guarded(operation, after);
    }

    void onCallback(size_t callback, const vorn::Box& data) override {
        const std::string_view operation = this->interface().callbacks[callback].name;
        mComponent->guarded(operation, [&] { Client::onCallback(callback, data); });
    }

    const ZelComp* mComponent = nullptr;
    std::function<void()> mAfterOpenOrClose;
};

} // namespace detail

/// `ClientPort<ilamp::Client> scpLamp{this, "scpLamp", required, {.cbRespond = ...}};`
/// A required port sends evRscReady and evRscFault after its own cbOpen and cbClose handlers have run.
template <class Client>
class ClientPort final : public detail::GuardedClient<Client>, private CommCnct {
public:
    using Handlers = typename Client::Handlers;

    ClientPort(ZelComp* component, const char* name, Handlers handlers = {})
        : detail::GuardedClient<Client>(std::move(handlers), vorn::Delivery::MainLoop) {
        component->addPort(name, *this);
        this->belongTo(*component, [this] {
            if (mResource)
                mResource->set(this->isopen());
        });
    }

    ClientPort(ZelComp* component, const char* name, Required, Handlers handlers = {})
        : ClientPort(component, name, std::move(handlers)) {
        mResource.emplace(component);
    }

private:
    void setAddress(const std::string& address) override { vorn::Cltp::setName(address); }
    void attachPort() override { vorn::Cltp::attach(); }
    void detachPort() override { vorn::Cltp::detach(); }

    std::optional<Resource> mResource;
};

/// Stands for one server of a MultiClientPort: a whole client port, with the server's `name` and the owner's `data`.
template <class Client, class Data = std::monostate>
using Representative = typename vorn::MultiClient<detail::GuardedClient<Client>, Data>::Channel;

/// A range of representatives, one for each (name, address) pair of the attribute that is named like the port.
/// If it is required, the component is ready only while there are some and all are open.
template <class Client, class Data = std::monostate>
class MultiClientPort final : public vorn::MultiClient<detail::GuardedClient<Client>, Data>, private CommCnct {
    using Base = vorn::MultiClient<detail::GuardedClient<Client>, Data>;

public:
    using Rep = Representative<Client, Data>;
    /// Called once for each new representative.
    using MakeHandlers = std::function<typename Client::Handlers(Rep&)>;

    MultiClientPort(ZelComp* component, const char* name, MakeHandlers makeHandlers = {})
        : Base(
              [=, this](Rep& rep) {
                  rep.belongTo(*component, [this] { updateResource(); });
                  return makeHandlers ? makeHandlers(rep) : typename Client::Handlers{};
              },
              vorn::Delivery::MainLoop),
          list(component, name) {
        component->addPort(name, *this);
    }

    MultiClientPort(ZelComp* component, const char* name, Required, MakeHandlers makeHandlers = {})
        : MultiClientPort(component, name, std::move(makeHandlers)) {
        mResource.emplace(component);
    }

    /// For cbAttributes: creates and attaches the representatives, the first time that the list is not empty.
    /// Later lists are ignored. Returns whether it has created them now.
    bool createOnce() {
        if (!empty() || list->empty())
            return false;
        followList();
        return true;
    }

    /// For cbAttributes: keeps the representatives that are still listed, creates the new ones and ends the others
    /// without a callback. Owners tell their servers apart by name, so a repeated name is skipped.
    void followList() {
        vorn::Mstrpair distinct;
        for (const vorn::Strpair& pair : *list) {
            if (std::ranges::count(distinct, pair.first, &vorn::Strpair::first) == 0)
                distinct.push_back(pair);
            else
                ZEL_LOG(WARNING) << "server " << pair.first << " is listed twice; " << pair.second << " is skipped";
        }
        Base::configure(distinct);
        Base::attach();
        updateResource();
    }

    bool empty() const { return this->size() == 0; }
    /// False when there is none.
    bool allOpen() const { return !empty() && this->isopen(); }

    const Attr<vorn::Mstrpair> list;

private:
    void setAddress(const std::string&) override {}
    void attachPort() override { Base::attach(); }
    void detachPort() override { Base::detach(); }

    void updateResource() {
        if (mResource)
            mResource->set(allOpen());
    }

    std::optional<Resource> mResource;
};

} // namespace zel::frmw
