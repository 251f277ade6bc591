#include "platform/vorn/values/text.hpp"
#include "plugins/colmeas_plugin/colour/colour_math.hpp"
#include "plugins/colmeas_plugin/setup/cmsetup.hpp"
#include "plugins/colmeas_plugin/tables.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace colmeas {

namespace {

constexpr double pi = 3.14159;

double number(const Str& text) {
    const double value = std::strtod(text.c_str(), nullptr);
    return value == 0 ? 0.0 : value;
}

bool inside(double value, vorn::Dpnt range) {
    return value >= range.x && value <= range.y;
}

} // namespace

MeasuringField* cmsetup::selectedField() {
    const auto field = std::ranges::find(fields, selectedFieldId, &MeasuringField::fieldId);
    return field == fields.end() ? nullptr : &*field;
}

MeasuringField* cmsetup::fieldByKey(const Str& key) {
    const auto field = std::ranges::find(fields, key, &MeasuringField::itemKey);
    return field == fields.end() ? nullptr : &*field;
}

template <class Each>
void cmsetup::forSelected(Each each) {
    for (MeasuringField& field : fields)
        if (field.refId == currentRefId && field.selected)
            each(field);
}

void cmsetup::refreshInsertDisplays() {
    for (vorn::StrDisplay* display :
         {&BmpViewStateStrIf, &BmpViewStateLine1If, &BmpViewStateLine2If, &BmpViewStateLine3If, &BmpViewStateLine4If})
        display->update();
}

void cmsetup::enableEntries() {
    for (vorn::PanelElement* element : std::initializer_list<vorn::PanelElement*>{
             &BrowseTextIf, &UserCommentIf, &LValueIf, &aValueIf, &bValueIf, &DelLabIf})
        element->enable(true);
}

void cmsetup::UpdateIacts() {
    BrowseIf.enable(true);
    BmpViewStateIf.enable(!noReference && std::int64_t(sheetRows.size()) < *NumberOfFields && picture.width() > 0 &&
                          picture.height() > 0);
    const std::size_t selected = fieldItems.GetSelectedRef().size();
    const auto set = [](std::initializer_list<vorn::PanelElement*> elements, bool on) {
        for (vorn::PanelElement* element : elements)
            element->enable(on);
    };
    if (selected >= 2) {
        set({&FieldEditIf, &MeasWindowRemIf}, true);
        set({&MeasWindowMoveIf, &MeasWindowDimIf, &BrowseTextIf, &UserCommentIf, &LValueIf, &aValueIf, &bValueIf,
             &DelLabIf},
            false);
    } else if (selected == 0) {
        set({&FieldEditIf, &MeasWindowRemIf, &MeasWindowMoveIf, &MeasWindowDimIf}, false);
    } else {
        set({&FieldEditIf, &MeasWindowRemIf, &MeasWindowMoveIf, &MeasWindowDimIf, &BrowseTextIf, &UserCommentIf,
             &LValueIf, &aValueIf, &bValueIf, &DelLabIf},
            true);
    }
}

// Selecting and drawing

void cmsetup::BmpViewLBIf_onSelect(const PanelSession&, const Str& item) {
    diagn(".BmpViewLBIf_onSelect() %s\n", item);
    if (insertMode)
        return;
    fieldItems.SelectAll(false);
    BmpViewLBIf.state();
    fieldItems.ToggleSelection(item);
    BmpViewLBIf.state();
    const auto row = std::ranges::find(sheetRows, item, &SheetRow::itemName);
    if (row != sheetRows.end())
        for (MeasuringField& field : fields) {
            field.selected = field.itemKey == row->itemKey;
            if (field.selected)
                selectedFieldId = field.fieldId;
        }
    selectAll = false;
    UpdateIacts();
}

void cmsetup::BmpViewLBIf_onSelectAll(const PanelSession&, bool flag) {
    diagn(".BmpViewLBIf_onSelectAll() %d\n", flag);
    if (!flag) {
        fieldItems.SelectAll(false);
        for (MeasuringField& field : fields)
            field.selected = false;
        selectAll = false;
        BmpViewLBIf.state();
        return UpdateIacts();
    }
    fieldItems.SelectAll(true);
    int count = 0;
    Str last;
    for (MeasuringField& field : fields) {
        field.selected = true;
        if (field.refId == currentRefId) {
            ++count;
            last = field.fieldId;
        }
    }
    selectAll = count >= 2;
    if (!selectAll)
        selectedFieldId = last;
    BmpViewLBIf.state();
    switchInsertOff();
    UpdateIacts();
}

