// The client's end of a channel's command and response mailboxes.
#pragma once

#include "acquisition/protocol.hpp"
#include "acquisition/shared_sync.hpp"

#include <initializer_list>

namespace zel {

/// For one thread. Each command returns the server's answer (negative: it failed), or -1 if the
/// mailboxes are not open or no answer came within two seconds.
class ControlSvr {
public:
    /// Opens the mailboxes, or creates them if the server is not there yet. 0 or -1.
    int32_t init(const std::string& channel);

    int32_t sendConfigure(uint32_t xOffset, const acq::Geometry& geometry);
    int32_t sendSetFlipH(bool flipH);
    int32_t sendStart();
    int32_t sendStop();

private:
    bool isOpen(const char* operation) const;
    std::optional<int32_t> exchange(const char* operation, std::initializer_list<uint32_t> words);

    std::optional<acq::SharedMemSync> mCtrlBox;
    std::optional<acq::SharedMemSync> mRspBox;
};

} // namespace zel
