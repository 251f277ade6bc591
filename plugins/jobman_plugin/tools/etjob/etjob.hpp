// The job's basic data: format, print side, the product's offset across the web, the camera sides, and the mark
// sensor with its type, direction, unit lengths, gate, material and position. Which of them may be entered depends on
// the machine's sensor type `CurSens`. The panel's side is in etjob_panel.cpp, the tables' in etjob_data.cpp.
#pragma once

#include "plugins/jobman_plugin/frame/number_fillin.hpp"
#include "plugins/jobman_plugin/frame/onoff_switch.hpp"
#include "plugins/jobman_plugin/tools/etjob/etjobproc.hpp"

// Opening a job runs get_edata, which loads the machine's lists into the session's `etjobproc`,
// lets copy_edata fill `current` from the tables and then settles which marks the machine can use.
// Panel handlers find their session by key, change `current` and report it with user_change;
// write_edata turns `current` back into table rows. Sensors, cameras, mark types and print sides
// are known by their row in the machine's lists, so the order of those lists matters as much as
// their texts.
class etjob : public edit::edittool<etjobproc> {
public:
    etjob() : edittool("etjob") {}

private:
    using Proc = etjobproc;
    using Values = Proc::Values;
    using Spec = edit::NumberFillin<Proc>::Spec;
    using Fillin = edit::NumberFillin<Proc>;

    static constexpr vorn::Field<Str> SensId{"SensId"};
    static constexpr vorn::Field<Str> PrintSide{"PrintSide"};
    static constexpr vorn::Field<Str> SensTyp{"SensTyp"};
    static constexpr vorn::Field<Str> MarkType{"MarkType"};
    static constexpr vorn::Field<Str> MatTyp{"MatTyp"};
    static constexpr vorn::Field<Str> CamSide{"CamSide"};
    static constexpr vorn::Field<Str> CamId{"CamId"};

    // Taken when the job has neither print side set. It has to equal row 1 or row 2 of
    // `PrintSideList`; with another text get_edata leaves both sides off and writes a trace line.
    Attr<Str> SideDefault{this, "SideDefault"};
    // The mark id a job starts with; the SId of a stored attribute row replaces it.
    Attr<Str> MarkId{this, "MarkId"};
    Attr<Str> CurSens{this, "CurSens"};
    // With neither mark on, write_edata stores this as the reference sensor and sets the mark's Y
    // to 0. Where it is empty, the selected camera is stored instead.
    Attr<Str> DefaultSens{this, "DefaultSens"};
    Attr<Str> PPSSensAttr{this, "PPSSensAttr"};
    // Read by position: rows 0 and 1 belong to the first camera, rows 2 and 3 to the second. An
    // AMR mark uses row 0 or 2; a SICK mark does too, except on a machine of the combined type,
    // where it uses row 1 or 3.
    Attr<Mrcrd> SensList{this, "SensList", {.columns = {SensId}}};
    // Row 1 stands for front and row 2 for reverse. Row 0 is written when neither is chosen, and a
    // job that holds it counts as insufficient.
    Attr<Mrcrd> PrintSideList{this, "PrintSideList", {.columns = {PrintSide}}};
    Attr<Mrcrd> SensCombList{this, "SensCombList", {.columns = {SensTyp}}};
    // Row 0 is no mark, row 1 the AMR mark, row 2 the SICK mark.
    Attr<Mrcrd> MarkTypList{this, "MarkTypList", {.columns = {MarkType}}};
    Attr<Mrcrd> MatTypList{this, "MatTypList", {.columns = {MatTyp}}};
    Attr<Mrcrd> CamSideList{this, "CamSideList", {.columns = {CamSide}}};
    Attr<Mrcrd> CamLst{this, "CamLst", {.columns = {CamId}}};
    // Used for a job that has no attribute row yet.
    Attr<double> GateDefault{this, "GateDefault", {.init = 100, .min = 0, .max = 9999}};
    Attr<vorn::Dpnt> FormatLengthRange{this, "FormatLengthRange", {.init = {0, 9999}}};
    Attr<vorn::Dpnt> FormatWidthRange{this, "FormatWidthRange", {.init = {0, 9999}}};
    // Compared with the sum of the five unit lengths, not with a single one.
    Attr<double> MaxTrigMarkLen{this, "MaxTrigMarkLen", {.init = 40000, .min = 0, .max = 99999}};        // µm
    Attr<double> MinTrigMarkPartLen{this, "MinTrigMarkPartLen", {.init = 2000, .min = 0, .max = 99999}}; // µm
    // While this is false, turning on either mark or choosing `be` sets the reference camera back
    // to the first one.
    Attr<bool> SecondSens{this, "SecondSens"};