void cmsetup::BmpViewStateIf_onActivate() {
    diagn(".BmpViewStateIf_onActivate()\n");
    if (!insertMode) {
        insertMode = true;
        if (fieldItems.hasSelection()) {
            for (MeasuringField& field : fields)
                if (field.refId == currentRefId)
                    field.selected = false;
            fieldItems.SelectAll(false);
            BmpViewLBIf.state();
        }
    } else {
        insertMode = false;
    }
    selectAll = false;
    refreshInsertDisplays();
    UpdateIacts();
}

void cmsetup::BmpViewPIf_onDeliver(const Str& text) {
    diagn(".BmpViewPIf_onDeliver() %s\n", text);
    drawn = vorn::fromText<vorn::Lrect>(text).value_or(vorn::Lrect{});
    if (!insertMode)
        return;
    changesPending = true;
    fsm_event(evInsertField);
}

void cmsetup::enter_stInsertField() {
    fieldInserted = false;
    ColourReference* ref = refs.find(currentRefId);
    if (!ref)
        return;
    const std::int32_t n = ref->nextField++;
    lastInserted = n;
    MeasuringField field{.refId = currentRefId, .fieldId = currentRefId + "_" + std::to_string(n)};
    if (std::ranges::find(fields, field.fieldId, &MeasuringField::fieldId) != fields.end())
        return;
    namespace Dim = tables::AreaDimDef;
    const auto dim = (*AreaDim)[AreaDim->find(Dim::Name, *AreaDimDefault)];
    const std::int32_t w = dim ? std::int32_t(dim[Dim::Width]) : 0, h = dim ? std::int32_t(dim[Dim::Height]) : 0;
    field.area = drawn;
    // A drawing smaller than the size class is a click: a field of that size about the clicked point.
    if (std::int64_t(drawn.y1 - drawn.y0) * (drawn.x1 - drawn.x0) < std::int64_t(w) * h)
        field.area = {drawn.x0 - w / 2, drawn.y0 - h / 2, drawn.x0 + w / 2, drawn.y0 + h / 2};
    field.areaKey = *AreaDimDefault;
    field.tolerance = *ToleranceDefault;
    field.comment = "\\" + field.fieldId;
    field.selected = true;
    fields.push_back(field);
    addSheetRow(fields.back());
    fieldInserted = true;
}

void cmsetup::action_inserted() {
    fieldInserted = false;
    BmpViewLBIf.list();
    UpdateIacts();
}

void cmsetup::enter_stRemoveField() {
    bool removed = false;
    for (const Str& id : fieldItems.GetSelected()) {
        const auto field = std::ranges::find(fields, id, &MeasuringField::itemKey);
        if (field == fields.end())
            continue;
        diagn(".Erase: PosId = %s\n", id);
        fields.erase(field);
        removed = true;
    }
    if (removed)
        sheetRowsAfterRemoval();
    else
        diagn(".enter_stRemoveField: KEINE POSITION ZUM LOESCHEN!\n");
}

void cmsetup::action_removed() {
    BmpViewLBIf.list();
    UpdateIacts();
}

// Moving and resizing

void cmsetup::stepping(const Str& text, bool move) {
    repeatStopped = false;
    repeatIsMove = true;
    changesPending = true;
    const vorn::Lrect v = vorn::fromText<vorn::Lrect>(text).value_or(vorn::Lrect{});
    const auto is = [&](std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
        return v.x0 == l && v.y0 == t && v.x1 == r && v.y1 == b;
    };
    Step step = Step::none;
    if (move)
        step = is(1, 0, 1, 0)     ? Step::right
               : is(-1, 0, -1, 0) ? Step::left
               : is(0, -1, 0, -1) ? Step::up
               : is(0, 1, 0, 1)   ? Step::down
                                  : Step::none;
    else
        step = is(1, 0, 0, 0)   ? Step::narrower
               : is(0, 1, 0, 0) ? Step::wider
               : is(0, 0, 1, 0) ? Step::shorter
               : is(0, 0, 0, 1) ? Step::taller
                                : Step::none;
    if (step == Step::none) {
        repeatStopped = true;
        repeatTimer.disarm();
        return;
    }
    if (move) {
        moveStep = step;
        fsm_event(evMoveField);
    } else {
        sizeStep = step;
        repeatIsMove = false;
        fsm_event(evChangeDim);
    }
}

