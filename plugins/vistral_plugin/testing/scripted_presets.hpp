// The camera presets and the display mixer that the position preset drives, played by a test.
#pragma once

#include "ifaces/vistral_ifc/icamprst.hpp"
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "platform/vorn/objects/testing/script.hpp"

#include <map>

namespace test {

/// One camera's preset, with the axes trav, trig, zoom, iris and focus and the flash "flash1".
class ScriptedCamera {
public:
    explicit ScriptedCamera(const vorn::Str& address);

    /// Where the axes and flashes stand, by device name.
    std::map<vorn::Str, double> positions{{"trav", 0}, {"trig", 0},  {"zoom", 1},
                                          {"iris", 0}, {"focus", 0}, {"flash1", 0}};
    /// The devices that are ready; `setReady` announces a change.
    vorn::Mstr ready{"trav", "trig", "zoom", "iris", "focus", "flash1"};
    void setReady(vorn::Mstr devices);
    /// Ends the running start with Done or Fault.
    void done();
    void fault();

    Script script;
    vorn::cltpctxt starter;
    icamprst::Server port;
};

/// A mixer of one monitor that shows the camera "cam1".
class ScriptedMixer {
public:
    explicit ScriptedMixer(const vorn::Str& address);

    vorn::Mrcrd views{ipixer::rdfViewBuf()};
    Script script;
    ipixer::Server port;
};

} // namespace test
