// The sheet inspection as the operator works it: the web video camera zoomed onto each lane of the labels and the
// views stored into the position tool's automatic list, which the automatic inspection visits; the automatic
// inspection switched on and off; and what the sheet and the lane statistics show of its results.

#include "examples/press/pressclient/commands.hpp"
#include "examples/press/pressclient/panel.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace pressclient {
namespace {

constexpr const char* browser = "press.postool.browse";
constexpr const char* automatic = "press.postool.auto";
constexpr const char* sheet = "dov.sheet";
constexpr const char* positionItem = "ITEM_POSITION"; // the sheet's items of the inspected positions
constexpr const char* active = "ACTIVE";
constexpr const char* inactive = "INACTIVE";
constexpr double zoomReached = 0.005; // between the zoom asked for and the one the zoom control shows

/// Centres the view of cam1 on the place at the zoom.
void zoomOnto(test::Operator& panel, double across, double along, double zoom) {
    sendCamera(panel, "travctrl", across);
    sendCamera(panel, "trigctrl", along);
    expect("the zoom to " + text(zoom), panel.fillin("press.zoomctrl.goto").type(text(zoom)));
    await("the camera's zoom at " + text(zoom), [&] {
        const auto shown = positionOf(panel, "zoomctrl");
        return shown && std::abs(*shown - zoom) < zoomReached;
    });
}

/// Stores what the camera shows as a position; its number.
vorn::Str storeView(test::Operator& panel) {
    auto& positions = panel.listBrowser(browser);
    const auto before = entries(positions);
    press(panel, "press.postool.store");
    vorn::Str added;
    await("the stored view in the position list", [&] {
        for (const auto& [position, item] : entries(positions))
            if (!before.contains(position))
                added = position;
        return !added.empty();
    });
    return added;
}

void emptyAutomaticList(test::Operator& panel) {
    auto& list = panel.listBrowser(automatic);
    if (list.refresh().items().empty())
        return;
    expect("the selection of the automatic list", list.selectAll());
    press(panel, "press.postool.auto.delete");
    await("the empty automatic list", [&] { return list.refresh().items().empty(); });
}

void appendToAutomaticList(test::Operator& panel, const vorn::Str& position) {
    auto& list = panel.listBrowser(automatic);
    const std::size_t before = list.refresh().items().size();
    selectForKey(panel, panel.listBrowser(browser), position, "press.postool.auto.insert");
    press(panel, "press.postool.auto.insert");
    await("position " + position + " in the automatic list",
          [&] { return list.refresh().items().size() == before + 1; });
}

/// The sheet's inspected positions in the order of the automatic list, each with its grade and its rectangle.
struct Item {
    vorn::Str name, grade;
    vorn::Drect rect{};
};

std::vector<Item> positionItems(test::Operator& panel) {
    auto& model = panel.sheet(sheet);
    const auto rows = model.values(model.refresh().items(), "ItemType:string,ItemName:string,Key:string,Rect:drect");
    std::vector<Item> items;
    for (std::size_t row = 0; rows && row < rows->size(); ++row)
        if (rows->get<vorn::Str>(row, "ItemType") == positionItem)
            items.push_back({rows->get<vorn::Str>(row, "ItemName"), rows->get<vorn::Str>(row, "Key"),
                             rows->get<vorn::Drect>(row, "Rect")});
    // R1, R2 ... after the rows of the list
    std::ranges::sort(items, {}, [](const Item& item) { return std::stoi(item.name.substr(1)); });
    return items;
}

/// The counts of a lane's graded results, as its three displays show them.
struct Lane {
    int ok = 0, warnings = 0, errors = 0;
    int graded() const { return ok + warnings + errors; }
};

Lane laneCounts(test::Operator& panel, int lane) {
    const auto count = [&](const char* kind) {
        const vorn::Str shown = panel.text(fmt::format("dov.lane{}.{}", lane, kind)).refresh().value();
        try {
            return int(number(shown, "a lane's count"));
        } catch (const Refused&) {
            return 0; // not yet built
        }
    };
    return {count("ok"), count("warnings"), count("errors")};
}

/// The grade of the lane's newest result: "OK", "WRN", "ERR", or empty before the first.
vorn::Str latestGrade(test::Operator& panel, int lane) {
    auto& grades = panel.seqViewer(fmt::format("dov.lane{}.grades", lane)).refresh();
    const auto [first, end] = grades.range();
    if (end <= first)
        return {};
    const auto rows = grades.values(end - 1, end, "DOV_LANE:int16");
    if (!rows || rows->empty())
        return {};
    static const char* const names[] = {"", "OK", "WRN", "ERR"};
    const std::int16_t grade = rows->get<std::int16_t>(0, "DOV_LANE");
    return grade >= 1 && grade <= 3 ? names[grade] : "";
}

std::string shownRect(const vorn::Drect& rect) {
    const auto mm = [](double value) { return text(std::round(value * 1000) / 1000); };
    return mm(rect.x0) + ":" + mm(rect.y0) + ":" + mm(rect.x1) + ":" + mm(rect.y1);
}

} // namespace

