// A unit of work for a thread pool, and the owner that hears of its end.
#pragma once

#include <cstdint>
#include <memory>

namespace zel::tools {

class JobTicket {
public:
    virtual ~JobTicket() = default;

    /// False means that the job had problems; it counts as finished all the same.
    virtual bool process() = 0;

    int32_t mJobId = 0; ///< chosen by the creator; need not be unique
};

using JobTicketPtr = std::shared_ptr<JobTicket>;

/// Called on a worker thread, for one ticket at a time, in the order in which the tickets were added.
class iJobTicketOwner {
public:
    virtual ~iJobTicketOwner() = default;
    virtual void cbJobFinished(int32_t jobId) = 0;
    virtual void cbJobTicket(JobTicketPtr& ticket) = 0;
};

} // namespace zel::tools
