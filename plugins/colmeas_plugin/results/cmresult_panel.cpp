/*
 * Answers the queries of the panel elements from the stored references and fields, and takes the
 * operator's selections. Selecting on the colour sheet changes the current reference and has the
 * field list generated anew; selecting on the reference sheet or in the field list changes
 * selectedKey. The value displays, the single field row and the trend all reach their field
 * through selectedField, so the key has to be set before they are notified. A changed selection
 * also sends an event to the state machine, for the image or for the coordination.
 */
#include "platform/vorn/values/text.hpp"
#include "plugins/colmeas_plugin/results/cmresult.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/common/automatic/camera_preset.hpp"

#include <cmath>

namespace colmeas {

using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;
namespace View = tables::ViewSizeDef;

namespace {

// Cuts towards zero: 1.2345 gives 1234 and -1.2345 gives -1234. The result must fit 32 bits, so
// the value has to stay within about 2.1 million either way.
int32_t thousandths(double value) {
    return int32_t(std::trunc(value * 1000));
}

} // namespace

// Null without a selection, and also when the selected key is not among the fields, so callers
// have to check.
const ResultField* cmresult::selectedField() const {
    return selectedKey.empty() ? nullptr : fields.find(selectedKey);
}

// The position in this table ties an entry to its display and sets the update order. Each entry
// has either a text or a number function, and its trace must fit: key and number, key and text, or
// key, comment and text if named. With fewer entries than valueDisplayCount the rest would be
// empty, and fieldValue would call their null text function. The Act displays show deviations, not
// measured values: actA 2.5 with nomA 2.0 shows 0.5.
const std::array<cmresult::FieldValue, cmresult::valueDisplayCount> cmresult::fieldValues{{
    {"NomAIf", ".NomAIf_onGetValue() Field=%s NonName=%s ain:%s\n", [](const ResultField& f) { return f.a; }, nullptr,
     true},
    {"NomBIf", ".NomBIf_onGetValue() Field=%s NonName=%s bin:%s\n", [](const ResultField& f) { return f.b; }, nullptr,
     true},
    {"NomLIf", ".NomLIf_onGetValue() Field=%s NonName=%s Lin:%s\n", [](const ResultField& f) { return f.L; }, nullptr,
     true},
    {"NomCIf", ".NomCIf_onGetValue() Field=%s NonName=%s Lin:%s\n", [](const ResultField& f) { return f.nomCText; },
     nullptr, true},
    {"NomHIf", ".NomHIf_onGetValue() Field=%s NonName=%s Hin:%s\n", [](const ResultField& f) { return f.nomHText; },
     nullptr, true},
    {"ActAIf", ".ActAIf_onGetValue() Field=%s ActA=%f\n", nullptr,
     [](const ResultField& f) { return f.actA - f.nomA; }},
    {"ActBIf", ".ActBIf_onGetValue() Field=%s ActB=%f\n", nullptr,
     [](const ResultField& f) { return f.actB - f.nomB; }},
    {"ActLIf", ".ActLIf_onGetValue() Field=%s ActL=%f\n", nullptr,
     [](const ResultField& f) { return f.actL - f.nomL; }},
    {"ActCIf", ".ActCIf_onGetValue() Field=%s ActC=%f\n", nullptr,
     [](const ResultField& f) { return f.actC - f.nomC; }},
    {"ActHIf", ".ActHIf_onGetValue() Field=%s ActH=%f\n", nullptr, [](const ResultField& f) { return f.dH; }},
    {"TolIf", ".TolIf_onGetValue() Field=%s Tolerance=%f\n", nullptr, [](const ResultField& f) { return f.tolerance; }},
    {"DeltaEIf", ".DeltaEIf_onGetValue() Field=%s DeltaE=%f\n", nullptr, [](const ResultField& f) { return f.dE; }},
    {"TypIf", ".TypIf_onGetValue() Field=%s DeltaETyp=%s\n", [](const ResultField& f) { return f.method; }},
}};

std::optional<Str> cmresult::fieldValue(const FieldValue& shown) {
    const ResultField* f = selectedField();
    if (!f)
        return std::nullopt;
    // A number function takes precedence; without one, `text` must be set.
    if (shown.number) {
        const double number = shown.number(*f);
        diagn(shown.trace, selectedKey, number);
        return vorn::toText(number);
    }
    Str text = shown.text(*f);
    if (shown.named)
        diagn(shown.trace, selectedKey, f->comment, text);
    else
        diagn(shown.trace, selectedKey, text);
    return text;
}

// "ACTIVE" means that the current reference is poorly aligned. Without a known reference the
// answer is "INACTIVE", although the trace prints 0 in both cases.
Str cmresult::RefQualIf_onGetValue() const {
    const ResultReference* r = currentItem.empty() ? nullptr : references.find(currentItem);
    const bool poor = r && !r->alignGood;
    diagn(".RefQualIf_onGetValue() RefId=%s RefQual=%i\n", currentRefId, int(r ? r->alignGood : 0));
    return poor ? "ACTIVE" : "INACTIVE";
}

void cmresult::updateDisplays() {
    for (vorn::StrDisplay& d : valueDisplays)
        d.update();
}

// Without `withValues` the colour sheet and the value displays are not notified; the values of the
// field list are asked for either way.
void cmresult::refreshPanel(bool withValues) {
    RefIf.list();
    RefIf.value();
    ColRefDspIf.update();
    ColRefSheIf.list();
    FieldIf.list();
    CMTrendIf.data();
    CMTrendIf.seqinfo();
    ThumbIf.update();
    RefQualIf.update();
    if (!withValues)
        return;
    ColorSheetIf.value();
    updateDisplays();
}

// The colour sheet: the references where their cameras look at the sheet.

int cmresult::ColorSheetIf_onQryState(const Mstr& items, Mrcrd& rows) {
    for (const Str& item : items) {
        const ResultReference* r = references.find(item);
        // Unknown items get no row, so the answer can be shorter than the request; each row
        // carries its item name.
        if (!r)
            continue;
        // Blue wins over the selection: a blue reference reports 2 even when it is the current
        // item, which otherwise reports 1.
        const int16_t state = r->colour == SheetColour::Blue ? 2 : item == currentItem ? 1 : 0;
        diagn(".ColorSheetIf_onQryState(): Item:%s State:%i\n", item, int(state));
        rows.append().set(vorn::ItemName, item).set(vorn::ItemState, state);
    }
    return 0;
}

int cmresult::ColorSheetIf_onQryValue(const Mstr& items, Mrcrd& rows) {
    for (const Str& item : items) {
        const ResultReference* r = references.find(item);
        if (!r)
            continue;
        const automatic::Axis x = automatic::axisOf(*XDir, r->camKey), y = automatic::axisOf(*YDir, r->camKey);
        bool signs = true;
        // Both axes are checked before the item is dropped, so that each faulty parameter is
        // traced. The other items are still answered.
        for (const auto& [axis, name] : {std::pair{x, "XDir"}, std::pair{y, "YDir"}})
            if (axis.fault != automatic::AxisFault::None) {
                diagn(axis.fault == automatic::AxisFault::Missing ? ".check_transform FAULT - parameter %s missing\n"
                                                                  : ".check_transform FAULT - parameter %s range\n",
                      name);
                signs = false;
            }
        if (!signs)
            continue;
        const size_t v = ViewSize->find(View::Id, r->camKey);
        // A missing view size ends the whole query, unlike an axis fault, which costs only the one
        // item.
        if (v >= ViewSize->size()) {
            diagn(".ViewSize(): FAIL - ViewSize missing\n");
            return -1;
        }
        const vorn::Dpnt view = ViewSize->get(v, View::ViewSize);
        // Dividing by the scale gives machine units: a view of 640 by 480 at a scale of 3.2
        // becomes 200 by 150. A scale of 0 gives a rectangle without extent at the centre instead
        // of a division by zero.
        const double w = r->viewScale != 0 ? view.x / r->viewScale : 0;
        const double h = r->viewScale != 0 ? view.y / r->viewScale : 0;
        // A negative sign mirrors x about the sheet offset and y about zero: with offset 100 and
        // machineX 130, sign 1 gives 130 and sign -1 gives 70.
        const double xs = *SheetOffsX + (r->machineX - *SheetOffsX) / x.sign;
        const double ys = r->machineY / y.sign;
        const Str colour = sheetColourText(r->colour);
        const Str activity = r->active ? "ACTIVE" : "INACTIVE";
        diagn(".ColorSheetIf_onQryValue()Name:%s CamID:%s Key:%s Key2:%s\n", item, r->camKey, colour, activity);
        rows.append()
            .set("ItemType", Str(r->loaded ? "ITEM_POSITION" : "ITEM_CAMERA"))
            .set(vorn::ItemName, item)
            .set("Text", Str{})
            .set("PrintSide", r->printSide)
            .set("Key", colour)
            .set("Key2", activity)
            .set("Rect", vorn::Drect{xs - w / 2, ys - h / 2, xs + w / 2, ys + h / 2});
    }
    return 0;
}

// Selecting the current item again does nothing and counts as success; an unknown item is refused
// and the selection stays.
int cmresult::ColorSheetIf_onSelect(const Str& item) {
    if (item == currentItem)
        return 0;
    const ResultReference* r = references.find(item);
    if (!r)
        return -1;
    // Set before the state notice, because ColorSheetIf_onQryState compares the items with it.
    currentItem = item;
    ColorSheetIf.state();
    // updateAlarm also reads this position: during inspection the selection decides which fields
    // count for the alarm.
    currentPosId = r->posId;
    currentRefId = r->refId;
    diagn(".ColorSheetIf_onSelect curposid:%i\n", currentPosId);
    generateFieldList();
    fsm_event(evLoadImage);
    return 0;
}

// The reference sheet: the fields on the reference picture.

int cmresult::ColRefSheIf_onQryValue(const Mstr& items, Mrcrd& rows) {
    for (const Str& key : items) {
        const ResultField* f = fields.find(key);
        // One unknown key fails the whole query, whereas the colour sheet skips unknown items.
        if (!f) {
            diagn(".object not existing!\n");
            return -1;
        }
        const Str colour = sheetColourText(f->colour);
        diagn(".ColRefSheIf_onQryValue: FieldId:%s x1:%f y1:%f x2:%f y2:%f\n", key, double(f->area.x0),
              double(f->area.y0), double(f->area.x1), double(f->area.y1));
        rows.append()
            .set("ItemType", Str("ITEM_POSITION"))
            .set(vorn::ItemName, key)
            .set("Text", Str{})
            .set("Key", colour)
            .set("Key2", colour)
            .set("Rect", vorn::Drect{double(f->area.x0), double(f->area.y0), double(f->area.x1), double(f->area.y1)});
    }
    return 0;
}

// Changes only the selection and what is derived from it. The callers notify the elements and send
// evCopCtrl themselves. An unknown key is kept, with a count of 0 and an empty field id.
void cmresult::selectField(const Str& key) {
    selectedKey = key;
    const ResultField* f = selectedField();
    selectedCount = f ? f->history.count() : 0;
    selectedFieldId = f ? f->fieldId : Str{};
}

int cmresult::ColRefSheIf_onSelect(const Str& key) {
    // A repeated selection returns early, without a new evCopCtrl.
    if (key == selectedKey)
        return 0;
    if (!fields.contains(key))
        return -1;
    diagn(".ColRefSheIf_onSelect(): Field:%s\n", key);
    // Comes after the check, so a refused key leaves the old selection, and before the notices,
    // whose queries read the new one.
    selectField(key);
    ColRefSheIf.state();
    FieldIf.value();
    CMTrendIf.data();
    CMTrendIf.seqinfo();
    updateDisplays();
    fsm_event(evCopCtrl);
    return 0;
}

// The field lists.

void cmresult::fillFieldRow(Mrcrd& rows, const ResultField* f, const Str& name) const {
    auto row = rows.append();
    // Without a field the row has just its name and the two grey colours; the other columns are
    // not set.
    if (!f) {
        row.set(vorn::ItemName, name).set("Nom_RGB", ResultField::grey).set("Act_RGB", ResultField::grey);
        return;
    }
    // The scales differ by column: a and b go out in thousandths, so 1.5 becomes 1500, the
    // tolerance in hundredths, so 2.5 becomes 250, while DeltaL and DeltaE are unscaled.
    row.set(vorn::ItemName, name)
        .set("Comment", f->comment)
        .set("Method", f->method)
        .set("DeltaL", f->actL - f->nomL)
        .set("Act_ab", vorn::Lpnt{thousandths(f->actA), thousandths(f->actB)})
        .set("Nom_ab", vorn::Lpnt{thousandths(f->nomA), thousandths(f->nomB)})
        .set("Tolerance", f->tolerance * 100)
        .set("DeltaE", f->dE)
        .set("Nom_RGB", f->nomRGB)
        .set("Act_RGB", f->actRGB)
        .set("HistoryData", f->history.historyData(f->nomA, f->nomB));
}

int cmresult::RefIf_onQryValue(const Mstr& items, Mrcrd& rows) {
    // The filler rows come last, so rows do not line up with the request: for A, B, C with B
    // unknown the answer is A, C and an empty row.
    for (const Str& key : items)
        if (const ResultField* f = fields.find(key))
            fillFieldRow(rows, f, key);
    // Unknown fields are skipped; the answer keeps the size of the request.
    while (rows.size() < items.size())
        rows.append();
    return 0;
}

int cmresult::RefIf_onSelect(const Str& key) {
    diagn(".RefIf_onSelect(): %s\n", key);
    // Only a new and known key changes the selection. The notices below go out in any case, and an
    // unknown key also returns 0.
    if (key != selectedKey && fields.contains(key)) {
        selectField(key);
        ColRefSheIf.state();
        updateDisplays();
        fsm_event(evCopCtrl);
    }
    FieldIf.value();
    CMTrendIf.data();
    CMTrendIf.seqinfo();
    return 0;
}

int cmresult::FieldIf_onQryValue(Mrcrd& rows) {
    const ResultField* f = selectedField();
    // The single row has a fixed name instead of the field's key; without a selected field the
    // name is empty and the colours are grey.
    fillFieldRow(rows, f, f ? Str("field_item") : Str{});
    return 0;
}

vorn::ListDiff cmresult::RefIf_onGetListDiff() {
    if (fieldKeys == previousFieldKeys) {
        diagn(".RefIf_onGetListDiff() List equal!\n");
        return {};
    }
    // The new list goes first, the previous one second.
    return {fieldKeys, previousFieldKeys};
}

// The trend of the selected field.

Mrcrd cmresult::CMTrendIf_onGetSeqInfo() const {
    // Errors lie at the tolerance and warnings at three quarters of it: a tolerance of 4 warns at
    // 3 and -3. The colour difference dE has upper limits only, as it is a distance and not
    // negative. Without a field all limits and the value count are 0.
    const ResultField* f = selectedField();
    const double tol = f ? f->tolerance : 0.0;
    diagn(".CMTrendIf_onGetSeqInfo Tol:%f\n", tol);
    Mrcrd info(tables::rdfCMTrendInfo(), 1);
    info[0]
        .set(tables::CMTrendInfo::MaxErrABL, tol)
        .set(tables::CMTrendInfo::MaxErrDE, tol)
        .set(tables::CMTrendInfo::MaxErrCH, tol)
        .set(tables::CMTrendInfo::MinErrABL, -tol)
        .set(tables::CMTrendInfo::MinErrCH, -tol)
        .set(tables::CMTrendInfo::MaxWarnABL, 0.75 * tol)
        .set(tables::CMTrendInfo::MaxWarnCH, 0.75 * tol)
        .set(tables::CMTrendInfo::MaxWarnDE, 0.75 * tol)
        .set(tables::CMTrendInfo::MinWarnABL, -0.75 * tol)
        .set(tables::CMTrendInfo::MinWarnCH, -0.75 * tol)
        .set(tables::CMTrendInfo::ValCnt, int32_t(f ? *MaxSeqTrend : 0));
    return info;
}

int cmresult::CMTrendIf_onQuery(int32_t first, int32_t end, Mrcrd& rows) {
    diagn(".CMTrendIf_onQuery() %ld to end: %ld\n", long(first), long(end));
    const ResultField* f = selectedField();
    // An empty history stands in for a missing field, so the requested range takes the same path
    // with or without a selection.
    FieldHistory none;
    if (!f)
        diagn(".CMTrendIf_onQuery() NoData!\n");
    // Beyond the 500 kept results the rows are zeros.
    const auto found = (f ? f->history : none).rows(first, end);
    // No rows for the requested range is a failure, not an empty answer.
    if (!found)
        return -1;
    // The meter value loses its fraction here, so 1234.9 goes out as 1234; the deltas are passed
    // on unrounded.
    for (const FieldHistory::Entry& e : *found)
        rows.append()
            .set("deltaA", e.da)
            .set("deltaB", e.db)
            .set("deltaL", e.dL)
            .set("deltaC", e.dC)
            .set("deltaH", e.dH)
            .set("deltaE", e.dE)
            .set("meter", int32_t(std::trunc(e.meter)));
    return 0;
}

} // namespace colmeas
