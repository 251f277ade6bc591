// A client of a motor's `imotor` port, as the classes that drive a motor have one: its answers and the callbacks in
// the order they came.
#pragma once

#include "platform/vorn/interfaces/imotor.hpp"
#include "plugins/candrv_plugin/test/client_fixture.hpp"

#include <vector>

namespace test {

struct Mover {
    explicit Mover(const vorn::Str& address) { attach(port, address); }

    std::optional<int16_t> answer;
    int opens = 0;
    int done = 0;
    int faults = 0;
    std::vector<bool> moves;
    std::vector<double> positions;
    imotor::Client port{{.cbOpen = [this] { ++opens; },
                         .cbRespond = [this](int16_t status) { answer = status; },
                         .cbMove = [this](bool moving) { moves.push_back(moving); },
                         .cbPosition = [this](double position) { positions.push_back(position); },
                         .cbDone = [this] { ++done; },
                         .cbFault = [this] { ++faults; }}};
};

} // namespace test
