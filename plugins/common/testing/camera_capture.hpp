// The web video's camera presets and image capture as tests play them.
#pragma once

#include "ifaces/vistral_ifc/icamprst.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/objects/testing/script.hpp"

#include <fmt/format.h>

#include <map>

namespace test {

/// The camera presets: four axes and a flash, their ranges, and a camera that stands where the test puts it.
struct ScriptedCamera {
    // No handler writes to these values, so after a `start` the camera still stands at its old
    // place until the test sets the new one. A query for a name that is not a key here throws
    // std::out_of_range.
    std::map<std::string, double> at{{"X", 5}, {"Y", 6}, {"Z", 1}, {"I", 2}, {"F1", 50}};
    const std::map<std::string, std::pair<double, double>> ranges{
        {"X", {0, 200}}, {"Y", {0, 100}}, {"Z", {1, 4}}, {"I", {0, 10}}, {"F1", {0, 100}}};
    // Read afresh at every getBusy, so the test can switch it between two requests.
    bool busy = false;
    vorn::Mstr log;

    // Each row ends in a space, so rows for X at 10 and Y at 20 become "X=10 Y=20 ", and an empty
    // list gives an empty text. That lets `start` join the camera and flash texts without a
    // separator of its own.
    static std::string text(const vorn::Mrcrd& rows) {
        std::string out;
        for (auto row : rows)
            out += fmt::format("{}={} ", row[ipreset::PresetDef::Dim], row[ipreset::PresetDef::Pos]);
        return out;
    }

    icamprst::Server port{{
        .getPoslist =
            [] {
                return vorn::Mstr{"X", "Y", "Z", "I"};
            },
        .getFlashlist = [] { return vorn::Mstr{"F1"}; },
        .getReadylist =
            [] {
                return vorn::Mstr{"X", "Y", "Z", "I", "F1"};
            },
        .getBusy = [this] { return busy; },
        .range_query =
            [this](const vorn::cltpctxt& client, const vorn::Out<vorn::Mrcrd>& camera,
                   const vorn::Out<vorn::Mrcrd>& flash) {
                // The client sends rows that already name their axis, and the limits are written
                // into those same rows: X gets Min 0 and Max 200. The loop takes pointers, so one
                // body serves both lists without copying the Out objects.
                for (const vorn::Out<vorn::Mrcrd>* rows : {&camera, &flash})
                    for (auto row : **rows) {
                        row.set(ipreset::RangeDef::Min, ranges.at(row[ipreset::RangeDef::Dim]).first);
                        row.set(ipreset::RangeDef::Max, ranges.at(row[ipreset::RangeDef::Dim]).second);
                    }
                client.respond(0);
            },
        .query =
            [this](const vorn::cltpctxt& client, const vorn::Out<vorn::Mrcrd>& camera,
                   const vorn::Out<vorn::Mrcrd>& flash) {
                for (const vorn::Out<vorn::Mrcrd>* rows : {&camera, &flash})
                    for (auto row : **rows)
                        row.set(ipreset::PresetDef::Pos, at.at(row[ipreset::PresetDef::Dim]));
                // Comes after the rows are filled, so a query that fails on an unknown name leaves
                // no entry.
                log.push_back("query");
                client.respond(0);
            },
        .start =
            [this](const vorn::cltpctxt& client, const vorn::Mrcrd& camera, const vorn::Mrcrd& flash) {
                log.push_back("start " + text(camera) + text(flash));
                client.respond(0);
            },
        .cancel =
            [this](const vorn::cltpctxt& client) {
                log.push_back("cancel");
                client.respond(0);
            },
    }};

    explicit ScriptedCamera(const vorn::Str& address = "camera") { serveAt(port, address); }
};

/// The image capture: the test hands it the pictures that it delivers.
struct ScriptedGrabber {
    // Must stay declared before `port`, whose initializer already asks it for the two handlers.
    Script script;
    iimgcpt::Server port{{.grab = script.handler("grab"), .grab_cancel = script.handler("grab_cancel")}};
    explicit ScriptedGrabber(const vorn::Str& address = "grab") { serveAt(port, address); }
};

} // namespace test
