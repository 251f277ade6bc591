/*
 * Builds the handlers of the panel elements and keeps the panel in step with the session's values.
 * A handler looks up its session by key, does nothing without one, changes `current`, refreshes
 * the displays that depend on the change and then calls user_change. The AMR and SICK marks
 * exclude each other, and what may be entered follows from them, so both switches run the enable
 * rules again. get_edata starts a session: it loads the machine's lists, has the job copied over
 * those defaults, drops marks the machine cannot use, and only then refreshes the displays and
 * answers the start.
 */
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/frame/catalogue.hpp"
#include "plugins/jobman_plugin/tools/etjob/etjob.hpp"

#include <cmath>

namespace {

using vorn::Mstr;
using vorn::PanelKey;
using vorn::Str;

} // namespace

// Builds the fill-in for a `double` of the session's values. The member pointer says which one, so
// showing and storing always reach the same field.
etjob::Spec etjob::length(double Values::*member, std::function<std::optional<edit::Range>(const Proc*)> range,
                          std::function<void(PanelKey)> refresh) {
    // The trigger offsets depend on the format's length and the mark's place along it.
    const bool movesTrigger = member == &Values::formatLength || member == &Values::markY;
    return {.range = std::move(range),
            .shown = [member](const Proc& proc) { return proc.current.*member; },
            .store =
                [member, movesTrigger](Proc& proc, double value) {
                    // Notes that the next write has to place the trigger rows again. The flag is
                    // set even when the same value is entered once more.
                    if (movesTrigger)
                        proc.recomputeTrigger = true;
                    return edit::storeExactly(proc.current.*member, value);
                },
            .refresh = std::move(refresh)};
}

/// Entered in mm, kept in whole µm.
etjob::Spec etjob::unit(std::size_t index) {
    // The limit is checked on the entry before it is rounded: with the default of 2000 µm, 2 mm is
    // accepted, while 1.9996 mm is refused although it would round to 2000.
    return {.accepts = [this](const Proc&, double mm) { return mm * 1000.0 >= *MinTrigMarkPartLen; },
            .shown = [index](const Proc& proc) { return proc.current.units[index] / 1000.0; },
            .store =
                [index](Proc& proc, double mm) {
                    // Adding 0.5 before floor rounds to the nearest µm: 2.3456 mm gives 2345.6,
                    // then 2346.1, and 2346 is stored.
                    return edit::storeExactly(proc.current.units[index], std::floor(mm * 1000.0 + 0.5));
                },
            .refresh = [this](PanelKey key) { AMRTypeDsp.update(key); }};
}

// Common frame of the buttons that change data. `element` is kept as a view, so the text passed in
// has to outlive the handler, as a string literal does.
vorn::Activator::Handlers etjob::setter(std::string_view element, void (etjob::*choose)(Proc&, PanelKey)) {
    return {.onActivate =
                [this, choose](PanelKey key) {
                    if (Proc* proc = procOf(key)) {
                        (this->*choose)(*proc, key);
                        // Called after the choice has been made, so whoever is told finds the new
                        // values in the session.
                        user_change(key);
                    }
                },
            .onAbort = [this, element] { diagn(".%s_onAbort\n", element); }};
}

vorn::StrDisplay::Handlers etjob::shows(bool Values::*flag) {
    return showsState([flag](const Proc& proc) { return proc.current.*flag; });
}

// `on` is copied into the handler, so a lambda passed as a temporary stays valid. Without a
// session there is no answer at all, which differs from the text for off.
vorn::StrDisplay::Handlers etjob::showsState(std::function<bool(const Proc&)> on) {
    return {.onGetValue = [this, on](PanelKey key) -> std::optional<Str> {
        const Proc* proc = procOf(key);
        if (!proc)
            return std::nullopt;
        return edit::onOffText(on(*proc));
    }};
}

vorn::StrDisplay::Handlers etjob::showsText(Str Values::*text) {
    return {.onGetValue = [this, text](PanelKey key) -> std::optional<Str> {
        const Proc* proc = procOf(key);
        return proc ? std::optional(proc->current.*text) : std::nullopt;
    }};
}

