// A motor that a test plays: it logs its requests, starts moving when a relative move is granted and ends the move
// when the test says so.
#pragma once

#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/loop.hpp"

namespace test {

struct ScriptedMotor {
    Script script;
    bool moving = false;
    double position = 0;
    int aborts = 0;
    vorn::cltpctxt mover;
    imotor::Server port{{
        .abort = [this](const vorn::cltpctxt&) { ++aborts; },
        .getMove = [this] { return moving; },
        .getPosition = [this] { return position; },
        .gotorel =
            [this](const vorn::cltpctxt& client, double distance, double speed) {
                script.serve(
                    client, "gotorel",
                    [this, client, distance] {
                        mover = client;
                        position += distance;
                        setMoving(true);
                    },
                    distance, speed);
            },
        .stop = [this](const vorn::cltpctxt& client) { script.serve(client, "stop", [this] { setMoving(false); }); },
    }};

    explicit ScriptedMotor(const vorn::Str& address) { serveAt(port, address); }

    void setMoving(bool on) {
        moving = on;
        port.cbMove();
    }
    /// The move ends: the mover hears cbDone.
    void arrive() {
        setMoving(false);
        port.cbDone(mover);
        settle();
    }
    void fail() {
        setMoving(false);
        port.cbFault(mover);
        settle();
    }
};

} // namespace test