void cmsetup::enter_stMoveField() {
    const auto item = fieldItems.GetLastSelected();
    MeasuringField* field = item ? fieldByKey(*item) : nullptr;
    if (!field)
        return diagn(".kein selektiertes Objekt vorhanden!!!\n");
    vorn::Lrect& a = field->area;
    const auto W = std::uint32_t(picture.width()), H = std::uint32_t(picture.height());
    const auto shift = [&](std::int32_t dx, std::int32_t dy) {
        a.x0 += dx;
        a.x1 += dx;
        a.y0 += dy;
        a.y1 += dy;
    };
    if (moveStep == Step::right && std::uint32_t(a.x1) < W)
        shift(1, 0);
    else if (moveStep == Step::left && a.x0 > 0)
        shift(-1, 0);
    else if (moveStep == Step::up && a.y0 > 0)
        shift(0, -1);
    else if (moveStep == Step::down && std::uint32_t(a.y1) < H)
        shift(0, 1);
    const auto row = std::ranges::find(sheetRows, *item, &SheetRow::itemKey);
    if (row != sheetRows.end())
        row->area = a;
}

void cmsetup::enter_stChangeFieldDim() {
    const auto item = fieldItems.GetLastSelected();
    MeasuringField* field = item ? fieldByKey(*item) : nullptr;
    if (!field)
        return diagn(".kein selektiertes Objekt vorhanden!!!\n");
    vorn::Lrect& a = field->area;
    const auto W = std::uint32_t(picture.width()), H = std::uint32_t(picture.height());
    const std::int64_t w = a.x1 - a.x0, h = a.y1 - a.y0;
    if (sizeStep == Step::shorter && (h - 1) * w >= *AreaDimMin && std::uint32_t(a.y0 + h - 1) < H)
        a.y1 -= 1;
    else if (sizeStep == Step::taller && std::uint32_t(a.y1 + 1) < H)
        a.y1 += 1;
    else if (sizeStep == Step::wider && std::uint32_t(a.x1 + 1) < W)
        a.x1 += 1;
    else if (sizeStep == Step::narrower && (w - 1) * h >= *AreaDimMin && std::uint32_t(a.x0 + w - 1) < W)
        a.x1 -= 1;
    const auto row = std::ranges::find(sheetRows, *item, &SheetRow::itemKey);
    if (row != sheetRows.end())
        row->area = a;
}

void cmsetup::start_timer() {
    repeatTimer.disarm();
    if (!repeatStopped)
        repeatTimer.arm(*RepStep);
}

// Values

Str cmsetup::nominal(int which) {
    const MeasuringField* field = selectAll ? nullptr : selectedField();
    if (!field)
        return {};
    switch (which) {
    case 0: return field->L;
    case 1: return lchDisplay ? field->C : field->a;
    default: return lchDisplay ? field->h : field->b;
    }
}

Str cmsetup::nominalInfo(int which) const {
    if (which == 0)
        return vorn::toText(*LRange);
    if (!lchDisplay)
        return vorn::toText(*abRange);
    return vorn::toText(which == 1 ? *CRange : *HRange);
}

int cmsetup::setNominal(const Str& text, int which) {
    diagn(".setNominal(%d) %s\n", which, text);
    const double v = number(text);
    const vorn::Dpnt range = which == 0 ? *LRange : !lchDisplay ? *abRange : which == 1 ? *CRange : *HRange;
    if (!inside(v, range))
        return -1;
    const Str value = vorn::toText(v);
    forSelected([&](MeasuringField& f) {
        if (which == 0)
            return void(f.L = text);
        if (text.empty()) {
            // Clearing one part of the colour clears what is derived from it.
            if (!lchDisplay)
                (which == 1 ? f.a : f.b).clear();
            else
                (which == 1 ? f.C : f.h).clear();
            if (!lchDisplay) {
                f.C.clear();
                f.h.clear();
            } else {
                f.a.clear();
                f.b.clear();
            }
            return;
        }
        if (!lchDisplay) {
            (which == 1 ? f.a : f.b) = value;
            const double a = number(f.a), b = number(f.b);
            f.C = vorn::toText(std::sqrt(a * a + b * b));
            f.h = vorn::toText(hueDegrees(a, b));
        } else {
            (which == 1 ? f.C : f.h) = value;
            const double c = number(f.C), theta = pi * number(f.h) / 180;
            f.a = vorn::toText(std::cos(theta) * c);
            f.b = vorn::toText(std::sin(theta) * c);
        }
    });
    changesPending = true;
    (which == 0 ? LValueIf : which == 1 ? aValueIf : bValueIf).update();
    if (which != 0)
        (which == 1 ? bValueIf : aValueIf).update();
    return 0;
}

