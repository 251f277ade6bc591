// The image server's parts, put together: configuration, filter, request server, cameras and composition. What
// the program adds is its command line, the channel and the screens.
#pragma once

#include "imgserver/composition.hpp"
#include "imgserver/config.hpp"
#include "imgserver/filter.hpp"
#include "imgserver/manager.hpp"
#include "imgserver/requests.hpp"

namespace imgserver {

/// A channel of the transport, served by whoever `serve` names.
class IpcChannel final : public Channel {
public:
    explicit IpcChannel(const std::string& name);

    void serve(std::function<void(const vorn::ipcmsg&)> handler) { handler_ = std::move(handler); }

    int read(int32_t rcvid, void* into, std::size_t size) override { return receiver_.read(rcvid, into, size); }
    int respv(int32_t rcvid, std::span<const vorn::ipcpart> parts) override { return receiver_.respv(rcvid, parts); }
    int fire(const vorn::sigpulse& pulse) override { return vorn::ipcman::trigger_sigpulse(pulse); }

private:
    std::function<void(const vorn::ipcmsg&)> handler_;
    vorn::ipcrcv receiver_;
};

class Server {
public:
    /// Searches the network cameras before it returns.
    Server(Channel& channel, Screen& screen, const ManagerSettings& cameras);

    RequestServer& requests() { return requests_; }
    CamobjMng& cameras() { return cameras_; }
    Icu& icu() { return icu_; }
    Filter& filter() { return filter_; }

private:
    SvrCfg config_;
    Filter filter_;
    RequestServer requests_;
    CamobjMng cameras_;
    Icu icu_;
};

} // namespace imgserver
