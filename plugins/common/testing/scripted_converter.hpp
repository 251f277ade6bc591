// A converter of an edit or transfer manager, served at an address, whose answers the test gives: each `exec` waits in
// `script` until the test answers it.
#pragma once

#include "ifaces/jobman_ifc/iarchacc.hpp"
#include "platform/vorn/objects/testing/script.hpp"

namespace test {

struct ScriptedConverter {
    explicit ScriptedConverter(const vorn::Str& address) { serveAt(port, address); }
    Script script;
    iarchacc::Server port{{.exec = script.handler("exec")}};
};

} // namespace test
