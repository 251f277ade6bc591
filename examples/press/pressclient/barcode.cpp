// The barcode verification as the operator works it: the camera sent onto each label's code and the view stored as a
// barcode position and verified from the barcode sheet, with the digits read and the grade.

#include "examples/press/pressclient/commands.hpp"
#include "examples/press/pressclient/panel.hpp"

#include <fmt/core.h>

#include <chrono>

namespace pressclient {
namespace {

constexpr const char* sheet = "press.barcode.sheet";
constexpr const char* ungraded = "NON"; // a position's colour on the sheet before its first verification
// The zoom at which a symbol is stored: the live view then shows 73 mm across in 400 pixels, the labels' symbols some
// 3.6 pixels a module, enough for the find service; storing zooms onto the symbol found.
constexpr double storingZoom = 5.5;
// The live view's picture follows its motors by a few updates: the operator waits for it to settle before storing.
constexpr auto settling = std::chrono::milliseconds(500);

vorn::Str valueOf(test::Operator& panel, const vorn::Str& item, const vorn::Str& column) {
    const auto rows = panel.sheet(sheet).values({item}, column + ":string");
    return rows && !rows->empty() ? rows->get<vorn::Str>(0, column) : vorn::Str();
}

/// The latest overall grade of the active position, 0 (F) to 4 (A).
std::optional<double> latestGrade(test::Operator& panel) {
    auto& trend = panel.seqViewer("press.barcode.grades").refresh();
    const auto [first, end] = trend.range();
    if (end <= first)
        return std::nullopt;
    const auto rows = trend.values(end - 1, end, "M_OVER_ALL:double");
    return rows && !rows->empty() ? std::optional(rows->get<double>(0, "M_OVER_ALL")) : std::nullopt;
}

vorn::Str store(test::Operator& panel, const std::string& place) {
    const std::size_t colon = place.find(':');
    if (colon == std::string::npos)
        throw Refused("a barcode's place is ACROSS:ALONG in mm, not " + place);
    sendCamera(panel, "travctrl", number(place.substr(0, colon), "the place across"));
    sendCamera(panel, "trigctrl", number(place.substr(colon + 1), "the place along"));
    sendCamera(panel, "zoomctrl", storingZoom);
    pause(settling);
    const vorn::Mstr before = panel.sheet(sheet).refresh().items();
    press(panel, "press.barcode.store");
    vorn::Str added;
    await("the barcode position stored at " + place, [&] {
        for (const vorn::Str& item : panel.sheet(sheet).refresh().items())
            if (std::ranges::find(before, item) == before.end())
                added = item;
        return !added.empty() && panel.text("press.barcode.store.state").refresh().value() == "STOREEND";
    });
    return added;
}

} // namespace

void barcodes(Arguments arguments) {
    test::Operator panel;
    // Each position is verified where it was stored: the live view's picture lags behind its motors, so a
    // verification right after the sheet has moved the camera far might grade a picture of the way there.
    for (const std::string& place : arguments) {
        const vorn::Str position = store(panel, place);
        expect("the selection of barcode position " + position, panel.sheet(sheet).select(position));
        press(panel, "press.barcode.sheet.start");
        await("the verification of barcode position " + position, [&] {
            return panel.text("press.barcode.sheet.state").refresh().value() == "INACTIVE" &&
                   valueOf(panel, position, "Key") != ungraded;
        });
        const auto grade = latestGrade(panel);
        line({"barcode", position, place, panel.text("press.barcode.hri").refresh().value(), grade ? text(*grade) : "",
              valueOf(panel, position, "Key")});
    }
}

} // namespace pressclient
