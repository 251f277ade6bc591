// The request queue that all server ports of one owner share.
#pragma once

#include <memory>

namespace vorn {

class RequestQueue;

/// First in, first out; starts running. A halt holds requests only: getters, attach, detach, abort, answers
/// and callbacks pass. Halt and run set a flag and do not count.
class commque {
public:
    commque();
    commque(const commque&) = delete;
    commque& operator=(const commque&) = delete;

    void halt();
    /// Held requests follow from the main loop, never inside this call.
    void run();
    bool ishalted() const;

private:
    friend class Svrp;
    std::shared_ptr<RequestQueue> mQueue;
};

} // namespace vorn
