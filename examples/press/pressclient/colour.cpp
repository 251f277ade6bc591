// The colour measurement as the operator works it: the camera sent onto a row of colour patches and the view stored
// as a colour reference with the reference tool, a measuring field put on each patch in the setup editor, and the
// automatic measuring every reference while the web runs, with each field's ΔE and alarm read from the results.

#include "examples/press/pressclient/commands.hpp"
#include "examples/press/pressclient/panel.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/colmeas_plugin/analysis/field_colours.hpp"
#include "plugins/colmeas_plugin/colour/colour_math.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/common/testing/database.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <ranges>

namespace pressclient {
namespace {

constexpr const char* references = "press.colour.references.browse";
constexpr const char* setupReferences = "press.colour.setup.browse";
constexpr const char* colourSheet = "press.colour.sheet";
constexpr const char* automaticOff = "AUTOMATIKOFF"; // the automatic's state display while it is off
constexpr const char* referenceItems = "ItemTbl";    // the reference browsers' table of their items' texts
/// The camera's magnification for a reference: a view 40 mm across, which the reference tool takes as it is.
constexpr double referenceZoom = 10;
/// The picture of cam1 is 400 pixels across (devices.toml), which show 400 mm at magnification 1 (ccm.cfg).
constexpr double pixelsPerMm = 400.0 / 400.0 * referenceZoom;

/// Millimetres to the right and down the web.
struct Offset {
    double x, y;
};

std::pair<double, double> place(const std::string& text, const std::string& what) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw Refused(fmt::format("{} is X:Y, not {}", what, text));
    return {number(text.substr(0, colon), what), number(text.substr(colon + 1), what)};
}

/// The reference that an item of a reference browser (the tool's or the setup editor's) stands for.
vorn::Str refIdOf(test::ListBrowserControl& browser, const vorn::Str& item) {
    const auto rows = browser.values({item}, referenceItems, "ItemName:string,Text:string");
    return rows && !rows->empty() ? rows->get<vorn::Str>(0, "Text") : vorn::Str();
}

/// Stores the view at the camera's place as a new colour reference; gives its RefId.
vorn::Str storeReference(test::Operator& panel, const std::string& at) {
    const auto [across, along] = place(at, "a reference's place");
    sendCamera(panel, "zoomctrl", referenceZoom);
    sendCamera(panel, "travctrl", across);
    sendCamera(panel, "trigctrl", along);
    auto& list = panel.listBrowser(references);
    vorn::Mstr before;
    for (const vorn::Str& item : list.refresh().items())
        before.push_back(refIdOf(list, item));
    press(panel, "press.colour.references.store");
    vorn::Str added;
    await("the colour reference stored at " + at, [&] {
        for (const vorn::Str& item : list.refresh().items())
            if (const vorn::Str refId = refIdOf(list, item);
                !refId.empty() && std::ranges::find(before, refId) == before.end())
                added = refId;
        return !added.empty() && panel.text("press.colour.references.storing").refresh().value() == "INACTIVE";
    });
    return added;
}

/// The setup editor's item of the reference `refId`, whose picture it then shows.
void chooseInSetup(test::Operator& panel, const vorn::Str& refId) {
    auto& browser = panel.listBrowser(setupReferences);
    std::optional<vorn::Str> chosen;
    await("the reference " + refId + " in the setup editor", [&] {
        for (const vorn::Str& item : browser.refresh().items())
            if (refIdOf(browser, item) == refId)
                chosen = item;
        return chosen.has_value();
    });
    expect("the selection of the reference " + refId, browser.select(*chosen));
    await("the picture of the reference " + refId,
          [&] { return panel.display("press.colour.setup.picture").refresh().picture().width() > 0; });
}

/// Puts a field of the default size at each offset from the middle of the reference's picture, and stores them.
std::vector<std::pair<vorn::Str, vorn::Lrect>> addFields(test::Operator& panel, const vorn::Str& refId,
                                                         const std::vector<Offset>& offsets) {
    chooseInSetup(panel, refId);
    // The reference picture is the middle of the camera's picture.
    const vorn::image picture = panel.display("press.colour.setup.picture").picture();
    std::vector<vorn::Lpnt> centres;
    for (const Offset& offset : offsets)
        centres.push_back({int32_t(std::lround(picture.width() / 2.0 + offset.x * pixelsPerMm)),
                           int32_t(std::lround(picture.height() / 2.0 + offset.y * pixelsPerMm))});
    auto& sheet = panel.sheet("press.colour.setup.sheet");
    press(panel, "press.colour.setup.insert");
    for (const vorn::Lpnt& centre : centres) {
        const vorn::Mstr before = sheet.refresh().items();
        expect("a field at " + vorn::toText(centre),
               panel.pointer("press.colour.setup.draw")
                   .deliver(vorn::toText(vorn::Lrect{centre.x, centre.y, centre.x, centre.y})));
        await("the field at " + vorn::toText(centre), [&] { return sheet.refresh().items().size() > before.size(); });
    }
    press(panel, "press.colour.setup.confirm");
    press(panel, "press.colour.setup.done");
    test::Database db("press.database");
    std::vector<std::pair<vorn::Str, vorn::Lrect>> fields;
    await("the fields of the reference " + refId + " in the store", [&] {
        const auto rows =
            db.query({"job1", "CMField"}, "FieldId:string,Area:lrect,RefId:string", "[]\nRefId\n" + refId + "\n");
        fields.clear();
        for (std::size_t i = 0; rows && i < rows->size(); ++i)
            fields.emplace_back(rows->get<vorn::Str>(i, "FieldId"), rows->get<vorn::Lrect>(i, "Area"));
        return fields.size() == centres.size();
    });
    return fields;
}

/// What the results show of a measuring field: its latest ΔE, its differences and its colour on the sheets.
struct FieldResult {
    vorn::Str key;     ///< RefId "_" PosId "_" FieldId
    int32_t count = 0; ///< its results so far
    double dE = 0, dL = 0;
    vorn::Lpnt actualAb{}; ///< a* and b* in thousandths
    vorn::Str alarm;
};

/// The references on the colour sheet.
vorn::Mstr measuredReferences(test::Operator& panel) {
    return panel.sheet(colourSheet).refresh().items();
}

/// The fields of one reference, which the results show once it is selected on the colour sheet.
std::vector<FieldResult> fieldsOf(test::Operator& panel, const vorn::Str& reference) {
    // Selecting the reference that the results show already changes nothing.
    expect("the selection of the reference " + reference, panel.sheet(colourSheet).select(reference));
    // The field list follows the selection.
    auto& list = panel.listBrowser("press.colour.fieldlist");
    vorn::Mstr keys;
    await("the fields of the reference " + reference, [&] {
        keys = list.refresh().items();
        return !keys.empty() &&
               std::ranges::all_of(keys, [&](const vorn::Str& key) { return key.starts_with(reference + "_"); });
    });
    const auto rows =
        list.values(keys, "", "ItemName:string,DeltaE:double,DeltaL:double,Act_ab:lpnt,HistoryData:string");
    const auto colours = panel.sheet("press.colour.refsheet").refresh().values(keys, "ItemName:string,Key:string");
    std::vector<FieldResult> fields;
    for (std::size_t i = 0; rows && i < rows->size(); ++i) {
        FieldResult f{.key = rows->get<vorn::Str>(i, "ItemName")};
        const vorn::Str history = rows->get<vorn::Str>(i, "HistoryData");
        f.count = int32_t(number(history.substr(0, history.find(',')), "the count of results"));
        f.dE = rows->get<double>(i, "DeltaE");
        f.dL = rows->get<double>(i, "DeltaL");
        f.actualAb = rows->get<vorn::Lpnt>(i, "Act_ab");
        for (std::size_t c = 0; colours && c < colours->size(); ++c)
            if (colours->get<vorn::Str>(c, "ItemName") == f.key)
                f.alarm = colours->get<vorn::Str>(c, "Key");
        fields.push_back(f);
    }
    return fields;
}

/// The reference colour of each field of a position: measured in the position's reference picture as the
/// measurement takes its nominal colours, by FieldId.
std::map<vorn::Str, colmeas::Lab> referenceColours(test::Database& db, int32_t position) {
    namespace T = ::tables;
    const auto pictures = db.query({"job1", "CMRefPict"}, "RefId:string,PosId:int32,RefPict:image",
                                   fmt::format("[]\nPosId\n{}\n", position));
    if (!pictures || pictures->empty())
        throw Refused(fmt::format("the position {} has no reference picture", position));
    const vorn::Str refId = pictures->get<vorn::Str>(0, "RefId");
    const auto areas = db.query({"job1", "CMField"}, "FieldId:string,Area:lrect", "[]\nRefId\n" + refId + "\n");
    vorn::Mrcrd images(T::rdfImagesDef(), 1), fields(T::rdfFieldsDef(), 0);
    images[0]
        .set(T::ImagesDef::PictId, vorn::Str("pic_ref"))
        .set(T::ImagesDef::Picture, pictures->get<vorn::image>(0, "RefPict"));
    for (std::size_t i = 0; areas && i < areas->size(); ++i)
        fields.append()
            .set(T::FieldsDef::FieldId, areas->get<vorn::Str>(i, "FieldId"))
            .set(T::FieldsDef::PictId, vorn::Str("pic_ref"))
            .set(T::FieldsDef::Area, areas->get<vorn::Lrect>(i, "Area"));
    std::map<vorn::Str, colmeas::Lab> colours;
    for (const auto row : colmeas::measureFields(images, fields, colmeas::PictureChoice::All))
        colours[row[T::ResultsDef::FieldId]] = {row[T::ResultsDef::Act_L], row[T::ResultsDef::Act_a],
                                                row[T::ResultsDef::Act_b]};
    return colours;
}

/// Every field of every reference.
std::vector<FieldResult> allFields(test::Operator& panel) {
    std::vector<FieldResult> all;
    for (const vorn::Str& reference : measuredReferences(panel))
        for (FieldResult& field : fieldsOf(panel, reference))
            all.push_back(std::move(field));
    return all;
}

/// Switches the automatic measurement on or off.
void automatic(test::Operator& panel, bool on) {
    auto& state = panel.text("press.colour.auto.state");
    if ((state.refresh().value() == automaticOff) != on)
        return;
    press(panel, "press.colour.auto");
    await(on ? "the automatic colour measurement" : "the end of the automatic colour measurement",
          [&] { return (state.refresh().value() == automaticOff) != on; });
}

} // namespace