std::optional<Str> etjob::AMRDirDsp_onGetValue(PanelKey key) const {
    const Proc* proc = procOf(key);
    if (!proc)
        return std::nullopt;
    // While the AMR mark is off, the kept direction is shown, because that is the one switchAME
    // brings back when the mark is turned on.
    const bool be = proc->current.amr ? proc->current.be : proc->current.savedBe;
    return Str(be ? "amrbe" : "amraf");
}

namespace {

/// A value query of a list: each item under the list's own column.
int valueRows(const Mstr& items, const Str& column, vorn::Mrcrd& rows) {
    // The -1 reports that the rows could not be provided; nothing has been filled in then.
    if (!rows.resize(items.size()))
        return -1;
    for (std::size_t row = 0; row < items.size(); ++row) {
        rows.set(row, vorn::ItemName.name, items[row]);
        rows.set(row, column, items[row]);
    }
    return 0;
}

} // namespace

// One set of handlers for both camera-side lists. `items`, `side` and `camera` have to belong
// together: `camera` decides which list is refreshed after a selection, 1 for `Cam1SideIf` and
// another number for `Cam2SideIf`.
vorn::ListBrowser::Handlers etjob::sideList(vorn::objctreg<Str, camdscr> Proc::*items, Str Values::*side, int camera) {
    vorn::ListBrowser::Handlers handlers{
        .onQryState =
            [this, items](PanelKey key, const Mstr& asked, Mrcrd& rows) {
                const Proc* proc = procOf(key);
                // Without a session the query succeeds with the rows left as they came.
                return proc ? Proc::stateRows(proc->*items, asked, rows) : 0;
            },
        .onQryValue = [](const Mstr& asked, const Str&, Mrcrd& rows) { return valueRows(asked, "CamSide", rows); },
        .onSelect =
            [this, items, side, camera](PanelKey key, const Str& item) {
                Proc* proc = procOf(key);
                if (!proc)
                    return;
                diagn(".etjobproc_cam%iside_select itm=%s\n", camera, item);
                Proc::select(proc->*items, item, proc->current.*side);
                (camera == 1 ? Cam1SideIf : Cam2SideIf).state(key);
                user_change(key);
            },
        .onGetItemList = [this] { return edit::itemsOf(sideItems); },
        .onGetListDiff =
            [this] {
                // Names all sides as added and none as removed, unlike the camera and material
                // lists, which also remove the items of the previous start.
                return vorn::ListDiff{edit::itemsOf(sideItems), {}};
            },
        .onGetStateDiff = [this] { return edit::itemsOf(sideItems); }};
    return handlers;
}

vorn::ListBrowser::Handlers etjob::cameraList() {
    return {.onQryState =
                [this](PanelKey key, const Mstr& asked, Mrcrd& rows) {
                    const Proc* proc = procOf(key);
                    return proc ? proc->camselect_state_query(asked, rows) : 0;
                },
            .onQryValue = [](const Mstr& asked, const Str&, Mrcrd& rows) { return valueRows(asked, "Camera", rows); },
            .onSelect =
                [this](PanelKey key, const Str& item) {
                    Proc* proc = procOf(key);
                    if (!proc)
                        return;
                    // The camera's name itself is the value, so the two position displays, which
                    // show `refCam`, have to be refreshed along with the list's marks.
                    proc->current.refCam = item;
                    CamSelectIf.state(key);
                    XPosSideDsp.update(key);
                    YPosSideDsp.update(key);
                    user_change(key);
                },
            .onGetItemList = [this] { return edit::itemsOf(cameraItems); },
            .onGetListDiff =
                [this] {
                    diagn(".CamSelectIf_onGetListDiff add=%s rem=%s\n", cameraItems, cameraItemsBefore);
                    // New names are added and those of the previous start removed. This relies on
                    // setup_proc moving the names to `cameraItemsBefore` only after the list
                    // refresh.
                    return vorn::ListDiff{edit::itemsOf(cameraItems), edit::itemsOf(cameraItemsBefore)};
                },
            .onGetStateDiff = [this] { return edit::itemsOf(cameraItems); },
            .onAbort = [this] { diagn(".CamSelectIf_onAbort\n"); }};
}

