/*
 * Turns the measurement record held in `result` into stored field values, colours and the alarm
 * number. measurementStarted marks the reference that the record's position belongs to as active,
 * while actionResultData writes the rows into the fields, colours the reference and then lets
 * updateAlarm judge the stored fields. Both fill colourSheetChanged with the items concerned
 * before they notify the colour sheet. References and fields are only looked up here, so a row
 * whose field is not loaded leaves no values behind.
 */
#include "plugins/colmeas_plugin/results/cmresult.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/common/automatic/camera_preset.hpp"

namespace colmeas {

using vorn::Str;
namespace Res = tables::ResultsAnaDef;

// A numeric position is first mapped by sourceOf to the one it was generated from; other text is
// compared as it stands. Without a match `item` stays empty, and the previous reference still
// loses its active mark.
void cmresult::measurementStarted() {
    const Str posText = result.empty() ? Str{} : result.get(0, Res::PosId);
    const auto measured = automatic::positionNumber(posText);
    const Str source = measured ? std::to_string(sourceOf(int32_t(*measured))) : posText;
    Str item;
    for (auto& [key, r] : references) {
        if (std::to_string(r.posId) != source)
            continue;
        r.active = true;
        // A reference without fields turns blue, which ColorSheetIf_onQryState reports ahead of
        // the selection.
        if (!fields.findIf([&](const ResultField& f) { return f.refId == r.refId; }))
            r.colour = SheetColour::Blue;
        item = key;
    }
    // A pending learn refreshes only the item found: the earlier reference stays active and
    // lastActive is kept. The flag is used up, so the next start goes the other way.
    if (learnPending) {
        colourSheetChanged = {item};
        learnPending = false;
    } else {
        // The loop above has just activated `item`, so clearing it when it is also lastActive
        // would undo that.
        if (!lastActive.empty() && lastActive != item)
            if (ResultReference* previous = references.find(lastActive))
                previous->active = false;
        colourSheetChanged = {item};
        if (!lastActive.empty())
            colourSheetChanged.push_back(lastActive);
        lastActive = item;
    }
    diagn(".cmresult_action_MeasState: ItemRefDiffList:%s \n", item);
    ColorSheetIf.value();
}

// The first row decides the reference and the measuring state for the whole record.
void cmresult::actionResultData() {
    if (result.empty())
        return;
    const Str item = referenceItem(result.get(0, Res::RefId));
    const bool measState = result.get(0, Res::MeasState);
    diagn(".cmresult_action_stResultData MeasState:%i\n", int(measState));
    ResultReference* reference = references.find(item);
    // Without a measuring state the field values and histories stay untouched. The alarm is set
    // directly and only during inspection, so previousInspect is not advanced.
    if (!measState) {
        if (reference)
            reference->colour = SheetColour::Non;
        diagn(".cmresult_action_stResultData ItemState:%s \n", sheetColourText(SheetColour::Non));
        if (inspect != 0) {
            alarm = 4.0;
            spCmAlarm.cbResult();
        }
    } else {
        refSheetChanged.clear();
        // Read once, so that all rows of a record share one meter value; 0 stands in when there is
        // none.
        const double meter = scpMeter.getPos("").value_or(0);
        std::vector<SheetColour> colours;
        bool unmeasured = false;
        for (const auto row : result) {
            const Str rowItem = row[Res::RefId];
            // With item "A_12" generated from "A_4", the key "A_12_3" keeps its tail "_3" and
            // becomes "A_4_3". The min keeps the start within a key shorter than its item.
            const Str fieldKey = row[Res::FieldId];
            // A field of a generated position is the field of the reference position it was generated from.
            const Str key = referenceItem(rowItem) + fieldKey.substr(std::min(rowItem.size(), fieldKey.size()));
            refSheetChanged.push_back(key);
            diagn(".cmresult_action_stResultData: RefId:%s FieldId:%s \n", rowItem, key);
            ResultField* f = fields.find(key);
            if (!f)
                continue;
            const ResultValues values{row[Res::Act_L],     row[Res::Act_a],     row[Res::Act_b],
                                      row[Res::Nom_L],     row[Res::Nom_a],     row[Res::Nom_b],
                                      row[Res::Nom_a_org], row[Res::Nom_b_org], row[Res::dE]};
            const FieldDeltas d = fieldDeltas(values);
            diagn(".cmresult_action_stResultData() h1=%f h2=%f\n", d.actualC, d.nominalC);
            f->actL = values.actL;
            f->actA = values.actA;
            f->actB = values.actB;
            f->nomL = values.nomL;
            f->nomA = values.nomA;
            f->nomB = values.nomB;
            f->dE = values.dE;
            f->actC = d.actualC;
            f->nomC = d.nominalC;
            f->dH = d.dH;
            f->history.add({values.dE, d.da, d.db, d.dL, d.dC, d.dH, meter});
            f->measState = row[Res::MeasState];
            f->actRGB = row[Res::Act_RGB];
            f->nomRGB = row[Res::Nom_RGB];
            // dE and measState must be stored before this; the tolerance is the one the field
            // already holds, as the row brings none.
            f->colour = fieldColour(f->measState, f->dE, f->tolerance);
            colours.push_back(f->colour);
            unmeasured = unmeasured || !f->measState;
        }
        if (reference)
            reference->colour = referenceColour(colours, unmeasured);
        // Runs after the loop so that it sees the new dE of every row.
        updateAlarm();
        if (item == currentItem) {
            const ResultField* selected = selectedField();
            selectedCount = selected ? selected->history.count() : 0;
            RefIf.value();
            FieldIf.value();
            CMTrendIf.sequence();
            updateDisplays();
            diagn(".cmresult_action_stResultData New Value\n");
        }
        ColRefSheIf.value();
    }
    colourSheetChanged = {item};
    ColorSheetIf.value();
}

// Outside inspection the fields of all references count, otherwise only those at currentPosId,
// which the colour sheet's selection sets. A change of `inspect` from 1 to 2 is no switch, one
// from 0 to 2 is, and it is passed on once because previousInspect is overwritten here.
void cmresult::updateAlarm() {
    std::vector<std::pair<double, double>> counted;
    for (const auto& [key, f] : fields)
        if (inspect == 0 || f.posId == currentPosId)
            counted.emplace_back(f.dE, f.tolerance);
    const bool inspectChanged = (inspect != 0) != (previousInspect != 0);
    previousInspect = inspect;
    alarm = alarmNumber(counted, inspectChanged);
    diagn(".cmresult_action_stResultData: m_res:%f \n", alarm);
    spCmAlarm.cbResult();
}

} // namespace colmeas
