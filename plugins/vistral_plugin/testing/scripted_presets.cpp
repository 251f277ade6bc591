/*
 * Plays camera presets and a mixer whose answers come from fields that a test can change. Queries
 * are answered at once from those fields, while starts, cancels and sets are logged in a script. A
 * start stays open after its answer until the test calls done or fault, which report to the client
 * that made it.
 */
#include "plugins/vistral_plugin/testing/scripted_presets.hpp"

#include "platform/vorn/testing/loop.hpp"

namespace test {

namespace {

// The lowest and highest value per device. The starting positions of a ScriptedCamera are the
// lower ends, such as 1 for zoom.
const std::map<vorn::Str, std::pair<double, double>> ranges{{"trav", {0, 500}}, {"trig", {0, 360}}, {"zoom", {1, 10}},
                                                            {"iris", {0, 1}},   {"focus", {0, 1}},  {"flash1", {0, 1}}};

} // namespace

ScriptedCamera::ScriptedCamera(const vorn::Str& address)
    : port({.getPoslist =
                [] {
                    return vorn::Mstr{"trav", "trig", "zoom", "iris", "focus"};
                },
            .getFlashlist = [] { return vorn::Mstr{"flash1"}; },
            .getReadylist = [this] { return ready; },
            .range_query =
                [](const vorn::cltpctxt& client, const vorn::Out<vorn::Mrcrd>& axes,
                   const vorn::Out<vorn::Mrcrd>& flashes) {
                    // The client sends rows that name devices, and only their limits are filled
                    // in. A device missing from the table keeps its row as sent.
                    for (auto* list : {&axes, &flashes})
                        for (auto row : **list)
                            if (ranges.contains(row[ipreset::RangeDef::Dim]))
                                row.set(ipreset::RangeDef::Min, ranges.at(row[ipreset::RangeDef::Dim]).first)
                                    .set(ipreset::RangeDef::Max, ranges.at(row[ipreset::RangeDef::Dim]).second);
                    client.respond(0);
                },
            .query =
                [this](const vorn::cltpctxt& client, const vorn::Out<vorn::Mrcrd>& axes,
                       const vorn::Out<vorn::Mrcrd>& flashes) {
                    // Looking up an unknown device adds it to positions with the value 0.
                    for (auto* list : {&axes, &flashes})
                        for (auto row : **list)
                            row.set(ipreset::PresetDef::Pos, positions[row[ipreset::PresetDef::Dim]]);
                    client.respond(0);
                },
            .start =
                [this](const vorn::cltpctxt& client, const vorn::Mrcrd& axes, const vorn::Mrcrd& flashes) {
                    // Kept so that done and fault can address this client later. A second start
                    // replaces it.
                    starter = client.context();
                    script.serve(client, "start", {}, axes, flashes);
                },
            .cancel = [this](const vorn::cltpctxt& client) { script.serve(client, "cancel", {}); }}) {
    serveAt(port, address);
}

// The list is replaced before the callback, because getReadylist reads it when the client asks
// again.
void ScriptedCamera::setReady(vorn::Mstr devices) {
    ready = std::move(devices);
    port.cbReadylist();
    settle();
}

// Empties the log as well, so a test that checks the logged start must take it first.
void ScriptedCamera::done() {
    port.cbDone(starter);
    script.take();
}

void ScriptedCamera::fault() {
    port.cbFault(starter);
    script.take();
}

// The set handler comes from the script, which is declared before the port and so already exists.
// A set is only logged: views changes only when the test changes it.
ScriptedMixer::ScriptedMixer(const vorn::Str& address)
    : port({.getCamlist = [] { return vorn::Mstr{"cam1"}; },
            .set = script.handler("set"),
            .query =
                [this](const vorn::cltpctxt& client, const vorn::Out<vorn::Mrcrd>& shown,
                       const vorn::Out<vorn::Mrcrd>&) {
                    *shown = views;
                    client.respond(0);
                }}) {
    serveAt(port, address);
}

} // namespace test