    // Elements, each with its handlers.
    Spec length(double Values::*member, std::function<std::optional<edit::Range>(const Proc*)> range,
                std::function<void(PanelKey)> refresh = {});
    Spec unit(std::size_t index);

    // The limits of both format fields come from the machine's attributes and ignore the session,
    // so unlike the ranges below they exist even when the session pointer is null.
    Fillin FormatLengthIf{this, "FormatLengthIf",
                          length(&Values::formatLength, [this](const Proc*) { return rangeOf(*FormatLengthRange); })};
    Fillin FormatWidthIf{this, "FormatWidthIf",
                         length(&Values::formatWidth, [this](const Proc*) { return rangeOf(*FormatWidthRange); })};
    vorn::Activator ReverseIf{this, "ReverseIf", setter("ReverseIf", &etjob::chooseReverse), vorn::startsDisabled};
    vorn::Activator FrontSideIf{this, "FrontSideIf", setter("FrontSideIf", &etjob::chooseFront), vorn::startsDisabled};
    vorn::StrDisplay ReverseDsp{this, "ReverseDsp", shows(&Values::reverse)};
    vorn::StrDisplay FrontSideDsp{this, "FrontSideDsp", shows(&Values::front)};
    // The upper limit is the machine's greatest format width, not the width of this job. The value
    // is entered without a sign; `os` and `gs` carry the sign.
    Fillin PosMedIf{this, "PosMedIf", length(&Values::prodOffset, [this](const Proc* proc) {
                        return proc ? std::optional(edit::Range{0, FormatWidthRange->y}) : std::nullopt;
                    })};
    vorn::Activator PosMedOSIf{this, "PosMedOSIf", setter("PosMedOSIf", &etjob::chooseOS), vorn::startsDisabled};
    vorn::Activator PosMedGSIf{this, "PosMedGSIf", setter("PosMedGSIf", &etjob::chooseGS), vorn::startsDisabled};
    vorn::StrDisplay PosMedOSDsp{this, "PosMedOSDsp", shows(&Values::os)};
    vorn::StrDisplay PosMedGSDsp{this, "PosMedGSDsp", shows(&Values::gs)};
    vorn::ListBrowser Cam1SideIf{this, "Cam1SideIf", sideList(&Proc::cam1Sides, &Values::Cam1Side, 1),
                                 vorn::startsDisabled};
    vorn::ListBrowser Cam2SideIf{this, "Cam2SideIf", sideList(&Proc::cam2Sides, &Values::Cam2Side, 2),
                                 vorn::startsDisabled};
    vorn::ListBrowser CamSelectIf{this, "CamSelectIf", cameraList(), vorn::startsDisabled};
    vorn::StrDisplay XPosSideDsp{this, "XPosSideDsp", showsText(&Values::refCam)};
    vorn::StrDisplay YPosSideDsp{this, "YPosSideDsp", showsText(&Values::refCam)};
    vorn::ListBrowser MatTypIf{this, "MatTypIf", materialList(), vorn::startsDisabled};
    // The limit is read from the session at each call, so it follows the format as the operator
    // edits it: after the width changes from 500 to 400, positions up to 400 are in range.
    Fillin MarkPosXIf{this, "MarkPosXIf", length(&Values::markX, [](const Proc* proc) {
                          return proc ? std::optional(edit::Range{0, proc->current.formatWidth}) : std::nullopt;
                      })};
    Fillin MarkPosYIf{this, "MarkPosYIf", length(&Values::markY, [](const Proc* proc) {
                          return proc ? std::optional(edit::Range{0, proc->current.formatLength}) : std::nullopt;
                      })};
    vorn::Activator AMESwitchIf{this, "AMESwitchIf", setter("AMESwitchIf", &etjob::switchAME), vorn::startsDisabled};
    vorn::StrDisplay AMESwitchDsp{this, "AMESwitchDsp", shows(&Values::amr)};
    // On for a read-only session as well, whatever the mark; `SickStateDsp` below is off in that
    // case.
    vorn::StrDisplay AMRStateDsp{this, "AMRStateDsp",
                                 showsState([](const Proc& proc) { return proc.readonly() || proc.current.amr; })};
    vorn::Activator AMEbeIf{this, "AMEbeIf", setter("AMEbeIf", &etjob::chooseBe), vorn::startsDisabled};
    vorn::Activator AMEafIf{this, "AMEafIf", setter("AMEafIf", &etjob::chooseAf), vorn::startsDisabled};
    vorn::StrDisplay AMEbeDsp{this, "AMEbeDsp", shows(&Values::be)};
    vorn::StrDisplay AMEafDsp{this, "AMEafDsp", shows(&Values::af)};
    vorn::StrDisplay AMRDirDsp{this, "AMRDirDsp", {.onGetValue = on(&etjob::AMRDirDsp_onGetValue)}};
    vorn::Activator AMRFeatIf{
        this, "AMRFeatIf", {.onActivate = [this] { diagn(".AMRFeatIf_onActivate\n"); }}, vorn::startsDisabled};
    // The index given to `unit` is the place in `Values::units`, and the same order holds in
    // `unitIds` of the data side. The elements are built in place from the braces, so none of them
    // is copied or moved after it has received `this`.
    std::array<Fillin, 5> AMRUIf{Fillin{this, "AMRU1If", unit(0)}, Fillin{this, "AMRU2If", unit(1)},
                                 Fillin{this, "AMRU3If", unit(2)}, Fillin{this, "AMRU4If", unit(3)},
                                 Fillin{this, "AMRU5If", unit(4)}};
    // On when the five units together reach the limit. With the default of 40000 µm, five units of
    // 8000 µm give 40000 and turn it on; 39999 leaves it off.
    vorn::StrDisplay AMRTypeDsp{this, "AMRTypeDsp", showsState([this](const Proc& proc) {
                                    double total = 0;
                                    for (const std::int32_t unit : proc.current.units)
                                        total += unit;
                                    return total >= *MaxTrigMarkLen;
                                })};
    vorn::StrDisplay TrigMarkMaxDspIf{
        this, "TrigMarkMaxDspIf", {.onGetValue = [this] { return vorn::toText(*MaxTrigMarkLen / 1000.0); }}};
    vorn::Activator SICKSwitchIf{this, "SICKSwitchIf", setter("SICKSwitchIf", &etjob::switchSICK),
                                 vorn::startsDisabled};
    vorn::StrDisplay SICKSwitchDsp{this, "SICKSwitchDsp", shows(&Values::sick)};
    vorn::StrDisplay SickStateDsp{this, "SickStateDsp",
                                  showsState([](const Proc& proc) { return !proc.readonly() && proc.current.sick; })};
    // The gate has to stay shorter than the format: a format length of 600 allows 10 to 599. The
    // refresh names `SickDsp`, which is declared later; that works because the lambda runs on an
    // entry and not during construction.
    Fillin SensGateIf{
        this, "SensGateIf",
        length(
            &Values::gate,
            [](const Proc* proc) {
                return proc ? std::optional(edit::Range{10, proc->current.formatLength - 1}) : std::nullopt;
            },
            [this](PanelKey key) { SickDsp.update(key); })};
    vorn::StrDisplay SickDsp{this, "SickDsp", {.onGetValue = [this](PanelKey key) -> std::optional<Str> {
                                 const Proc* proc = procOf(key);
                                 return proc ? std::optional(vorn::toText(proc->current.gate)) : std::nullopt;
                             }}};

