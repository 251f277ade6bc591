// A pair of ports between components of one process that carries plain calls: no queue, no thread, no lock.
// Connecting, opening and closing happen on the main thread.
#pragma once

#include "zel/src/tools/log.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace zel {

template <class Servc, class Callb>
class DirectCltPort;

/// Serves `Servc` and tells its clients' `Callb`, in the order of their registration, when it opens and closes.
template <class Servc, class Callb>
class DirectSvrPort {
public:
    using Client = DirectCltPort<Servc, Callb>;

    /// `name` starts the port's log lines.
    DirectSvrPort(const char* name, Servc* servc) : mName(name), mServc(servc) {
        ZEL_LOG(DEBUG) << mName << "::" << mName << "()";
    }
    DirectSvrPort(const DirectSvrPort&) = delete;
    DirectSvrPort& operator=(const DirectSvrPort&) = delete;
    ~DirectSvrPort() {
        for (Client* client : mClients)
            client->mSvrPort = nullptr;
    }

    void open() {
        if (std::exchange(mOpen, true))
            return;
        ZEL_LOG(DEBUG) << mName << "::open()";
        for (Callb* callb : callbacks())
            callb->cbOpen(*this);
    }

    void close() {
        if (!std::exchange(mOpen, false))
            return;
        ZEL_LOG(DEBUG) << mName << "::close()";
        for (Callb* callb : callbacks())
            callb->cbClose(*this);
    }

    bool isOpen() const { return mOpen; }

    std::vector<Callb*> callbacks() const {
        std::vector<Callb*> all;
        for (const Client* client : mClients)
            all.push_back(client->mCallb);
        return all;
    }

private:
    friend Client;

    void registerClient(Client* client) {
        ZEL_LOG(STARTUP) << mName << "::registerClient(): client=" << client;
        if (std::ranges::count(mClients, client) > 0) {
            const std::string problem = std::string(mName) + "::registerClient(): Client is already registered";
            ZEL_LOG(ERROR) << problem;
            throw ZelException(problem);
        }
        mClients.push_back(client);
    }

    void unregisterClient(Client* client) {
        ZEL_LOG(STARTUP) << mName << "::unregisterClient(): client=" << client;
        std::erase(mClients, client);
    }

    const char* mName;
    Servc* mServc;
    std::vector<Client*> mClients;
    bool mOpen = false;
};

/// Either port of a pair may end first. One that connects to an open port gets no `cbOpen`.
template <class Servc, class Callb>
class DirectCltPort {
public:
    using Server = DirectSvrPort<Servc, Callb>;

    explicit DirectCltPort(Callb* callb) : mCallb(callb) {}
    DirectCltPort(const DirectCltPort&) = delete;
    DirectCltPort& operator=(const DirectCltPort&) = delete;
    ~DirectCltPort() { disconnect(); }

    void connect(Server& server) {
        server.registerClient(this);
        disconnect();
        mSvrPort = &server;
    }

    void disconnect() {
        if (mSvrPort)
            std::exchange(mSvrPort, nullptr)->unregisterClient(this);
    }

    bool isConnected() const { return mSvrPort != nullptr; }
    bool isOpen() const { return mSvrPort && mSvrPort->isOpen(); }

protected:
    Servc& servc() const {
        if (!mSvrPort)
            throw ZelException("the format port is not connected");
        return *mSvrPort->mServc;
    }

private:
    friend Server;

    Callb* mCallb;
    Server* mSvrPort = nullptr;
};

} // namespace zel
