/*
 * Keeps the defects and state bands that lie in a moving window of formats and hands them to the
 * panel's sheet. Each result, or row of the start-up query, first moves the window and drops what
 * has left it, then begins or updates defects, and then announce() tells the sheet that values or
 * the list have changed. The sheet asks back through its callbacks: items() gives the names, and
 * ZelSheetIf_onQryValue() finds the item behind each name and places it by the window.
 * takeStrategy() only notes the state, which a later result turns into a band.
 */
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/zel_plugin/classes.hpp"
#include "plugins/zel_plugin/results/descriptors.hpp"
#include "plugins/zel_plugin/results/position_item.hpp"
#include "plugins/zel_plugin/results/result_consumer.hpp"
#include "plugins/zel_plugin/results/web_window.hpp"

namespace {

using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

/// A band along the web over which the inspection had one state.
struct zelstatedscr {
    int16_t state = 0;
    int32_t firstFormat = 0;
    int32_t endFormat = 0;
};

constexpr const char* bandId = "ST";

/// A band is ("ST", its number); a defect is (its id, 0), and each of its updates (its id, the update's number).
Str itemName(const Str& id, int32_t number) {
    return vorn::toText(vorn::Strpair{id, std::to_string(number)});
}

const char* stateText(int16_t state) {
    switch (state) {
    case izelresult::StrategyState::Unlearned: return "UNLEARNING";
    case izelresult::StrategyState::Learning: return "LEARNING";
    case izelresult::StrategyState::Learned: return "LEARNED";
    case izelresult::StrategyState::Inspecting: return "INSPECTING";
    default: return "INACTIVE";
    }
}

/// Draws the running web as a sheet: every defect of the latest formats, and bands for the inspection's state.
/// Item lists are made only for a panel that shows the sheet.
class zelwebdefect : public ResultConsumer {
    enum class Items { all, changed };

    Attr<vorn::Lpnt> WebSize{this, "WebSize", {.init = {1, 99999}}, restarts};
    Attr<bool> Reflective{this, "Reflective"};
    Attr<int16_t> DsplDir{this, "DsplDir", {.init = 1, .min = -1, .max = 1}};
    vorn::Sheet ZelSheetIf{this,
                           "ZelSheetIf",
                           {.onQryState = &noItemSelected,
                            .onQryValue = on(&zelwebdefect::ZelSheetIf_onQryValue),
                            .onGetItemList = [this] { return items(Items::all); },
                            .onGetValueDiff = [this] { return items(windowMoved ? Items::all : Items::changed); },
                            .onGetSheetDim = [this] { return vorn::toDpnt(window.size); },
                            .onGetCylWidth = [] { return nominalCylWidth; }}};

    WebWindow window;
    int32_t currentFormat = 0;
    // Rectangles are placed relative to the window's start, so after a move the difference has to
    // name all items.
    bool windowMoved = false;
    bool listChanged = false;
    std::optional<int16_t> newState;       ///< starts a band at the next result
    std::map<int32_t, zelstatedscr> bands; ///< by number; the last one is still growing
    vorn::objctreg<Str, zeldefectdscr> defects;

    void attr_postupd() override { window.size = *WebSize; }

    int32_t currentBand() const { return bands.empty() ? -1 : bands.rbegin()->first; }

    // The band that is still growing counts as changed with every format; the closed ones do not.
    Mstr items(Items which) const {
        Mstr names;
        for (const auto& [number, band] : bands)
            if (which == Items::all || number == currentBand())
                names.push_back(itemName(bandId, number));
        for (const auto& [id, defect] : defects) {
            if (which == Items::changed && !defect.changed)
                continue;
            names.push_back(itemName(id, 0));
            for (const auto& [number, update] : defect.updates)
                names.push_back(itemName(id, number));
        }
        return names;
    }

    void ZelSheetIf_onQryValue(const Mstr& names, Mrcrd& rows) const {
        for (const Str& name : names) {
            const auto [id, numberText] = vorn::fromText<vorn::Strpair>(name).value_or(vorn::Strpair{});
            const int32_t number = vorn::fromText<int32_t>(numberText).value_or(-1);
            const auto [key, rect] = id == bandId ? drawBand(number) : drawDefect(id, number);
            appendPositionItem(rows, name, rect).set("Key", key);
        }
    }

    /// The key and the rectangle; both are empty for an item that has gone.
    using Drawing = std::pair<Str, vorn::Drect>;

    Drawing drawBand(int32_t number) const {
        if (!bands.contains(number))
            return {};
        const zelstatedscr& band = bands.at(number);
        // endFormat is not moved while a band grows, so the last band is drawn up to the current
        // format instead.
        return {stateText(band.state),
                window.band(band.firstFormat, number == currentBand() ? currentFormat : band.endFormat)};
    }

