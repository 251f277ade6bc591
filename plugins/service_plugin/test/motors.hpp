// An iris or traverse motor that a test moves; it logs every command, which the service pages never send.
#pragma once

#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/testing/ports.hpp"

namespace test {

struct Motor {
    Motor(const vorn::Str& address, double at) : position(at) { serveAt(port, address); }

    /// Reports a new position.
    void at(double now) {
        position = now;
        port.cbPosition();
        settle();
    }

    double position;
    Script script;
    imotor::Server port{{.getPosition = [this] { return position; },
                         .run = script.handler("run"),
                         .gotoabs = script.handler("gotoabs"),
                         .gotorel = script.handler("gotorel"),
                         .stop = script.handler("stop")}};
};

} // namespace test