vorn::ListBrowser::Handlers etjob::materialList() {
    return {.onQryState =
                [this](PanelKey key, const Mstr& asked, Mrcrd& rows) {
                    const Proc* proc = procOf(key);
                    return proc ? Proc::stateRows(proc->materialItems, asked, rows) : 0;
                },
            .onQryValue = [](const Mstr& asked, const Str&, Mrcrd& rows) { return valueRows(asked, "Material", rows); },
            .onSelect =
                [this](PanelKey key, const Str& item) {
                    Proc* proc = procOf(key);
                    if (!proc)
                        return;
                    diagn(".etjobproc_mattyp_select itm=%s\n", item);
                    // Moves the selection among the session's items and takes the chosen name into
                    // `MatTyp`, which is what write_edata stores.
                    Proc::select(proc->materialItems, item, proc->current.MatTyp);
                    MatTypIf.state(key);
                    user_change(key);
                },
            .onGetItemList = [this] { return edit::itemsOf(materialItems); },
            .onGetListDiff =
                [this] {
                    return vorn::ListDiff{edit::itemsOf(materialItems), edit::itemsOf(materialItemsBefore)};
                },
            .onGetStateDiff = [this] { return edit::itemsOf(materialItems); }};
}

// The two sides are separate flags, so a choice has to set one and clear the other; the same holds
// for the `os` and `gs` pair and for `be` and `af`.
void etjob::chooseReverse(Proc& proc, PanelKey key) {
    proc.current.reverse = true;
    proc.current.front = false;
    FrontSideDsp.update(key);
    ReverseDsp.update(key);
}

void etjob::chooseFront(Proc& proc, PanelKey key) {
    proc.current.front = true;
    proc.current.reverse = false;
    FrontSideDsp.update(key);
    ReverseDsp.update(key);
}

void etjob::chooseOS(Proc& proc, PanelKey key) {
    proc.current.os = true;
    proc.current.gs = false;
    PosMedGSDsp.update(key);
    PosMedOSDsp.update(key);
}

void etjob::chooseGS(Proc& proc, PanelKey key) {
    proc.current.gs = true;
    proc.current.os = false;
    PosMedGSDsp.update(key);
    PosMedOSDsp.update(key);
}

void etjob::chooseBe(Proc& proc, PanelKey key) {
    proc.current.be = true;
    proc.current.af = false;
    // A machine without a second sensor can refer to the first camera only, so this choice may
    // change `refCam` too. That is why the position displays and the camera list are refreshed
    // here and not in chooseAf.
    if (!*SecondSens)
        proc.current.refCam = proc.cameras[0];
    for (vorn::StrDisplay* display : {&AMEbeDsp, &AMEafDsp, &AMRDirDsp, &AMRTypeDsp, &XPosSideDsp, &YPosSideDsp})
        display->update(key);
    CamSelectIf.state(key);
}

void etjob::chooseAf(Proc& proc, PanelKey key) {
    proc.current.af = true;
    proc.current.be = false;
    for (vorn::StrDisplay* display : {&AMEafDsp, &AMEbeDsp, &AMRDirDsp, &AMRTypeDsp})
        display->update(key);
}

/// With a default sensor, the mark is placed only while a mark type is on. The unit lengths of the AMR mark may be
/// entered only on a machine of the sensor type `PPSSensAttr`. A read-only session lets nothing change, but shows
/// the AMR mark's features while it is on.
std::vector<std::pair<vorn::PanelElement*, bool>> etjob::enableRules(const Proc& proc) {
    const Values& values = proc.current;
    // The rules are worked out from the session's current values, so they have to be applied again
    // whenever a mark is switched or the available sensors change.
    const bool edit = !proc.readonly();
    // Example: a default sensor is set, the machine has an AMR sensor and both marks are off. Then
    // the position fields are disabled, and write_edata stores the default sensor with a Y of 0.
    const bool placesMark = values.amr || values.sick || DefaultSens->empty() || !(amrAvailable || sickAvailable);
    const bool units = edit && amrAvailable && values.amr && *CurSens == *PPSSensAttr;
    std::vector<std::pair<vorn::PanelElement*, bool>> rules{
        {&ReverseIf, edit},
        {&FrontSideIf, edit},
        {&PosMedGSIf, edit},
        {&PosMedOSIf, edit},
        {&PosMedIf, edit},
        {&FormatLengthIf, edit},
        {&FormatWidthIf, edit},
        {&AMEbeIf, edit},
        {&MarkPosXIf, edit && placesMark},
        {&MarkPosYIf, edit && placesMark},
        {&AMEafIf, edit},
        {&AMESwitchIf, edit && amrAvailable},
        {&CamSelectIf, edit},
        {&MatTypIf, edit},
        {&Cam1SideIf, edit},
        {&Cam2SideIf, edit},
        {&SICKSwitchIf, edit && sickAvailable},
        {&SensGateIf, edit && sickAvailable && values.sick},
        {&AMRFeatIf, amrAvailable && values.amr},
    };
    // The five unit fields share one condition, so they are enabled or disabled together.
    for (Fillin& unitIf : AMRUIf)
        rules.emplace_back(&unitIf, units);
    return rules;
}

