// The thread of the multi-result. It applies each result to the current clusters, makes a copy with scaled images for
// every client that wants images, and hands the copies back to the main thread in order. It touches no port.
#pragma once

#include "platform/vorn/loop/event.hpp"
#include "zel/src/ccm/multiresult/current_clusters.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>

namespace zel::ccm::multiresult {

/// All public members are for the main thread.
class ResultWorker {
public:
    /// Runs on the main thread, once for each client's copy.
    using Send = std::function<void(const MultiResultResult::CltInfo_& client, const MultiResultResult& copy)>;

    struct Backlog {
        size_t results = 0; ///< waiting for the worker, and their first and last format
        uint32_t firstFormat = 0;
        uint32_t lastFormat = 0;
        size_t copies = 0; ///< waiting for the main thread
    };

    /// `name` is the component's, for the log.
    ResultWorker(std::string name, Send send);

    void push(MultiResultResult result);
    /// Forgets the current clusters and all work; nothing that was pushed before has any effect afterwards. Waits at
    /// most for one client's copy.
    void stop();

    const CurrentClusters& clusters() const { return mClusters; }
    Backlog backlog() const;

private:
    struct Job {
        MultiResultResult result;
        uint64_t generation;
    };
    struct Output {
        MultiResultResult::CltInfo_ client;
        MultiResultResult copy;
    };

    void threadFunc(std::stop_token end);
    std::optional<Job> nextJob(std::stop_token end);
    void processThread(Job& job);
    void evt_cbResult();

    const std::string mName;
    const Send mSend;
    CurrentClusters mClusters;
    std::atomic<uint64_t> mGeneration = 0; ///< raised by `stop`

    /// Held while a result is processed, and by `stop`. The other mutexes may be taken under it, one at a time.
    std::mutex mProcessMutex;
    mutable std::mutex mPQMutex;
    std::condition_variable_any mCondition;
    std::deque<Job> mPQ;
    mutable std::mutex mOMutex;
    std::deque<Output> mO;

    vorn::kernel_event mEvtCbResult{[this] { evt_cbResult(); }};
    std::jthread mThread; ///< last, so that it is joined before anything that it uses ends
};

} // namespace zel::ccm::multiresult
