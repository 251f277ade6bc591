// Timing for benchmarks that print the ratio of two durations measured in one run.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>

namespace bench {

/// The shortest time of each job, in ms. The jobs take turns, so that other load on the machine hits all alike.
template <class... Jobs>
std::array<double, sizeof...(Jobs)> shortestTimes(int rounds, Jobs&&... jobs) {
    const auto time = [](auto& job) {
        const auto start = std::chrono::steady_clock::now();
        job();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    std::array shortest{time(jobs)...};
    for (int round = 1; round < rounds; ++round) {
        auto best = shortest.begin();
        ((*best = std::min(*best, time(jobs)), ++best), ...);
    }
    return shortest;
}

} // namespace bench
