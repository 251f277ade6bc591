// The servers under the position tools' tests: the job's positions and main list, the position preset over a
// scripted camera "cam1" and its mixer, and the monitor that the tools read thumbnails from.
#pragma once

#include "ifaces/vistral_ifc/ipixer.hpp"
#include "plugins/vistral_plugin/test/config_sections.hpp"
#include "plugins/vistral_plugin/testing/position_sets.hpp"
#include "plugins/vistral_plugin/testing/scripted_presets.hpp"

#include <string>

inline const std::string positionToolServers = R"(modules = ["vistral_plugin"])" + mainListSection +
                                               positionsSection(R"([{Id = "cam1", PrintSide = "sideFront"}])") +
                                               positionPresetSection("[100, 100]", "camprst");

/// The camera preset at "camprst" standing at `trav`, `trig` and `zoom`, its mixer showing cam1 whole, and the
/// monitor at "monitor", which shows `sources` and reads `thumbnail`.
struct PositionToolDevices {
    PositionToolDevices(double trav, double trig, double zoom) {
        mixer.views = test::onePosition().views;
        camera.positions = {{"trav", trav}, {"trig", trig}, {"zoom", zoom},
                            {"iris", 0.5},  {"focus", 0},   {"flash1", 0.7}};
        test::serveAt(monitor, "monitor");
    }

    vorn::image thumbnail{vorn::ImageKind::Grey, 4, 3, std::vector<uint8_t>(12, 77)};
    vorn::Mstrpair sources{{"winFull", "cam1"}};
    ipixer::Server monitor{
        {.getCamlist = [] { return vorn::Mstr{"cam1"}; },
         .getSrclist = [this] { return sources; },
         .read =
             [this](const vorn::cltpctxt& client, const vorn::Out<vorn::image>& picture, std::int16_t, std::int16_t) {
                 *picture = thumbnail;
                 client.respond(0);
             }}};
    test::ScriptedCamera camera{"camprst"};
    test::ScriptedMixer mixer{"mixer"};
};