void colourReference(Arguments arguments) {
    test::Operator panel;
    const vorn::Str refId = storeReference(panel, arguments[0]);
    const auto [across, along] = place(arguments[0], "the reference's place");
    line({"reference", refId, arguments[0]});
    std::vector<Offset> offsets;
    for (const std::string& at : arguments.subspan(1)) {
        const auto [x, y] = place(at, "a field's place");
        offsets.push_back({x - across, y - along});
    }
    for (const auto& [field, area] : addFields(panel, refId, offsets))
        line({"field", field, vorn::toText(area)});
}

void colours(Arguments arguments) {
    const double wanted = number(arguments[0], "the number of measurements");
    test::Operator panel;
    std::map<vorn::Str, int32_t> before;
    for (const FieldResult& field : allFields(panel))
        before[field.key] = field.count;
    if (before.empty())
        throw Refused("the colour results show no measuring field");
    automatic(panel, true);
    std::vector<FieldResult> now;
    // The automatic measures one reference after the other; each measurement must come in the patience of one answer.
    const auto measured = [&](const FieldResult& f) { return f.count - before[f.key]; };
    const auto progress = [&] {
        return std::accumulate(now.begin(), now.end(), 0,
                               [&](int32_t sum, const FieldResult& f) { return sum + measured(f); });
    };
    for (int32_t least = 0; least < wanted;) {
        const int32_t done = progress();
        await(fmt::format("measurement {} of every colour reference", least + 1), [&] {
            now = allFields(panel);
            return progress() > done;
        });
        least = std::ranges::min(now | std::views::transform(measured));
    }
    // The lamps show the latest measurement, until they go out some seconds after the last.
    line({"lamps", panel.text("press.colour.lamps").refresh().value()});
    automatic(panel, false);
    test::Database db("press.database");
    std::map<int32_t, std::map<vorn::Str, colmeas::Lab>> references;
    for (const FieldResult& f : now) {
        // RefId "_" PosId "_" FieldId, where the FieldId is RefId "_" number.
        const std::size_t first = f.key.find('_'), second = f.key.find('_', first + 1);
        const int32_t position = int32_t(number(f.key.substr(first + 1, second - first - 1), "a field's position"));
        if (!references.contains(position))
            references[position] = referenceColours(db, position);
        const auto found = references[position].find(f.key.substr(second + 1));
        if (found == references[position].end())
            throw Refused("the results show a field " + f.key + " that the store does not have");
        const colmeas::Lab& reference = found->second;
        line({"colour", f.key, text(reference.L), text(reference.a), text(reference.b), text(reference.L + f.dL),
              text(f.actualAb.x / 1000.0), text(f.actualAb.y / 1000.0), text(f.dE), f.alarm});
    }
}

} // namespace pressclient
