/*
 * Keeps the measuring fields of the colour references in memory for editing and writes them back
 * to their database table. A state machine leads the work: it registers at its ports, attaches two
 * tables, reads the references and then the fields, and only after that becomes operational. Port
 * answers are stored as status codes and raised as events, and panel handlers change members and
 * raise events as well. Work that cannot be taken up at once waits in flags, which stCheck looks
 * through before the machine goes idle.
 */
#include "plugins/colmeas_plugin/setup/cmsetup.hpp"
#include "platform/vorn/objects/resource_rows.hpp"

#include "platform/vorn/values/text.hpp"
#include "plugins/colmeas_plugin/classes.hpp"
#include "plugins/colmeas_plugin/colour/colour_math.hpp"
#include "plugins/colmeas_plugin/tables.hpp"

#include <cmath>
#include <cstdlib>

namespace colmeas {

namespace {

namespace Head = tables::CMRefHead;
namespace Field = tables::CMField;

/// A display that shows "ACTIVE" while `on` holds.
vorn::StrDisplay::Handlers activeWhile(const bool& on) {
    // The handler holds a reference and reads the flag anew at each query, so the flag must live
    // as long as the display. The constructor passes members of the same object for this.
    return {.onGetInfo = [] { return Str{}; }, .onGetValue = [&on] { return Str(on ? "ACTIVE" : "INACTIVE"); }};
}

} // namespace

// Wires ports and panels to the members. The handlers capture `this` or references to members, so
// the object must stay at its address while they can be called. The three port answers share
// answer() and differ only in the status member and the event. The record members at the end start
// empty, with just the column layout of their table, and are filled by queries.
cmsetup::cmsetup()
    : scpCopCtrl(this, "scpCopCtrl", required,
                 {.cbRespond = [this](std::int16_t status) { answer(copStatus, status, evCopRsp, "scpCopCtrl"); },
                  .cbNotify = [this] { scpCopCtrl_cbNotify(); }}),
      scpDatabase(this, "scpDatabase", required,
                  {.cbRespond = [this](std::int16_t status) { answer(dataStatus, status, evDataRsp, "scpDatabase"); },
                   .cbTblModify =
                       [this](const idatabase::Notice&) {
                           diagn(".scpDatabase_cbTblModify()\n");
                           // Set before the event is raised. In stIdle the event leads to the
                           // query at once and that transition clears the flag again; a busy state
                           // such as stSaveChanges has no row for the event, so the flag stays set
                           // until stCheck finds it.
                           tableModified = true;
                           fsm_event(evTblModify);
                       }}),
      scpPos(this, "scpPos", required,
             {.cbRespond = [this](std::int16_t status) { answer(posStatus, status, evPosRsp, "scpPos"); },
              .cbStoreOk = [this] { diagn(".scpPos_cbStoreOk()\n"); },
              .cbStoreFault = [this] { diagn(".scpPos_cbStoreFault()\n"); }}),
      AreaDim(this, "AreaDim", {.columns = tables::rdfAreaDimDef()}),
      ColorTable(this, "ColorTable", {.columns = tables::rdfColorTabDef()}),
      BmpViewStateIf(this, "BmpViewStateIf", {.onActivate = on(&T::BmpViewStateIf_onActivate)}),
      BmpViewStateStrIf(this, "BmpViewStateStrIf", activeWhile(insertMode)),
      BmpViewStateLine1If(this, "BmpViewStateLine1If", activeWhile(insertMode)),
      BmpViewStateLine2If(this, "BmpViewStateLine2If", activeWhile(insertMode)),
      BmpViewStateLine3If(this, "BmpViewStateLine3If", activeWhile(insertMode)),
      BmpViewStateLine4If(this, "BmpViewStateLine4If", activeWhile(insertMode)),
      MeasWindowRemIf(this, "MeasWindowRemIf",
                      {.onActivate =
                           [this] {
                               diagn(".MeasWindowRemIf_onActivate()\n");
                               changesPending = true;
                               fsm_event(evRemoveField);
                           }}),
      MeasWindowMoveIf(this, "MeasWindowMoveIf", {.onDeliver = [this](const Str& text) { stepping(text, true); }}),
      MeasWindowDimIf(this, "MeasWindowDimIf", {.onDeliver = [this](const Str& text) { stepping(text, false); }}),
      FieldEditIf(this, "FieldEditIf", {.onActivate = on(&T::FieldEditIf_onActivate)}),
      DelLabIf(this, "DelLabIf", {.onActivate = on(&T::DelLabIf_onActivate)}),
      CSpaceTypIf(this, "CSpaceTypIf", {.onActivate = on(&T::CSpaceTypIf_onActivate)}),
      CSpaceTypDspIf(this, "CSpaceTypDspIf", activeWhile(lchDisplay)),
      NomabCHIf(this, "NomabCHIf", activeWhile(lchDisplay)),
      MeasWindowEditOKIf(this, "MeasWindowEditOKIf", {.onActivate = on(&T::MeasWindowEditOKIf_onActivate)}),
      OKIf(this, "OKIf", {.onActivate = on(&T::OKIf_onActivate)}),
      BmpViewDIf(this, "BmpViewDIf", {.onGetValue = [this] { return picture; }}),
      BmpViewPIf(this, "BmpViewPIf", {.onDeliver = on(&T::BmpViewPIf_onDeliver)}),
      BmpViewLBIf(this, "BmpViewLBIf",
                  {.onQryState = [this](const Mstr& items, Mrcrd& answer) { fieldItems.BuildStateCont(items, answer); },
                   .onQryValue = on(&T::BmpViewLBIf_onQryValue),
                   .onUpdValue = [](const Mrcrd&) {},
                   .onSelect = on(&T::BmpViewLBIf_onSelect),
                   .onSelectAll = on(&T::BmpViewLBIf_onSelectAll),
                   .onGetItemList =
                       [this] {
                           // Without a picture the list stays empty even if sheetRows has entries,
                           // as the items are shown on the picture and have no sheet to lie on.
                           Mstr names;
                           if (picture.width() > 0 && picture.height() > 0)
                               for (const SheetRow& row : sheetRows)
                                   names.push_back(row.itemName);
                           return names;
                       },
                   .onGetStateDiff = [this] { return fieldItems.GetStateDiffString(); },
                   .onGetValueDiff =
                       [this] {
                           // Without a last selected item the answer is an empty list, not a list
                           // holding one empty name.
                           const auto last = fieldItems.GetLastSelectedRef();
                           return last ? Mstr{*last} : Mstr{};
                       },
                   .onGetSheetDim =
                       [this] {
                           // The sheet is as large as the picture, and the cylinder width below is
                           // taken from it too. leave_stOperational resets the picture, so both
                           // must be asked for again after it.
                           return vorn::Dpnt{double(picture.width()), double(picture.height())};
                       },
                   .onGetSheetOffs = [] { return 0.0; },
                   .onGetCylWidth = [this] { return double(picture.width()); }}),
      BrowseIf(this, "BrowseIf",
               positions.handlers({.onClear = on(&T::BrowseIf_onClear),
                                   .onQryValue = on(&T::BrowseIf_onQryValue),
                                   .onSelect = on(&T::BrowseIf_onSelect),
                                   .onSelectAll = [](const PanelSession& panel, bool) { panel.respond(0); },
                                   .onGetValueDiff = [] { return Mstr{}; }}),
               vorn::answersExplicitly),
      BrowseTextIf(this, "BrowseTextIf",
                   {.onQryState = [](const Mstr&, Mrcrd&) {},
                    .onQryValue = on(&T::BrowseTextIf_onQryValue),
                    .onSelect = [this](const Str& id) { return BrowseTextIf_onSelect(id); },
                    .onGetItemList = [this] { return colorIds; },
                    .onGetListDiff = [] { return vorn::ListDiff{}; },
                    .onGetStateDiff = [this] { return colorIds; },
                    .onGetValueDiff = [] { return Mstr{}; },
                    .onGetCursor = [] { return Str{}; }}),
      ToleranceIf(this, "ToleranceIf",
                  {.onGetInfo = [this] { return vorn::toText(*TolRange); },
                   .onGetValue = [this] { return ToleranceIf_onGetValue(); },
                   .onSetValue = [this](const Str& text) { return ToleranceIf_onSetValue(text); }}),
      LValueIf(this, "LValueIf",
               {.onGetInfo = [this] { return nominalInfo(0); },
                .onGetValue = [this] { return nominal(0); },
                .onSetValue = [this](const Str& text) { return setNominal(text, 0); }}),
      aValueIf(this, "aValueIf",
               {.onGetInfo = [this] { return nominalInfo(1); },
                .onGetValue = [this] { return nominal(1); },
                .onSetValue = [this](const Str& text) { return setNominal(text, 1); }}),
      bValueIf(this, "bValueIf",
               {.onGetInfo = [this] { return nominalInfo(2); },
                .onGetValue = [this] { return nominal(2); },
                .onSetValue = [this](const Str& text) { return setNominal(text, 2); }}),
      UserCommentIf(this, "UserCommentIf",
                    {.onGetInfo = [] { return Str{}; },
                     .onGetValue =
                         [this] {
                             // With all fields selected there is no single comment to show, so the
                             // text is empty, just as it is without a selected field.
                             const MeasuringField* field = selectAll ? nullptr : selectedField();
                             return field ? field->comment : Str{};
                         },
                     .onSetValue = [this](const Str& text) { return UserCommentIf_onSetValue(text); }}),
      refRows(tables::rdfCMRefHead()),
      fieldRows(tables::rdfCMField()),
      pictureRows(tables::rdfCMResPict()) {}

cmsetup::~cmsetup() = default;

// Common end of the port answers. The code is stored before the event is raised, because guards
// and actions run by the event judge the answer by it, as action_saveAnswered does with
// dataStatus.
void cmsetup::answer(std::int16_t& code, std::int16_t status, Event event, const char* port) {
    diagn(".%s_cbRespond() %d\n", port, status);
    code = status;
    fsm_event(event);
}

// Takes the immediate result of a request. Zero or more means that the answer is still to come
// through answer(). A negative result is turned into a failed answer with code -1, so the waiting
// state is left through the same rows as after a refusal by the other side and does not hang.
void cmsetup::sent(int result, std::int16_t& code, Event event) {
    if (result >= 0)
        return;
    code = -1;
    fsm_event(event);
}

// Configuration

void cmsetup::attr_postupd() {
    // Rebuilt in the row order of the table at each update, since BrowseTextIf hands out this list
    // both as its items and as its state difference.
    colorIds.clear();
    for (const auto row : *ColorTable)
        colorIds.push_back(row[tables::ColorTabDef::ColorId]);
    // Disarmed before the changes are looked at, so that a running repetition does not go on with
    // values from before the update.
    repeatTimer.disarm();
    // Another job or table: the fields in memory belong to the old one and are read anew.
    if (JobDataBase.changed() || CmRefTable.changed() || CmAreaTable.changed())
        rsc_change();
    else if (ColorTable.changed())
        BrowseTextIf.list();
}

// The tables

void cmsetup::enter_stCopReg() {
    // First link of the start chain. Each of the following states sends one request on entry and
    // waits; its answer moves the machine to the next state or to stRscFault.
    sent(scpCopCtrl.register_(), copStatus, evCopRsp);
}

void cmsetup::enter_stCopRegEvt() {
    sent(scpCopCtrl.event_register(*CbNotify, ""), copStatus, evCopRsp);
}

void cmsetup::enter_stDataBaseReg() {
    sent(scpDatabase.register_(), dataStatus, evDataRsp);
}

void cmsetup::enter_stDataBaseAttach() {
    // Both tables are attached in one request, so a single answer decides whether the queries may
    // follow.
    sent(scpDatabase.attach({}, {refTable(), areaTable()}), dataStatus, evDataRsp);
}

void cmsetup::enter_stQueryRefTable() {
    // A fresh record with the right columns drops the rows of an earlier query. The query is given
    // the address of a member because the rows are needed after this function has returned, when
    // the answer comes.
    refRows = Mrcrd(tables::rdfCMRefHead());
    sent(scpDatabase.query(0, refTable(), idatabase::AllRows, &refRows), dataStatus, evDataRsp);
}

void cmsetup::enter_stQueryAreaTable() {
    // Queried after the references, in a state of its own: both answers arrive as evDataRsp and
    // share dataStatus, so only the current state tells them apart.
    fieldRows = Mrcrd(tables::rdfCMField());
    sent(scpDatabase.query(0, areaTable(), idatabase::AllRows, &fieldRows), dataStatus, evDataRsp);
}

// Builds the references anew from refRows. Rows without an id are skipped, as are those for which
// create() yields no object. It has to run before raiseNextField, which looks the references up.
void cmsetup::loadReferences() {
    refs.clear();
    for (const auto row : refRows) {
        const Str refId = row[Head::RefId];
        if (refId.empty())
            continue;
        ColourReference* ref = refs.create(refId);
        if (!ref)
            continue;
        ref->posId = row[Head::PosId];
        ref->modelDefined = row[Head::ModelDefined];
        ref->date = row[Head::Date];
        ref->time = row[Head::Time];
    }
}

// Keeps the number for the next new field of a reference above those already in use. The field id
// is split at the first underscore: "R1_7" belongs to reference "R1" with number 7 and raises
// nextField to 8 unless it is higher already. A field whose reference is not found is only logged
// here; its caller keeps it.
void cmsetup::raiseNextField(const MeasuringField& field) {
    const auto cut = field.fieldId.find('_');
    ColourReference* ref = refs.find(field.fieldId.substr(0, cut));
    if (!ref) {
        diagn(".action_getLoadedTableData(): objctreg_find_objct() schlug fehl!\n");
        return;
    }
    // An id without an underscore is taken whole as the reference id. Its number text is empty,
    // which strtol reads as 0, so nextField becomes at least 1.
    const Str number = cut == Str::npos ? Str{} : field.fieldId.substr(cut + 1);
    // Base 0 lets the prefix choose the base: "12" is 12, but "012" is read as octal and gives 10.
    const long n = std::strtol(number.c_str(), nullptr, 0);
    // Only ever raised, so the order of the rows does not matter: the numbers 3, 7 and 5 end at 8.
    if (n >= ref->nextField)
        ref->nextField = std::int32_t(n + 1);
}

// Takes over both query results on the way into stOperational. The references come first, because
// each field then raises the counter of its own reference.
void cmsetup::action_getLoadedTableData() {
    loadReferences();
    fields.clear();
    for (const auto row : fieldRows) {
        MeasuringField field{.fieldId = row[Field::FieldId]};
        // Field ids are unique in memory. Of several rows with the same id the first one counts,
        // and later ones are dropped without a message.
        if (field.fieldId.empty() || std::ranges::find(fields, field.fieldId, &MeasuringField::fieldId) != fields.end())
            continue;
        raiseNextField(field);
        field.comment = row[Field::Comment];
        field.refId = row[Field::RefId];
        field.area = row[Field::Area];
        field.areaKey = row[Field::AreaKey];
        field.tolerance = row[Field::Tolerance];
        field.L = row[Field::L];
        field.a = row[Field::a];
        field.b = row[Field::b];
        // Chroma and hue are not columns of the table but are worked out from a and b: 3 and 4
        // give a chroma of 5. If either text is empty both stay empty, since strtod would read it
        // as 0 and yield a colour nobody entered.
        if (!field.a.empty() && !field.b.empty()) {
            const double a = std::strtod(field.a.c_str(), nullptr), b = std::strtod(field.b.c_str(), nullptr);
            field.C = vorn::toText(std::sqrt(a * a + b * b));
            field.h = vorn::toText(hueDegrees(a, b));
        }
        fields.push_back(field);
    }
    // The values now live in refs and fields; the rows were only the landing place of the queries.
    refRows.clear();
    fieldRows.clear();
}

void cmsetup::enter_stOperational() {
    halt();
    // The fields have just been read from the table, so nothing in memory differs from it yet.
    changesPending = false;
    svrp_open();
}

// Undoes what operation has built up, whichever substate was active. The fields and references
// stay in memory and are replaced when the tables are read again. Requests still under way are
// aborted first, so that the states entered next do not wait beside old ones.
void cmsetup::leave_stOperational() {
    scpDatabase.abort();
    scpCopCtrl.abort();
    scpPos.abort();
    currentRefId.clear();
    selectedFieldId.clear();
    // Left set, these flags would make stCheck serve requests of the previous operation after the
    // next start.
    tableModified = thumbRequest = reselect = false;
    sheetRows.clear();
    picture = {};
    noReference = true;
    thumbs.fail();
    repeatTimer.disarm();
    // The panels are told only after sheetRows and picture have been emptied. A panel that asks
    // again then gets an empty item list and no picture. The ports are closed last.
    BmpViewLBIf.list();
    BmpViewDIf.update();
    svrp_close();
}

// Replaces the whole field table with the fields in memory, so removed fields vanish without being
// tracked one by one. It serves both as the entry action of stSaveChanges and as the last step of
// enter_stCompareTbl; in either case the answer comes as evDataRsp. C and h are left out because
// they are derived again on loading.
void cmsetup::writeFields() {
    Mrcrd rows(tables::rdfCMField());
    for (const MeasuringField& field : fields)
        rows.append()
            .set(Field::FieldId, field.fieldId)
            .set(Field::RefId, field.refId)
            .set(Field::Comment, field.comment)
            .set(Field::AreaKey, field.areaKey)
            .set(Field::Area, field.area)
            .set(Field::Tolerance, field.tolerance)
            .set(Field::L, field.L)
            .set(Field::a, field.a)
            .set(Field::b, field.b);
    // The access object is a member used for each write, so the statements of the last one must go
    // first. Erase has to stand before insert, or the new rows would be deleted with the old.
    access.clear();
    access.erase(areaTable(), idatabase::AllRows).insert(areaTable(), rows);
    sent(scpDatabase.access(0, &access), dataStatus, evDataRsp);
}

// Runs when the answer to stSaveChanges arrives. The machine goes on to stCheck even after a
// failure, unlike the reading states, which end in stRscFault, so the edits in memory are kept.
void cmsetup::action_saveAnswered() {
    // A write that failed leaves the edits unsaved: the next confirmation tries again.
    if (dataStatus < 0)
        changesPending = true;
}

// Brings the fields into line with the references after these have been queried again. Fields
// whose reference is gone are dropped, the others raise the number counters once more, and the
// table is written even if nothing was dropped, because the state is left only by the answer to
// that write.
void cmsetup::enter_stCompareTbl() {
    for (std::size_t i = 0; i < fields.size();) {
        if (refs.find(fields[i].refId)) {
            raiseNextField(fields[i]);
            ++i;
        } else {
            // The index stays where it is, as the next field moves into the gap: after erasing
            // index 1 of three, the former index 2 is looked at as 1.
            fields.erase(fields.begin() + std::ptrdiff_t(i));
        }
    }
    writeFields();
}

// The machine

vorn::Tables cmsetup::tables() {
    using namespace vorn::rows;
    using R = Transition<T, State>;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stIni},
        {stRscFault,       top,           leaf,             &T::enter_stRscFault},
        {stRscReady,       top,           initial(stCopReg), &T::enter_stRscReady},
        {stCopReg,         stRscReady,    leaf,             &T::enter_stCopReg},
        {stCopRegEvt,      stRscReady,    leaf,             &T::enter_stCopRegEvt},
        {stDataBaseReg,    stRscReady,    leaf,             &T::enter_stDataBaseReg},
        {stDataBaseAttach, stRscReady,    leaf,             &T::enter_stDataBaseAttach},
        {stQueryRefTable,  stRscReady,    leaf,             &T::enter_stQueryRefTable},
        {stQueryAreaTable, stRscReady,    leaf,             &T::enter_stQueryAreaTable},
        {stOperational,    stRscReady,    initial(stClear), &T::enter_stOperational,   &T::leave_stOperational},
        {stClear,          stOperational, leaf,             &T::enter_stClear,         &T::leave_stClear},
        {stCheck,          stOperational},
        {stIdle,           stOperational, leaf,             &T::enter_stIdle,          &T::halt},
        {stSaveChanges,    stOperational, leaf,             &T::writeFields},
        {stMoveField,      stOperational, leaf,             &T::enter_stMoveField,     &T::start_timer},
        {stChangeFieldDim, stOperational, leaf,             &T::enter_stChangeFieldDim, &T::start_timer},
        {stRemoveField,    stOperational, leaf,             &T::enter_stRemoveField},
        {stInsertField,    stOperational, leaf,             &T::enter_stInsertField},
        {stLoadThumbBegin, stOperational, leaf,             &T::enter_stLoadThumbBegin},
        {stLoadThumb,      stOperational, leaf,             &T::enter_stLoadThumb},
        {stQueryRefTbl,    stOperational, leaf,             &T::enter_stQueryRefTable},
        {stCompareTbl,     stOperational, leaf,             &T::enter_stCompareTbl},
        {stGetImage,       stOperational, leaf,             &T::enter_stGetImage},
    };
    // Where a state has several rows for one event, the guarded ones stand first and the row
    // without a guard last, as the case for everything else; moving it up would hide the others.
    // In stCheck this order is also a priority: a reselection goes before a modified table, that
    // before thumbnails, and stIdle comes when no flag is set. Editing events have rows only in
    // stIdle, so one edit is finished before another begins. evRscChange leaves stOperational as a
    // whole and starts again at stCopReg, which reads both tables anew.
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
        {stOperational,    evRscChange,   stCopReg,         leaving(stOperational)},
        {stCopReg,         evCopRsp,      stRscFault,       when(&T::check_CopCtrl_fail), leaving(stRscReady)},
        {stCopReg,         evCopRsp,      stCopRegEvt},
        {stCopRegEvt,      evCopRsp,      stRscFault,       when(&T::check_CopCtrl_fail), leaving(stRscReady)},
        {stCopRegEvt,      evCopRsp,      stDataBaseReg},
        {stDataBaseReg,    evDataRsp,     stRscFault,       when(&T::check_DataRsp_fail), leaving(stRscReady)},
        {stDataBaseReg,    evDataRsp,     stDataBaseAttach},
        {stDataBaseAttach, evDataRsp,     stRscFault,       when(&T::check_DataRsp_fail), leaving(stRscReady)},
        {stDataBaseAttach, evDataRsp,     stQueryRefTable},
        {stQueryRefTable,  evDataRsp,     stRscFault,       when(&T::check_DataRsp_fail), leaving(stRscReady)},
        {stQueryRefTable,  evDataRsp,     stQueryAreaTable},
        {stQueryAreaTable, evDataRsp,     stRscFault,       when(&T::check_DataRsp_fail), leaving(stRscReady)},
        {stQueryAreaTable, evDataRsp,     stOperational,    then(&T::action_getLoadedTableData)},
        {stClear,          evTrans,       stCheck,          then(&T::action_stClear)},
        {stCheck,          evTrans,       stGetImage,       when(flag<&T::reselect>), then(&T::action_reselect)},
        {stCheck,          evTrans,       stQueryRefTbl,    when(flag<&T::tableModified>), then([](T& t) { t.tableModified = false; })},
        {stCheck,          evTrans,       stLoadThumbBegin, when(flag<&T::thumbRequest>), then([](T& t) { t.thumbRequest = false; })},
        {stCheck,          evTrans,       stIdle},
        {stIdle,           evTblModify,   stQueryRefTbl,    then([](T& t) { t.tableModified = false; })},
        {stIdle,           evThumb,       stLoadThumbBegin, then([](T& t) { t.thumbRequest = false; })},
        {stIdle,           evSelect,      stGetImage},
        {stIdle,           evInsertField, stInsertField},
        {stIdle,           evRemoveField, stRemoveField},
        {stIdle,           evChangeDim,   stChangeFieldDim},
        {stIdle,           evMoveField,   stMoveField},
        {stIdle,           evSaveChanges, stSaveChanges},
        {stSaveChanges,    evDataRsp,     stCheck,          then(&T::action_saveAnswered)},
        {stMoveField,      evTrans,       stCheck,          then(&T::action_valuesChanged)},
        {stChangeFieldDim, evTrans,       stCheck,          then(&T::action_valuesChanged)},
        {stRemoveField,    evTrans,       stCheck,          then(&T::action_removed)},
        {stInsertField,    evTrans,       stCheck,          when(flag<&T::fieldInserted>), then(&T::action_inserted)},
        {stInsertField,    evTrans,       stCheck},
        {stLoadThumbBegin, evTrans,       stLoadThumb,      when(&T::check_continue)},
        {stLoadThumbBegin, evTrans,       stIdle,           then(&T::action_thumbsFailed)},
        {stLoadThumb,      evPosRsp,      stIdle,           when(&T::check_PosData_fail), then(&T::action_thumbsFailed)},
        {stLoadThumb,      evPosRsp,      stLoadThumb,      then(&T::action_takeThumb)},
        {stLoadThumb,      evSkip,        stLoadThumb,      when(&T::check_continue), then(&T::action_skipThumb)},
        {stLoadThumb,      evSkip,        stCheck,          then(&T::action_sendThumbs)},
        {stQueryRefTbl,    evDataRsp,     stRscFault,       when(&T::check_DataRsp_fail), leaving(stRscReady)},
        {stQueryRefTbl,    evDataRsp,     stCompareTbl,     then(&T::action_queryRefTbl)},
        {stCompareTbl,     evDataRsp,     stRscFault,       when(&T::check_DataRsp_fail), leaving(stRscReady)},
        {stCompareTbl,     evDataRsp,     stClear},
        {stGetImage,       evDataRsp,     stCheck,          when(&T::check_DataRsp_fail), then(&T::action_getImageFailed)},
        {stGetImage,       evDataRsp,     stCheck,          then(&T::action_getImage)},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace colmeas

const vorn::ApplClass class_cmsetup = vorn::applclass<colmeas::cmsetup>("cmsetup");