void sheetPositions(Arguments arguments) {
    const double zoom = number(arguments[0], "the zoom"), along = number(arguments[1], "the place along the web");
    test::Operator panel;
    emptyAutomaticList(panel);
    for (const std::string& place : arguments.subspan(2)) {
        const double across = number(place, "a place across the web");
        zoomOnto(panel, across, along, zoom);
        const vorn::Str position = storeView(panel);
        appendToAutomaticList(panel, position);
        line({"position", position, text(across), text(along)});
    }
    line({"list", std::to_string(panel.listBrowser(automatic).refresh().items().size())});
}

void sheetAuto(Arguments arguments) {
    const bool on = arguments[0] == "on";
    if (!on && arguments[0] != "off")
        throw Refused("the automatic inspection is switched on or off, not " + arguments[0]);
    test::Operator panel;
    auto& mode = panel.text("dov.auto.mode");
    const char* wanted = on ? active : inactive;
    if (mode.refresh().value() != wanted)
        press(panel, "dov.auto.onoff");
    await(fmt::format("the automatic inspection {}", wanted), [&] { return mode.refresh().value() == wanted; });
    line({"auto", mode.value(), panel.text("dov.auto.work").refresh().value()});
}

void sheetResults(Arguments arguments) {
    const double passes = number(arguments[0], "the passes");
    const double seconds = arguments.size() > 1 ? number(arguments[1], "the time") : 120;
    if (!(seconds > 0) || !std::isfinite(seconds))
        throw Refused(fmt::format("the time must be a finite number of seconds above 0, not {}", arguments[1]));
    test::Operator panel;
    std::vector<Item> items;
    await("the sheet's positions", [&] { return !(items = positionItems(panel)).empty(); });
    const int lanes = int(items.size());
    std::vector<Lane> before;
    for (int lane = 1; lane <= lanes; ++lane)
        before.push_back(laneCounts(panel, lane));
    await(
        fmt::format("{:g} graded results in each of {} lanes", passes, lanes),
        [&] {
            for (int lane = 1; lane <= lanes; ++lane)
                if (laneCounts(panel, lane).graded() < before[lane - 1].graded() + passes)
                    return false;
            return true;
        },
        std::chrono::milliseconds(std::llround(std::min(seconds, 1e9) * 1000))); // 1e9 s: within the clock's range
    items = positionItems(panel);
    for (int lane = 1; lane <= lanes; ++lane) {
        const Lane counts = laneCounts(panel, lane);
        line({"lane", std::to_string(lane), std::to_string(counts.ok), std::to_string(counts.warnings),
              std::to_string(counts.errors), latestGrade(panel, lane)});
    }
    for (const Item& item : items)
        line({"position", item.name, item.grade, shownRect(item.rect)});
}

} // namespace pressclient
