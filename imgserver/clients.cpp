#include "imgserver/clients.hpp"

#include <algorithm>

namespace imgserver {

AppClient::AppClient(int pulses, PulseFirer fire, std::chrono::milliseconds alivePeriod)
    : pulses_(pulses), fire_(std::move(fire)), period_(alivePeriod), timer_([this] { alive(); }) {
    timer_.arm(period_);
}

void AppClient::alive() {
    fire(0);
    timer_.arm(period_); // whether or not a client is registered
}

int AppClient::registerClient(int32_t pid, int32_t connection, std::vector<vorn::sigpulse> handles) {
    if (registered_ || int(handles.size()) != pulses_)
        return -1;
    pid_ = pid;
    connection_ = connection;
    handles_ = std::move(handles);
    registered_ = true;
    return 0;
}

int AppClient::unregisterClient(int32_t pid) {
    if (!registered_ || pid != pid_)
        return -1;
    registered_ = false;
    pid_ = connection_ = 0;
    handles_.clear();
    results_.clear();
    return 0;
}

void AppClient::fire(int pulse) {
    if (registered_ && pulse >= 0 && pulse < int(handles_.size()))
        fire_(handles_[pulse]);
}

void AppClient::queueResult(int16_t camera, int16_t result) {
    if (!registered_)
        return;
    results_.emplace_back(camera, result);
}

std::optional<std::pair<int16_t, int16_t>> AppClient::takeResult() {
    if (results_.empty())
        return std::nullopt;
    const auto first = results_.front();
    results_.pop_front();
    return first;
}

void AppClient::removeResult(int16_t camera) {
    const auto found = std::ranges::find(results_, camera, &std::pair<int16_t, int16_t>::first);
    if (found != results_.end())
        results_.erase(found);
}

} // namespace imgserver
