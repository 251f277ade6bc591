// The server of the port scenarios. It is driven by text and reports as text, so that it can as well run
// in another process.
#pragma once

#include "platform/vorn/ports/test/iprobe.hpp"

#include <istream>

class ProbeServer {
public:
    /// Provided at `address`, and closed.
    explicit ProbeServer(const std::string& address);

    /// Carries out commands separated by ";", all within this call.
    void perform(const std::string& script);
    /// What the handlers have seen since the last call, separated by blanks.
    std::string takeLog();

private:
    iprobe::Server::Handlers handlers();
    void performOne(const std::string& command, std::istream& arguments);
    void log(const std::string& entry);

    vorn::commque mQueue;
    std::unique_ptr<iprobe::Server> mPort;
    std::vector<vorn::cltpctxt> mClients;  ///< every client that ever attached
    std::vector<vorn::cltpctxt> mRequests; ///< every request that waits, or waited, for the test
    std::int32_t mValue = 0;
    std::string mLabel;
    std::string mLog;
    bool mRefuse = false;
};