    Drawing drawDefect(const Str& id, int32_t number) const {
        const zeldefectdscr* defect = defects.find(id);
        if (!defect || (number != 0 && !defect->updates.contains(number)))
            return {};
        const zeldefectupddscr seen =
            number == 0 ? zeldefectupddscr{defect->first.format, defect->first.rect, defect->defectClass}
                        : defect->updates.at(number);
        // Either setting alone mirrors the sheet, and both together cancel out: Reflective with
        // DsplDir 1 mirrors, Reflective with DsplDir -1 does not.
        const bool mirrored = *Reflective != (*DsplDir == -1);
        return {std::to_string(seen.defectClass), window.defect(seen.format, seen.rect, formatSize().x, mirrored)};
    }

    // Replays the rows like results, with one advanceTo() and announce() each; a waiting state
    // starts its band only after the last row, at that row's format.
    void querydefect(const Mrcrd& open) override {
        for (const auto row : open) {
            advanceTo(row[izelresult::QueryRes::Format]);
            for (const auto defect : row[izelresult::QueryRes::Defect])
                if (!update(defect))
                    begin(defect);
            announce();
        }
        startBand();
    }

    // advanceTo() comes first because begin() and update() stamp their sightings with
    // currentFormat. startBand() comes last: a new band has no length yet and is listed by the
    // next announce().
    void scpResult_cbResult(const izelresult::Result& result) override {
        advanceTo(result.Format);
        for (const auto defect : result.DefectBeg)
            begin(defect);
        for (const auto defect : result.DefectUpd)
            update(defect);
        announce();
        startBand();
    }

    void takeStrategy(const std::vector<int16_t>& states) override { newState = states.empty() ? 0 : states.back(); }

    /// Drops what falls out of the window. A defect that has ended stays until then.
    void advanceTo(int32_t format) {
        currentFormat = format;
        windowMoved = window.follow(format);
        // The growing band stays whatever its endFormat says, as that still holds the format where
        // it began; keeping it also keeps the numbering going.
        listChanged |= 0 < std::erase_if(bands, [this, current = currentBand()](const auto& band) {
                           return band.first != current && band.second.endFormat < window.start;
                       });
        if (!windowMoved)
            return;
        // A defect is judged by its last sighting, so a long one stays while its newest part is
        // still in the window.
        listChanged |= 0 < defects.destroyIf([&](const auto& defect) { return defect.last.format < window.start; });
        for (auto& [id, defect] : defects)
            listChanged |= defect.upddatachecklist(window.start);
    }

    void begin(Mrcrd::ConstRow row) {
        using namespace izelresult::Defect;
        listChanged |= defects.create(row[Id], row[Class], sightingOf(row, currentFormat)) != nullptr;
    }

    bool update(Mrcrd::ConstRow row) {
        using namespace izelresult::Defect;
        zeldefectdscr* defect = defects.find(row[Id]);
        if (!defect)
            return false;
        defect->update(sightingOf(row, currentFormat));
        defect->setupddata({currentFormat, row[Rect], row[Class]});
        // Each update is an item of its own on the sheet, so the list changes although the defect
        // is known.
        listChanged = true;
        return true;
    }

    // The `changed` flags are cleared after value() because items() reads them for the difference.
    // Once there is a band, value() is called each time, since the last band grows with every
    // format.
    void announce() {
        if (windowMoved || !bands.empty() || defects.findIf([](const auto& defect) { return defect.changed; }))
            ZelSheetIf.value();
        for (auto& [id, defect] : defects)
            defect.changed = false;
        if (std::exchange(listChanged, false))
            ZelSheetIf.list();
    }

    void startBand() {
        if (!newState)
            return;
        // The old band has to be closed before the insertion below, after which currentBand()
        // names the new one.
        if (!bands.empty())
            bands.at(currentBand()).endFormat = currentFormat;
        // Numbers go on from the last band even after older ones were erased: with only band 2
        // left the next is 3, and with none it is 0.
        bands[currentBand() + 1] = {*std::exchange(newState, std::nullopt), currentFormat, currentFormat};
        listChanged = true;
    }

    void stopShowing() override {
        window.start = currentFormat = 0;
        windowMoved = listChanged = false;
        newState.reset();
        bands.clear();
        defects.clear();
        // Comes after the clearing, so that a request for the items finds none.
        ZelSheetIf.list();
    }
};

} // namespace

const vorn::ApplClass class_zelwebdefect = vorn::applclass<zelwebdefect>("zelwebdefect");
