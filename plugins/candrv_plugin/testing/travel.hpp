// The move of a simulated drive: it starts at some tick of the bus and has arrived once its move time has passed.
// The drive decides what its target and a homing mean.
#pragma once

#include <chrono>
#include <cstdint>

namespace test {

class Travel {
public:
    int32_t target = 0;  ///< where a move ends
    bool homing = false; ///< a homing, which ends at the reference instead
    /// Starts a move at the last tick; a drive that is stuck takes the start but never moves.
    void start(bool moves = true) {
        travelling_ = moves;
        began_ = now_;
    }
    void stop() { travelling_ = false; }

    /// The tick at `now`: true once, at the first tick at least `moveTime` after the start.
    bool arrived(std::chrono::milliseconds now, std::chrono::milliseconds moveTime) {
        now_ = now;
        if (!travelling_ || now - began_ < moveTime)
            return false;
        travelling_ = false;
        return true;
    }

private:
    bool travelling_ = false;
    std::chrono::milliseconds now_{0};
    std::chrono::milliseconds began_{0};
};

} // namespace test