// Enables for this session only, by its key.
void etjob::applyEnableRules(const Proc& proc) {
    for (const auto& [element, on] : enableRules(proc))
        element->enable(on, proc.sess);
}

/// Toggles the AMR mark; the direction chosen while it was off gives way to the one kept when it went off.
void etjob::switchAME(Proc& proc, PanelKey key) {
    diagn(".AMESwitchIf_onActivate\n");
    Values& values = proc.current;
    if (values.amr) {
        values.MarkTyp = proc.markTypes[0];
        values.amr = false;
        // The direction is kept aside when the mark goes off. `AMRDirDsp` shows the kept one from
        // then on.
        values.savedBe = values.be;
        values.savedAf = values.af;
    } else {
        values.MarkTyp = proc.markTypes[1];
        values.be = values.savedBe;
        values.af = values.savedAf;
        values.amr = true;
        // Without a second sensor an earlier choice of the second camera cannot stand once a mark
        // is on.
        if (!*SecondSens)
            values.refCam = proc.cameras[0];
    }
    // Holds on both paths: going off, SICK was off already; going on, the AMR mark replaces it,
    // and `MarkTyp` was set to match above.
    values.sick = false;
    // Has to follow the changes to both flags, since the unit, gate and position fields depend on
    // them.
    applyEnableRules(proc);
    diagn(".AMESwitchIf_onActivate SensType=%s\n", values.MarkTyp);
    refreshSwitches(key);
}

/// Toggles the SICK mark; an AMR mark that it replaces keeps its direction.
void etjob::switchSICK(Proc& proc, PanelKey key) {
    diagn(".SICKSwitchIf_onActivate\n");
    Values& values = proc.current;
    if (values.sick) {
        values.MarkTyp = proc.markTypes[0];
        values.sick = false;
    } else {
        // Turning SICK on takes the AMR mark away without switchAME running, so its direction is
        // kept here; otherwise switching back to AMR would restore an older one.
        if (values.amr) {
            values.savedBe = values.be;
            values.savedAf = values.af;
        }
        values.MarkTyp = proc.markTypes[2];
        values.sick = true;
        if (!*SecondSens)
            values.refCam = proc.cameras[0];
    }
    // The AMR flag may be cleared only now, because the branch above still asks whether it was on.
    values.amr = false;
    applyEnableRules(proc);
    diagn(".SICKSwitchIf_onActivate SensType=%s\n", values.MarkTyp);
    refreshSwitches(key);
}

// Covers what either switch may have changed, including the reference camera, which is why the
// camera list and the position displays are here too.
void etjob::refreshSwitches(PanelKey key) {
    for (vorn::StrDisplay* display : {&SICKSwitchDsp, &AMESwitchDsp, &AMEbeDsp, &AMEafDsp, &SickDsp, &AMRDirDsp,
                                      &PosMedGSDsp, &PosMedOSDsp, &AMRStateDsp, &SickStateDsp})
        display->update(key);
    CamSelectIf.state(key);
    XPosSideDsp.update(key);
    YPosSideDsp.update(key);
}

// The same elements as in enableRules except `AMRFeatIf`, whose press changes no data and just
// writes a trace line. A new input has to be added to both lists.
std::vector<vorn::PanelElement*> etjob::editables() {
    std::vector<vorn::PanelElement*> elements{&ReverseIf,      &FrontSideIf,   &PosMedGSIf,  &PosMedOSIf, &PosMedIf,
                                              &FormatLengthIf, &FormatWidthIf, &AMEbeIf,     &MarkPosXIf, &MarkPosYIf,
                                              &AMEafIf,        &AMESwitchIf,   &CamSelectIf, &MatTypIf,   &Cam1SideIf,
                                              &Cam2SideIf,     &SICKSwitchIf,  &SensGateIf};
    for (Fillin& unitIf : AMRUIf)
        elements.push_back(&unitIf);
    return elements;
}

