// Another client of the position coordinator at "coord", which takes and gives back jobs beside the positions under
// test and logs what the coordinator tells it.
#pragma once

#include "ifaces/vistral_ifc/iposcoord.hpp"
#include "platform/vorn/testing/ports.hpp"

#include <string>

struct CoordinatorRival {
    CoordinatorRival() { test::connect(port, "coord"); }

    /// The coordinator's answer.
    int acquire(std::int16_t job, bool force) { return test::answer(port, port.acquire(job, force)); }
    int release(std::int16_t job) { return test::answer(port, port.release(job)); }

    /// "answer <status>" for each answer, "AcqDone" for each acquisition that came through.
    vorn::Mstr log;
    iposcoord::Client port{{.cbRespond = [this](std::int16_t s) { log.push_back("answer " + std::to_string(s)); },
                            .cbAcqDone = [this] { log.push_back("AcqDone"); }}};
};
