// The web video as the operator steers it: the camera sent across the web, a view stored and gone back to, a quick
// store slot, and the step-and-repeat grid that copies a user position into every cell of the sheet.

#include "examples/press/pressclient/commands.hpp"
#include "examples/press/pressclient/panel.hpp"
#include "plugins/common/testing/database.hpp"

#include <fmt/core.h>

#include <chrono>
#include <cmath>
#include <map>

namespace pressclient {
namespace {

constexpr const char* camera = "cam1";          // the web video camera that the demo steers
constexpr auto quiet = std::chrono::seconds(1); // after the last copy of a step-and-repeat grid
constexpr double closeEnough = 0.5; // mm, between where the camera was sent and where the traverse says it is

std::optional<double> traverse(test::Operator& panel) {
    return positionOf(panel, "travctrl");
}

void awaitTraverse(test::Operator& panel, double at) {
    await(fmt::format("the camera at {} mm", at), [&] {
        const auto now = traverse(panel);
        return now && std::abs(*now - at) < closeEnough;
    });
}

void send(test::Operator& panel, double at) {
    sendCamera(panel, "travctrl", at);
}

/// Zooms cam1 to `zoom`, when given, and waits until the zoom stands there, so that a stored view keeps it.
void zoomTo(test::Operator& panel, Arguments arguments, std::size_t index) {
    if (arguments.size() <= index)
        return;
    constexpr double reached = 0.005; // between the zoom asked for and the one the zoom control shows
    const double zoom = number(arguments[index], "the zoom");
    selectCamera(panel);
    expect("the zoom to " + text(zoom), panel.fillin("press.zoomctrl.goto").type(text(zoom)));
    await("the camera's zoom at " + text(zoom), [&] {
        const auto shown = positionOf(panel, "zoomctrl");
        return shown && std::abs(*shown - zoom) < reached;
    });
}

/// Presses a goto key until the camera leaves `away`: a tool that is still storing what came before does not take the
/// key, and the operator presses it again.
void pressUntilMoving(test::Operator& panel, const vorn::Str& key, double away) {
    constexpr int presses = 3;
    for (int pressed = 1;; ++pressed) {
        press(panel, key);
        if (waitUntil(
                [&] {
                    const auto now = traverse(panel);
                    return now && std::abs(*now - away) >= closeEnough;
                },
                std::chrono::seconds(2)))
            return;
        if (pressed == presses)
            throw Refused(fmt::format("the camera stayed at {} mm after {} presses of {}", away, presses, key));
    }
}

/// In mm, to a thousandth.
std::string shownRect(const vorn::Drect& rect) {
    const auto mm = [](double value) { return text(std::round(value * 1000) / 1000); };
    return mm(rect.x0) + ":" + mm(rect.y0) + ":" + mm(rect.x1) + ":" + mm(rect.y1);
}

/// The positions of the job's main list, which has every position that the position manager stores, in its order.
std::vector<std::int32_t> stored(test::Database& db, const vorn::Str& job) {
    const auto rows = db.query({job, "VlMainList"}, "Idx:int32,Value:int32");
    if (!rows)
        throw Refused("the position list " + job + ".VlMainList cannot be read");
    return rows->column(vorn::Field<std::int32_t>{"Value"});
}

/// The camera rectangle of each camera of a stored position, as "cam1 left:top:right:bottom".
std::vector<std::string> camerasOf(test::Database& db, const vorn::Str& job, std::int32_t position) {
    const auto views = db.query({job, "VlView"}, "PosId:int32,SrcId:int32", fmt::format("[]\nPosId\n{}", position));
    const auto sources = db.query({job, "VlSource"}, "SrcId:int32,CamId:string,CamRect:drect");
    if (!views || !sources)
        throw Refused("the stored positions of " + job + " cannot be read");
    std::vector<std::string> cameras;
    for (auto view : *views)
        for (auto source : *sources)
            if (source.get<std::int32_t>("SrcId") == view.get<std::int32_t>("SrcId"))
                cameras.push_back(source.get<vorn::Str>("CamId") + " " + shownRect(source.get<vorn::Drect>("CamRect")));
    return cameras;
}

} // namespace

std::optional<double> positionOf(test::Operator& panel, const vorn::Str& axis) {
    const vorn::Str shown = panel.text("press." + axis + ".position").refresh().value();
    try {
        return number(shown.substr(std::min(shown.size(), shown.find_first_not_of(' '))), axis);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The browser loads its entries anew, under new names and with none selected, at every change of the position lists;
// a store changes two of them.
std::map<vorn::Str, vorn::Str> entries(test::ListBrowserControl& browser) {
    const vorn::Mstr items = browser.refresh().items();
    std::map<vorn::Str, vorn::Str> byText;
    if (items.empty())
        return byText;
    // Empty when an item was renamed meanwhile: asked again at the next turn.
    const auto rows = browser.values(items, "ItemTbl", "ItemName:string,Text:string");
    for (std::size_t row = 0; rows && row < rows->size(); ++row)
        byText[rows->get<vorn::Str>(row, "Text")] = rows->get<vorn::Str>(row, "ItemName");
    return byText;
}

void selectForKey(test::Operator& panel, test::ListBrowserControl& browser, const vorn::Str& position,
                  const vorn::Str& key) {
    await("the selection of position " + position + " for " + key, [&] {
        const auto byText = entries(browser);
        const auto entry = byText.find(position);
        if (entry == byText.end())
            return false;
        std::map<vorn::Str, int> states;
        try {
            states = browser.states();
        } catch (const std::exception&) {
            return false; // the browser was loading anew
        }
        for (const auto& [item, selected] : states)
            if (selected != 0 && item != entry->second)
                browser.select(item);
        if (states.contains(entry->second) && states.at(entry->second) == 0)
            browser.select(entry->second);
        return panel.activator(key).refresh().enabled();
    });
}

void selectCamera(test::Operator& panel) {
    auto& cameras = panel.listBrowser("press.camsel.list");
    if (cameras.states({camera}).at(camera) == 0)
        expect(fmt::format("the selection of {}", camera), cameras.select(camera));
}

void sendCamera(test::Operator& panel, const vorn::Str& axis, double at) {
    // The keys act on the selected camera; with none, storing is not offered.
    selectCamera(panel);
    expect(fmt::format("the {} to {} mm", axis, at), panel.fillin("press." + axis + ".goto").type(text(at)));
    await(fmt::format("the camera's {} at {} mm", axis, at), [&] {
        const auto now = positionOf(panel, axis);
        return now && std::abs(*now - at) < closeEnough;
    });
}

void gotoPosition(Arguments arguments) {
    const double at = number(arguments[0], "the position"), away = number(arguments[1], "the other position");
    test::Operator panel;
    zoomTo(panel, arguments, 2);
    send(panel, at);
    auto& browser = panel.listBrowser("press.postool.browse");
    const auto before = entries(browser);
    press(panel, "press.postool.store");
    vorn::Str added;
    await("the stored view in the position list", [&] {
        for (const auto& [position, item] : entries(browser))
            if (!before.contains(position))
                added = position;
        return !added.empty();
    });
    line({"stored", added, text(*traverse(panel))});
    send(panel, away);
    selectForKey(panel, browser, added, "press.postool.goto");
    press(panel, "press.postool.goto");
    awaitTraverse(panel, at);
    line({"at", added, text(*traverse(panel))});
}

void quickstore(Arguments arguments) {
    const vorn::Str slot = arguments[0];
    const double at = number(arguments[1], "the position"), away = number(arguments[2], "the other position");
    if (std::abs(at - away) < closeEnough)
        throw Refused("the other position must lie away from the position");
    const vorn::Str element = "press.quick." + slot;
    test::Operator panel;
    zoomTo(panel, arguments, 3);
    send(panel, at);
    press(panel, element + ".store");
    await("the quick slot " + slot, [&] { return panel.text(element + ".state").refresh().value() == "ACTIVE"; });
    line({"quick", slot, panel.text(element + ".state").value(), text(*traverse(panel))});
    send(panel, away);
    pressUntilMoving(panel, element + ".goto", away);
    awaitTraverse(panel, at);
    line({"at", slot, text(*traverse(panel))});
}

void steprepeat(Arguments arguments) {
    const double at = number(arguments[0], "the position");
    const vorn::Str job = arguments.size() > 1 ? arguments[1] : "job1";
    test::Operator panel;
    test::Database db("press.database");
    send(panel, at);
    const std::vector<std::int32_t> before = stored(db, job);
    press(panel, "press.usertool.store");
    // The user position comes first, then its copies, one by one; the grid is whole once no copy has come for a while.
    std::vector<std::int32_t> now = before;
    auto since = std::chrono::steady_clock::now();
    await("the step-and-repeat grid", [&] {
        const std::size_t count = now.size();
        now = stored(db, job);
        if (now.size() != count)
            since = std::chrono::steady_clock::now();
        return now.size() > before.size() + 1 && std::chrono::steady_clock::now() - since > patient(quiet);
    });
    std::size_t cells = 0;
    for (const std::int32_t position : now) {
        if (std::ranges::find(before, position) != before.end())
            continue;
        for (const std::string& camera : camerasOf(db, job, position))
            line({"cell", std::to_string(position), camera});
        ++cells;
    }
    line({"grid", std::to_string(cells)});
}

} // namespace pressclient
