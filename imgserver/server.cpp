/*
 * Ties the transport's receiver to a replaceable handler and wires the server's parts together.
 */
#include "imgserver/server.hpp"

namespace imgserver {

IpcChannel::IpcChannel(const std::string& name)
    : receiver_(name, [this](const vorn::ipcmsg& message) {
          if (handler_)
              handler_(message);
      }) {}

Server::Server(Channel& channel, Screen& screen, const ManagerSettings& cameras)
    : requests_(channel, config_, filter_),
      cameras_(filter_, requests_, config_, cameras),
      icu_(config_, cameras_, filter_, screen, [this](zurovo::AppPulse pulse) { requests_.fireApp(pulse); }) {
    // Cameras and composition are built after the request server, so it gets them only now.
    requests_.attach(icu_, cameras_);
}

} // namespace imgserver