    // What the tool keeps beside its sessions.
    Str cameraItems;   ///< of `CamSelectIf`, joined by ","
    Str materialItems; ///< of `MatTypIf`
    Str sideItems;     ///< of both camera-side lists
    // The names of the previous start. The list diffs hand them out as the items to remove, so
    // setup_proc may overwrite them only after the lists have been refreshed.
    Str cameraItemsBefore;
    Str materialItemsBefore;
    Str ppsName;      ///< row 1 of `SensCombList`
    Str combinedName; ///< row 2
    Str sickName;     ///< row 3
    // Both flags follow from `CurSens` and are set anew by each get_edata. They belong to the tool
    // and not to a session, and enableRules relies on them.
    bool amrAvailable = false;
    bool sickAvailable = false;

    static edit::Range rangeOf(const vorn::Dpnt& limits) { return {limits.x, limits.y}; }
    /// The text of a row with a fixed role; empty beyond the list's end.
    static Str roleText(const Mrcrd& list, vorn::Field<Str> column, std::size_t row) { return list.get(row, column); }

    // The panel, in etjob_panel.cpp.
    vorn::Activator::Handlers setter(std::string_view element, void (etjob::*choose)(Proc&, PanelKey));
    vorn::StrDisplay::Handlers shows(bool Values::*flag);
    vorn::StrDisplay::Handlers showsText(Str Values::*text);
    vorn::StrDisplay::Handlers showsState(std::function<bool(const Proc&)> on);
    vorn::ListBrowser::Handlers sideList(vorn::objctreg<Str, camdscr> Proc::*items, Str Values::*side, int camera);
    vorn::ListBrowser::Handlers cameraList();
    vorn::ListBrowser::Handlers materialList();
    std::optional<Str> AMRDirDsp_onGetValue(PanelKey key) const;

