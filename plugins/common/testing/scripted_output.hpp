// A digital output, such as a lamp, served at an address: what is set on it is written down in a script under the
// same name, and it reads as off.
#pragma once

#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/objects/testing/script.hpp"

namespace test {

struct ScriptedOutput {
    ScriptedOutput(Script& script, const vorn::Str& name)
        : server({.getState = [] { return false; }, .setState = script.handler(name)}) {
        serveAt(server, name);
    }
    idigout::Server server;
};

} // namespace test