Str cmsetup::ToleranceIf_onGetValue() {
    if (selectAll)
        return toleranceAll ? vorn::toText(commonTolerance) : Str{};
    const MeasuringField* field = selectedField();
    return vorn::toText(field ? field->tolerance : 0.0);
}

int cmsetup::ToleranceIf_onSetValue(const Str& text) {
    const double v = number(text);
    if (!inside(v, *TolRange))
        return -1;
    forSelected([&](MeasuringField& f) { f.tolerance = v; });
    toleranceAll = true;
    commonTolerance = v;
    for (const MeasuringField& f : fields)
        if (f.refId == currentRefId) {
            diagn(".ToleranceIf_onSetValue(): Id:%s Tol:%f TolAll:%f\n", f.fieldId, f.tolerance, commonTolerance);
            if (f.tolerance != v)
                toleranceAll = false;
        }
    changesPending = true;
    ToleranceIf.update();
    return 0;
}

void cmsetup::FieldEditIf_onActivate() {
    toleranceAll = true;
    bool first = true;
    for (const MeasuringField& f : fields) {
        if (f.refId != currentRefId)
            continue;
        if (first)
            commonTolerance = f.tolerance;
        else if (f.tolerance != commonTolerance)
            toleranceAll = false;
        first = false;
    }
}

int cmsetup::UserCommentIf_onSetValue(const Str& text) {
    if (MeasuringField* field = selectedField()) {
        if (std::ranges::all_of(text, [](char c) { return c == ' '; }))
            return -1;
        field->comment = text;
        changesPending = true;
        UserCommentIf.update();
    } else {
        diagn(".Objekt nicht gefunden: '%s' !!!!\n", selectedFieldId);
    }
    selectedColorId.clear();
    BrowseTextIf.state();
    return 0;
}

int cmsetup::BrowseTextIf_onSelect(const Str& colorId) {
    namespace Colour = tables::ColorTabDef;
    const auto row = (*ColorTable)[ColorTable->find(Colour::ColorId, colorId)];
    const Str name = row ? Str(row[Colour::Name]) : Str{};
    MeasuringField* field = selectedField();
    if (!field) {
        diagn(".objctreg_find_objct() fehlgeschlagen!!!\n");
        return -1;
    }
    field->comment = name;
    selectedColorId = colorId;
    changesPending = true;
    UserCommentIf.update();
    return 0;
}

void cmsetup::DelLabIf_onActivate() {
    forSelected([](MeasuringField& f) {
        f.L.clear();
        f.a.clear();
        f.b.clear();
        f.C.clear();
        f.h.clear();
    });
    changesPending = true;
    for (vorn::StrFillin* entry : {&LValueIf, &aValueIf, &bValueIf})
        entry->update();
}

void cmsetup::CSpaceTypIf_onActivate() {
    lchDisplay = !lchDisplay;
    CSpaceTypDspIf.update();
    NomabCHIf.update();
    aValueIf.update();
    bValueIf.update();
}

void cmsetup::MeasWindowEditOKIf_onActivate() {
    diagn(".MeasWindowEditOKIf_onActivate()\n");
    selectedColorId.clear();
    if (changesPending) {
        changesPending = false;
        fsm_event(evSaveChanges);
        if (const MeasuringField* field = selectedField()) {
            const auto cut = field->fieldId.find('_');
            const Str key = cut == Str::npos ? Str{} : field->fieldId.substr(cut + 1);
            const auto row = std::ranges::find(sheetRows, key, &SheetRow::itemKey);
            if (row != sheetRows.end())
                row->text = field->comment;
        }
    }
    BmpViewLBIf.value();
}

void cmsetup::OKIf_onActivate() {
    diagn(".OKIf_onActivate()\n");
    fieldItems.SelectAll(true);
    fieldItems.DeleteSelected();
    selectedFieldId = notifiedFieldId;
    selectAll = false;
    picture = {};
    BmpViewDIf.update();
    if (changesPending) {
        changesPending = false;
        fsm_event(evSaveChanges);
    }
    enableEntries();
}

void cmsetup::scpCopCtrl_cbNotify() {
    const auto pair = vorn::fromText<vorn::Strpair>(scpCopCtrl.notice().Text).value_or(vorn::Strpair{});
    diagn(".scpCopCtrl_cbNotify() %s\n", pair.second);
    if (positions.client.hasSelection())
        return;
    for (MeasuringField& field : fields) {
        field.selected = field.fieldId == pair.second;
        if (!field.selected)
            continue;
        selectedFieldId = notifiedFieldId = field.fieldId;
        currentRefId = field.refId;
    }
    toleranceAll = false;
    selectAll = false;
    enableEntries();
}

} // namespace colmeas