    void chooseReverse(Proc& proc, PanelKey key);
    void chooseFront(Proc& proc, PanelKey key);
    void chooseOS(Proc& proc, PanelKey key);
    void chooseGS(Proc& proc, PanelKey key);
    void chooseBe(Proc& proc, PanelKey key);
    void chooseAf(Proc& proc, PanelKey key);
    void switchAME(Proc& proc, PanelKey key);
    void switchSICK(Proc& proc, PanelKey key);
    void refreshSwitches(PanelKey key);
    /// Each element that changes data, and whether the session lets the operator use it.
    std::vector<std::pair<vorn::PanelElement*, bool>> enableRules(const Proc& proc);
    void applyEnableRules(const Proc& proc);

    void get_edata(Proc& proc, const dbacccont& answer) override;
    void setup_proc(Proc& proc) override;
    std::vector<vorn::PanelElement*> editables() override;
    void update_elements(PanelKey key) override;

    // The tables, in etjob_data.cpp.
    dbacccont read_qdata(const Str& archive) override;
    std::int16_t check_qdata(std::int16_t mode, const dbacccont& answer) override;
    Mstr watched() const override;
    dbacccont read_edata(const Proc& proc) override;
    void copy_edata(Proc& proc, const dbacccont& answer) override;
    std::int16_t calc_state(const Proc& proc) const override;
    /// Every accepted change is written.
    bool isChanged(const Proc&) const override { return true; }
    dbacccont write_edata(Proc& proc) override;
    // Expects `RefPosY` and the trigger rows to be up to date, and `sensor` to be the id that goes
    // into the reference row.
    void placeTriggers(Proc& proc, const Str& sensor);
    void write_edata_ok(Proc& proc) override;
    bool update_supp() const override { return true; }
    dbacccont read_udata(const Proc& proc) override;
    void copy_udata(Proc& proc, const dbacccont& answer) override;
};