// Refreshes the inputs and the lists; the plain displays are refreshed by the handlers and at the
// end of get_edata.
void etjob::update_elements(PanelKey key) {
    for (vorn::StrFillin* fillin : {&PosMedIf, &FormatLengthIf, &FormatWidthIf, &MarkPosXIf, &MarkPosYIf, &SensGateIf})
        fillin->update(key);
    for (Fillin& unitIf : AMRUIf)
        unitIf.update(key);
    for (vorn::ListBrowser* list : {&CamSelectIf, &MatTypIf, &Cam1SideIf, &Cam2SideIf})
        list->list(key);
}

void etjob::setup_proc(Proc& proc) {
    diagn(".etjob_setup_proc()\n");
    const PanelKey key = proc.sess;
    applyEnableRules(proc);
    update_elements(key);
    // Has to come after update_elements: a list diff asked for during that refresh still needs the
    // former names as the ones to remove. Copied earlier, the diff would remove the very items it
    // adds.
    cameraItemsBefore = cameraItems;
    materialItemsBefore = materialItems;
    AMRStateDsp.update(key);
    SickStateDsp.update(key);
}

// The order matters. The machine's lists and defaults have to be in the session before copy_edata,
// which compares the job's texts with them; marks the machine cannot use are dropped after that.
void etjob::get_edata(Proc& proc, const dbacccont& answer) {
    Values& values = proc.current;
    const PanelKey key = proc.sess;
    diagn(".etjob_cam_item\n");
    // The arrays have a fixed size while the list may be shorter; roleText fills the remaining
    // places with an empty text.
    for (std::size_t row = 0; row < proc.sensors.size(); ++row)
        proc.sensors[row] = roleText(*SensList, SensId, row);
    for (std::size_t row = 0; row < proc.cameras.size(); ++row)
        proc.cameras[row] = roleText(*CamLst, CamId, row);
    // A starting value that copy_edata replaces only if the job's reference row names a known
    // sensor or camera.
    values.refCam = proc.cameras[0];
    proc.cameraItems.clear();
    // The session's registry holds the selection and the text beside it the names in list order;
    // both are emptied first so that a second start does not double the entries.
    cameraItems.clear();
    for (const auto row : *CamLst) {
        const Str camera = row[CamId];
        diagn(".etjob_createcamitem Item: %s\n", camera);
        if (camlstdscr* item = proc.cameraItems.create(camera))
            item->set(camera);
        edit::appendItem(cameraItems, camera);
    }

    diagn(".etjob_senstype_comb\n");
    // The meaning lies in the row number, so the rows of this list must not be reordered.
    ppsName = roleText(*SensCombList, SensTyp, 1);
    combinedName = roleText(*SensCombList, SensTyp, 2);
    sickName = roleText(*SensCombList, SensTyp, 3);
    const Str amrName;
    diagn(".etjob_senstype_comb PPS=%s AMR=%s SICK=%s SICKAMR=%s\n", ppsName, amrName, sickName, "");

    proc.materialItems.clear();
    materialItems.clear();
    for (std::size_t row = 0; row < MatTypList->size(); ++row) {
        const Str material = MatTypList->get(row, MatTyp);
        diagn(".etjob_mattyp_item item=%s\n", material);
        edit::appendItem(materialItems, material);
        if (mattypdscr* item = proc.materialItems.create(material)) {
            item->set(material, static_cast<std::int16_t>(row));
            // Marks the first material in advance on one machine type only; copy_edata later
            // selects by the material actually in force.
            item->selected = row == 0 && *CurSens == ppsName;
        }
    }
    values.MatTyp = roleText(*MatTypList, MatTyp, 0);

    proc.cam1Sides.clear();
    proc.cam2Sides.clear();
    sideItems.clear();
    for (std::size_t row = 0; row < CamSideList->size(); ++row) {
        const Str side = CamSideList->get(row, CamSide);
        diagn(".etjob_camside_item item=%s\n", side);
        edit::appendItem(sideItems, side);
        for (auto* sides : {&proc.cam1Sides, &proc.cam2Sides})
            if (camdscr* item = sides->create(side)) {
                item->name = side;
                // Where the job has no print row, the first side goes to camera 1 and the second
                // to camera 2. With the rows A and B, `Cam1Side` is A and `Cam2Side` is B. A job
                // with a print row overrides both in copy_edata.
                item->selected = (row == 0 && sides == &proc.cam1Sides) || (row == 1 && sides == &proc.cam2Sides);
            }
        if (row == 0)
            values.Cam1Side = side;
        if (row == 1)
            values.Cam2Side = side;
    }

    diagn(".etjob_marktype\n");
    for (std::size_t row = 0; row < proc.markTypes.size(); ++row)
        proc.markTypes[row] = roleText(*MarkTypList, MarkType, row);
    diagn(".etjob_marktype None=%s AMR=%s SICK=%s\n", proc.markTypes[0], proc.markTypes[1], proc.markTypes[2]);
    for (std::size_t row = 0; row < proc.sides.size(); ++row)
        proc.sides[row] = roleText(*PrintSideList, PrintSide, row);
    proc.defaultSens = *DefaultSens;
    proc.secondSens = *SecondSens;
    proc.gateDefault = *GateDefault;
    values.SId = *MarkId;
    // Reset at each start, as only the combined sensor type turns it on. write_edata then takes
    // the second sensor of a pair for the SICK mark.
    proc.secondPair = false;

    diagn(".etjob_get_edata Attr:%s pps:%s amr:%s sick:%s amr-sick:%s \n", *CurSens, ppsName, amrName, sickName, "");
    amrAvailable = sickAvailable = false;
    // A machine of the first type offers both marks as the combined type does, but leaves
    // `secondPair` off, so both marks share one sensor per camera.
    if (*CurSens == ppsName) {
        amrAvailable = sickAvailable = true;
    } else if (*CurSens == combinedName) {
        amrAvailable = sickAvailable = true;
        proc.secondPair = true;
    } else if (*CurSens == amrName) {
        amrAvailable = true;
    } else if (*CurSens == sickName) {
        sickAvailable = true;
    }

    copy_edata(proc, answer);
    setup_proc(proc);
    copyData(proc);
    // The state is taken from the job as it was read, before the default side below is applied. A
    // job without a stored side is therefore reported as insufficient, although the panel then
    // shows the default side.
    proc.state = calc_state(proc);
    cb_state(proc);

    // A job may carry a mark that this machine cannot use. The flag is cleared here and the mark
    // type adjusted below: a SICK job on a machine without that sensor ends with `markTypes[0]`.
    if (!amrAvailable) {
        diagn(".etjob_start No AMR- Configuration \n");
        values.amr = false;
    }
    if (!sickAvailable) {
        diagn(".etjob_start No SICK- Entry in SensType-Table \n");
        values.sick = false;
    }
    // Repeats what setup_proc did, because clearing a mark changes which fields may be used.
    applyEnableRules(proc);
    // With both switches set the job's mark type stays as it is.
    if (values.amr != values.sick)
        values.MarkTyp = proc.markTypes[values.amr ? 1 : 2];
    else if (!values.amr)
        values.MarkTyp = proc.markTypes[0];
    // Fills a gap only: a side that came from the job is never replaced by the default.
    if (!values.front && !values.reverse) {
        if (*SideDefault == proc.sides[1])
            values.front = true;
        else if (*SideDefault == proc.sides[2])
            values.reverse = true;
        else
            diagn(".etjob_start() failure Default for printside is fail -1\n");
    }
    // Runs once all values are settled; refreshed earlier, the displays could show a mark that has
    // just been dropped or miss the default side.
    for (vorn::StrDisplay* display :
         {&SICKSwitchDsp, &AMESwitchDsp, &AMEbeDsp, &AMEafDsp, &PosMedGSDsp, &PosMedOSDsp, &FrontSideDsp, &ReverseDsp,
          &AMRStateDsp, &SickStateDsp, &SickDsp, &AMRDirDsp, &XPosSideDsp, &YPosSideDsp, &AMRTypeDsp})
        display->update(key);
    // The start is answered last, after the values and the panel are complete.
    answer_start(0);
}

// Uses the same name that the constructor hands to the base class; keep the two alike when
// renaming.
const vorn::ApplClass class_etjob = vorn::applclass<etjob>("etjob");
