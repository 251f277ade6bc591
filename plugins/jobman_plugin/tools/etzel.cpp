/*
 * Keeps a job's sensitivity sets in memory while the operator selects, names, adds, sorts and
 * deletes them, and writes them back with one rectangle and, if needed, one mask. copy_edata()
 * fills the session through takeSets(); the panel handlers change the sets, rebuild the browser's
 * lists with createLists() and announce edits by user_change(); write_edata() builds the rows anew
 * from memory. The sets' Index values, kept without gaps from 0, define the listed order, and
 * reportPending marks the sets that the browser still has to hear about. The separate update path
 * takes over a foreign format or bounds and writes just the rectangles.
 */
#include "platform/vorn/values/text.hpp"
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/frame/edittool.hpp"
#include "plugins/jobman_plugin/items/sensidscr.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

#include <cmath>
#include <cstdlib>

namespace {

using vorn::Field;
using vorn::Str;
using Kind = sensidscr::Kind;
namespace Product = tables::ProductDscr;
namespace Impress = tables::PrintImpress;

constexpr const char* ZelSensiSets = "ZelSensiSets";
constexpr const char* ZelSensiDefs = "ZelSensiDefs";
constexpr const char* ZelMaskSets = "ZelMaskSets";
constexpr const char* RectCoord = "RectCoord";
constexpr const char* rectId = "zel_rect_0";
constexpr const char* maskId = "ze_rect_0";

constexpr Field<Str> Id{"Id"};
constexpr Field<Str> Name{"Name"};
// Indexed by Kind, as are activeColumns and valueFillins(). All three must keep the same order, or
// a threshold would be stored or shown under another class.
constexpr std::array<Field<double>, sensidscr::kinds> valueColumns{Field<double>{"FlawVal"}, Field<double>{"StreakVal"},
                                                                   Field<double>{"RegVal"}, Field<double>{"ColorVal"},
                                                                   Field<double>{"SporadicVal"}};
constexpr std::array<Field<bool>, sensidscr::kinds> activeColumns{
    Field<bool>{"FlawActive"}, Field<bool>{"StreakActive"}, Field<bool>{"RegActive"}, Field<bool>{"ColorActive"},
    Field<bool>{"SporadicActive"}};
constexpr Field<std::int16_t> WorkState{"WorkState"};
constexpr Field<std::int16_t> Index{"Index"};
constexpr Field<std::int16_t> Type{"Type"};
constexpr Field<std::int16_t> ZOrder{"ZOrder"};
constexpr Field<Str> Contour{"Contour"};
constexpr Field<Str> SensiId{"SensiId"};
constexpr Field<vorn::Drect> Value{"Value"};
constexpr Field<Str> ItemDescr{"ItemDescr"};

/// What a set's `WorkState` allows: 1 values only, 2 nothing, any other value everything.
void takeWorkState(sensidscr& set, std::int16_t state) {
    set.userSet = state != 1 && state != 2;
    set.valuesEditable = state != 2;
}

// The reverse of takeWorkState(), which makes every user set editable, so testing userSet first
// loses nothing. States other than 1 and 2 are folded together: a row read with 5 is written back
// as 0.
std::int16_t workStateOf(const sensidscr& set) {
    return set.userSet ? 0 : set.valuesEditable ? 1 : 2;
}

struct etzelproc : edit::editproc {
    vorn::objctreg<Str, sensidscr> sets;
    // Names the set whose selected flag is on, empty when there is none. Both are changed
    // together; the handlers work from this key, while the browser's state rows come from the
    // flags.
    Str selectedId;
    vorn::Mstr changed; ///< the sets to be named as changed
    vorn::Mstr items;   ///< the `Id`s by `Index`
    // Number of sets minus one, so -1 without sets. createLists() sets it, which must therefore
    // run after a set is added or removed and before the next addSet() or sort.
    std::int16_t lastPos = -1;
    std::int16_t loadCount = 0; ///< the number of sets that the start found
    // Starting thresholds for a new set, taken from the definition whose Id is DefId; they stay 0
    // if there is no such definition.
    std::array<double, sensidscr::kinds> defaults{};
    double FormatLength = 0;
    double FormatWidth = 0;
    double BoundLeft = 0;
    double BoundRight = 0;
    double ChaWidth = 0;
    bool rectMissing = false;
    bool maskMissing = false;
    vorn::Mrcrd rects; ///< the job's `RectCoord` rows, the inspection rectangle's among them

    // Looks the set up afresh on each call, so no pointer is held across a delete or a new read.
    // Null means that nothing is selected, and callers have to allow for it.
    sensidscr* selected() { return selectedId.empty() ? nullptr : sets.find(selectedId); }
    sensidscr* at(std::int16_t place) {
        return sets.findIf([place](const sensidscr& set) { return set.Index == place; });
    }
};

/// The job's sensitivity sets in `ZelSensiSets`, with the inspection rectangle "zel_rect_0" in `RectCoord` that the
/// format and the impression's bounds give, and the default mask "ze_rect_0" of the standard set when the job has no
/// mask. A job without sets gets the no-inspection and the standard set of `ZelSensiDefs`. Everything is written at
/// every start and after every change; another client's change of the format or the bounds moves the rectangle.
class etzel : public edit::edittool<etzelproc> {
public:
    etzel() : edittool("etzel") {}

private:
    using Proc = etzelproc;

    Attr<Str> StandId{this, "StandId"};
    Attr<Str> DefId{this, "DefId"};
    Attr<Str> NoInspId{this, "NoInspId"};
    Attr<double> MinBoundLeft{this, "MinBoundLeft", {.min = 0, .max = 9999.9}};
    Attr<double> MinBoundRight{this, "MinBoundRight", {.min = 0, .max = 9999.9}};

    vorn::Activator SensSetDelIf{
        this, "SensSetDelIf", {.onActivate = on(&etzel::SensSetDelIf_onActivate)}, vorn::startsDisabled};
    vorn::Activator SensiSortIf{
        this, "SensiSortIf", {.onActivate = on(&etzel::SensiSortIf_onActivate)}, vorn::startsDisabled};
    vorn::ListBrowser SensBrwIf{this,
                                "SensBrwIf",
                                {.onQryState = on(&etzel::SensBrwIf_onQryState),
                                 .onQryValue = on(&etzel::SensBrwIf_onQryValue),
                                 .onSelect = on(&etzel::SensBrwIf_onSelect),
                                 .onGetItemList =
                                     [this](PanelKey key) {
                                         const Proc* proc = procOf(key);
                                         return proc ? proc->items : vorn::Mstr();
                                     },
                                 .onGetStateDiff = [this](PanelKey key) { return changedOf(key); },
                                 .onGetValueDiff = [this](PanelKey key) { return changedOf(key); }},
                                vorn::startsDisabled};
    vorn::StrFillin SensSetNameIf{this,
                                  "SensSetNameIf",
                                  {.onGetValue =
                                       [this](PanelKey key) {
                                           Proc* proc = procOf(key);
                                           const sensidscr* set = proc ? proc->selected() : nullptr;
                                           return set ? set->Name : Str();
                                       },
                                   .onSetValue = on(&etzel::SensSetNameIf_onSetValue)},
                                  vorn::startsDisabled};
    vorn::StrFillin FlawIf{this, "FlawIf", valueFillin(Kind::Flaw, "FlawIf"), vorn::startsDisabled};
    vorn::StrFillin StreakIf{this, "StreakIf", valueFillin(Kind::Streak, "StreakIf"), vorn::startsDisabled};
    vorn::StrFillin RegIf{this, "RegIf", valueFillin(Kind::Reg, "RegIf"), vorn::startsDisabled};
    vorn::StrFillin ColorIf{this, "ColorIf", valueFillin(Kind::Color, "ColorIf"), vorn::startsDisabled};
    vorn::StrFillin SporadicIf{this, "SporadicIf", valueFillin(Kind::Sporadic, "SporadicIf"), vorn::startsDisabled};

    std::array<vorn::StrFillin*, sensidscr::kinds> valueFillins() {
        return {&FlawIf, &StreakIf, &RegIf, &ColorIf, &SporadicIf};
    }

    vorn::Mstr changedOf(PanelKey key) const {
        const Proc* proc = procOf(key);
        return proc ? proc->changed : vorn::Mstr();
    }

    /// The threshold of the selected set, "-" without one; a typed text is read as far as it is a number, 0 when it
    /// does not begin with one.
    vorn::StrFillin::Handlers valueFillin(Kind kind, std::string_view element) {
        return {.onGetValue =
                    [this, kind](PanelKey key) {
                        Proc* proc = procOf(key);
                        const sensidscr* set = proc ? proc->selected() : nullptr;
                        return set ? vorn::toText(set->values[kind]) : Str("-");
                    },
                .onSetValue =
                    [this, kind, element](PanelKey key, const Str& text) {
                        diagn(".%s_onSetValue(): %s\n", element, text);
                        Proc* proc = procOf(key);
                        if (!proc)
                            return 0;
                        sensidscr* set = proc->selected();
                        // The refusal comes before anything is changed. Without a selection the
                        // text is not refused but dropped, and the update below puts "-" back into
                        // the fill-in.
                        if (set && !set->valuesEditable)
                            return -1;
                        if (set) {
                            set->values[kind] = std::strtod(text.c_str(), nullptr);
                            // Replaces the whole list of changed sets with this one, so the
                            // following value refresh concerns the edited set alone.
                            proc->changed = {set->Id};
                        }
                        // Shows the number as it was understood, which can differ from the typed
                        // text.
                        valueFillins()[kind]->update(key);
                        SensBrwIf.value(key);
                        user_change(key);
                        return 0;
                    }};
    }

    /// The value fill-ins and the two activators follow what the selected set allows; the name fill-in is on while
    /// nothing is selected, for a new set. Nothing is enabled in a read-only session.
    void enableForSelection(Proc& proc) {
        // There are two levels of permission. A set with WorkState 1 gets its threshold fill-ins
        // enabled but not its name, delete or sort; with WorkState 2 all of them are off; with 0
        // all are on.
        const sensidscr* set = proc.selected();
        const bool editing = !proc.readonly();
        const bool values = editing && set && set->valuesEditable;
        const bool user = editing && set && set->userSet && set->valuesEditable;
        for (vorn::StrFillin* fillin : valueFillins())
            fillin->enable(values, proc.sess);
        SensSetDelIf.enable(user, proc.sess);
        SensiSortIf.enable(user, proc.sess);
        SensSetNameIf.enable(editing && (!set || user), proc.sess);
    }

    void updateFillins(PanelKey key) {
        SensSetNameIf.update(key);
        for (vorn::StrFillin* fillin : valueFillins())
            fillin->update(key);
    }

    /// The `Id`s by `Index`, and the sets to be reported.
    void createLists(Proc& proc, bool empty = false) {
        diagn(".etzelproc_create_sensilists()\n");
        proc.changed.clear();
        proc.items.assign(proc.sets.size(), Str());
        // Computed from the set count before the early return below, so lastPos stays right even
        // while the browser is handed an empty list.
        proc.lastPos = static_cast<std::int16_t>(std::ssize(proc.items) - 1);
        if (empty) {
            proc.items.clear();
            return;
        }
        for (const auto& [id, set] : proc.sets) {
            // The range check protects the write into items. It also means that a gap in the
            // numbering would push the last set out of the list, which is why the delete handler
            // closes gaps first.
            if (set.Index >= 0 && std::size_t(set.Index) < proc.items.size())
                proc.items[std::size_t(set.Index)] = id;
            if (set.reportPending)
                proc.changed.push_back(id);
        }
    }

    /// The browser drops its list and takes the new one.
    void relist(Proc& proc) {
        createLists(proc, true);
        SensBrwIf.list(proc.sess);
        createLists(proc);
        SensBrwIf.list(proc.sess);
    }

    // Flags the sets named in items and counts the names that were found; names without a set are
    // passed over. The count is the limit for the rows in reportAsked().
    std::size_t mark(Proc& proc, const vorn::Mstr& items) {
        std::size_t found = 0;
        for (const Str& item : items)
            if (sensidscr* set = proc.sets.find(item)) {
                set->reportPending = true;
                ++found;
            }
        return found;
    }

    /// A threshold shows as a whole number where its class is on and it is above 0, the sporadic one above -2.
    static Str valueText(const sensidscr& set, Kind kind) {
        // The fraction is cut off, not rounded: an active 12.7 shows as 12 and 0.4 as 0, while 0
        // itself gives an empty text. An active sporadic value of -1 still shows, and -2 does not.
        const double value = set.values[kind];
        const bool shown = set.active[kind] && (kind == Kind::Sporadic ? value > -2 : value > 0);
        return shown ? fmt::format("{}", static_cast<long long>(std::trunc(value))) : Str();
    }

    /// Each set of `items` that the browser asks for, once: `report` adds its row, as many as were found.
    template <class Report>
    void reportAsked(PanelKey key, const vorn::Mstr& items, const Mrcrd& rows, Report report) {
        Proc* proc = procOf(key);
        if (!proc)
            return;
        const std::size_t found = mark(*proc, items);
        for (auto& [id, set] : proc->sets) {
            // rows is the record set to which report() appends, so its size grows during the loop
            // and tells how many sets have been answered so far.
            if (!set.reportPending || rows.size() >= found)
                continue;
            // Once reported, the set is no longer put into changed by createLists() until
            // something flags it again.
            set.reportPending = false;
            report(id, set);
        }
    }

    void SensBrwIf_onQryValue(PanelKey key, const vorn::Mstr& items, const Str&, Mrcrd& rows) {
        diagn(".SensBrwIf_onQryValue()\n");
        reportAsked(key, items, rows, [&](const Str& id, const sensidscr& set) {
            diagn(".etzelproc_sensbrw_value_query() ID: %s\n", id);
            auto row = rows.append();
            row.set(vorn::ItemName, id).set(ItemDescr, set.Name);
            // The browser takes the thresholds as text under the names of the numeric table
            // columns, which allows an empty cell for a class that is not to be shown.
            for (std::size_t kind = 0; kind < sensidscr::kinds; ++kind)
                row.set(Field<Str>(valueColumns[kind].name), valueText(set, Kind(kind)));
        });
    }

    void SensBrwIf_onQryState(PanelKey key, const vorn::Mstr& items, Mrcrd& rows) {
        diagn(".SensBrwIf_onQryState()\n");
        reportAsked(key, items, rows, [&](const Str& id, const sensidscr& set) {
            diagn(".etzelproc_sensbrw_state_query(): Item:%s State:%i\n", id, int(set.selected));
            rows.append().set(vorn::ItemName, id).set(vorn::ItemState, std::int16_t(set.selected));
        });
    }

    /// A click selects a set, or deselects the selected one; it is not written.
    void SensBrwIf_onSelect(PanelKey key, const Str& item) {
        diagn(".SensBrwIf_onSelect\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        sensidscr* clicked = proc->sets.find(item);
        if (!clicked)
            return;
        if (clicked->selected) {
            clicked->selected = false;
            clicked->reportPending = true;
            proc->selectedId.clear();
        } else {
            // The set that loses the selection is flagged as well as the new one; otherwise the
            // browser would not be told to redraw it and could show two selected rows.
            for (auto& [id, set] : proc->sets)
                if (set.selected) {
                    set.selected = false;
                    set.reportPending = true;
                }
            clicked->selected = clicked->reportPending = true;
            proc->selectedId = item;
        }
        enableForSelection(*proc);
        // Collects the sets flagged above into changed, so it has to come before the state
        // refresh, whose differences are taken from that list.
        createLists(*proc);
        SensBrwIf.state(key);
        updateFillins(key);
    }

    /// Names the selected user set, or makes a new set with nothing selected. A name that a set has is refused, and
    /// so is the empty one while there are sets.
    int SensSetNameIf_onSetValue(PanelKey key, const Str& name) {
        diagn(".SensSetNameIf_onSetValue(): %s\n", name);
        Proc* proc = procOf(key);
        if (!proc)
            return 0;
        // The selected set is compared too, so entering its present name again is refused like any
        // other duplicate.
        const bool taken = proc->sets.findIf([&](const sensidscr& set) { return set.Name == name; }) != nullptr ||
                           (name.empty() && !proc->sets.empty());
        if (taken) {
            diagn(".etzelproc_name_allowed(): Name:%s is existing\n", name);
            return -1;
        }
        if (sensidscr* set = proc->selected()) {
            if (!set->userSet)
                return -1;
            // Only the name changes. The Id is the registry key and stays, so selectedId and the
            // listed items remain valid and a value refresh is enough.
            set->Name = name;
            set->reportPending = true;
            createLists(*proc);
            SensBrwIf.value(key);
        } else if (!name.empty()) {
            addSet(*proc, name);
            // A new set shifts the last one, so the whole list has to be rebuilt; this also brings
            // lastPos up to date, which addSet() leaves alone.
            relist(*proc);
            enableForSelection(*proc);
            updateFillins(key);
        }
        SensSetNameIf.update(key);
        user_change(key);
        return 0;
    }

    /// The new set takes the place of the last one, which moves one further; its `Id` is "zel_", the name and the
    /// number of that place, raised until no set has it.
    void addSet(Proc& proc, const Str& name) {
        // With three sets at 0, 1 and 2, the last one moves to 3, the new set gets 2, and the name
        // "abc" gives the Id "zel_abc3". Without sets last is -1, no set is found there, and the
        // new one gets Index 0 and "zel_abc0".
        const std::int16_t last = proc.lastPos;
        sensidscr* lastSet = proc.at(last);
        const std::int16_t k = lastSet ? std::int16_t(last + 1) : std::int16_t(0);
        if (lastSet)
            lastSet->Index = k;
        Str id;
        // A renamed set keeps its old Id, so the first candidate can be taken although the name is
        // free. If "zel_abc3" exists, "zel_abc4" is tried next.
        for (int number = k;; ++number) {
            id = fmt::format("zel_{}{}", name, number);
            if (!proc.sets.contains(id))
                break;
        }
        diagn(".etzelproc_senssetname_set(): Create:%s\n", id);
        sensidscr* set = proc.sets.create(id);
        set->Id = id;
        set->Name = name;
        set->values = proc.defaults;
        set->active.fill(true);
        set->Index = std::max<std::int16_t>(last, 0);
        // The new set is selected at once. This keeps the selection single because the name
        // handler calls addSet() only when nothing is selected.
        set->selected = set->reportPending = true;
        proc.selectedId = id;
    }

    /// Moves the selected user set one place up; from the second place it goes to the one before the last. The
    /// first and the last place stay with the fixed sets.
    void SensiSortIf_onActivate(PanelKey key) {
        diagn(".etzelproc_senssort_activate()\n");
        Proc* proc = procOf(key);
        sensidscr* set = proc ? proc->selected() : nullptr;
        if (!set || !set->userSet || set->Index < 1)
            return;
        const std::int16_t from = set->Index;
        diagn(".etzelproc_senssort_activate() Index:%i Max:%i\n", from, proc->lastPos);
        // With five sets lastPos is 4: a set at 3 goes to 2, and one at 1 goes to 3. With three
        // sets the one at 1 would go to 1 again, and the check below ends the handler without a
        // change.
        const auto to = std::int16_t(from >= 2 ? from - 1 : proc->lastPos - 1);
        if (to < 0 || to == from)
            return;
        // The two sets swap places and the others stay, so the numbering remains free of gaps and
        // duplicates. From 1 to 3, the order A, B, C of places 1 to 3 becomes C, B, A.
        if (sensidscr* other = proc->at(to))
            other->Index = from;
        set->Index = to;
        diagn(".SensiSortIf_onActivate() IndexNew:%i \n", to);
        relist(*proc);
        user_change(key);
    }

    void SensSetDelIf_onActivate(PanelKey key) {
        diagn(".SensSetDelIf_onActivate()\n");
        Proc* proc = procOf(key);
        sensidscr* set = proc ? proc->selected() : nullptr;
        if (!set || !set->userSet)
            return;
        // The place is copied first because the set no longer exists after destroy(). selectedId
        // is the key for that call and is cleared right after it, so that selected() does not look
        // for a deleted set.
        const std::int16_t place = set->Index;
        proc->sets.destroy(proc->selectedId);
        proc->selectedId.clear();
        // Closes the gap: when place 2 of 0 to 4 is deleted, 3 becomes 2 and 4 becomes 3. Without
        // this the last Index would lie beyond the shortened list.
        for (auto& [id, other] : proc->sets)
            if (other.Index > place)
                --other.Index;
        createLists(*proc);
        SensBrwIf.state(key);
        SensBrwIf.list(key);
        updateFillins(key);
        enableForSelection(*proc);
        user_change(key);
    }

    // The data.

    dbacccont read_qdata(const Str& archive) override {
        diagn(".etzel_dm_read_qdata() tan=%ld arch=%s\n", 0, archive);
        dbacccont access;
        return tables::queryAll(access, archive, ZelSensiSets, tables::ZelSensiSetsColumns());
    }

    std::int16_t check_qdata(std::int16_t, const dbacccont& answer) override {
        return stateOf(answer.result(0).size());
    }

    // Two sets, the number a job without its own sets starts with, count as sufficient; from three
    // on the job is complete.
    static std::int16_t stateOf(std::size_t sets) { return sets < 3 ? edit::stateSufficient : edit::stateComplete; }

    Mstr watched() const override { return {Product::name, Impress::name}; }

    // The positions of the results in the answer. The order must be that of the queries in
    // read_edata(); a query added in the middle shifts every later one.
    enum EditQuery { qProduct, qDefs, qSets, qMasks, qRects, qImpress };

    dbacccont read_edata(const Proc& proc) override {
        diagn(".etzel_dm_read_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        dbacccont access;
        tables::queryAll(access, proc.dbname, Product::name, Product::format());
        // The definitions are read with the same columns as the job's own sets, so takeSets() can
        // build sets from either result.
        tables::queryAll(access, *SelArch, ZelSensiDefs, tables::ZelSensiSetsColumns());
        tables::queryAll(access, proc.dbname, ZelSensiSets, tables::ZelSensiSetsColumns());
        tables::queryAll(access, proc.dbname, ZelMaskSets, tables::ZelMaskSetsColumns());
        tables::queryAll(access, proc.dbname, RectCoord, tables::RectCoordColumns());
        return tables::queryAll(access, proc.dbname, Impress::name, bounds());
    }

    static vorn::Rcrddscr bounds() { return {Impress::BoundLeft, Impress::BoundRight, Impress::ChaWidth}; }

    static void takeFormat(Proc& proc, const Mrcrd& product, const Mrcrd& impress) {
        proc.FormatLength = product.get(0, Product::FormatLength);
        proc.FormatWidth = product.get(0, Product::FormatWidth);
        proc.BoundLeft = impress.get(0, Impress::BoundLeft);
        proc.BoundRight = impress.get(0, Impress::BoundRight);
        proc.ChaWidth = impress.get(0, Impress::ChaWidth);
    }

    void copy_edata(Proc& proc, const dbacccont& answer) override {
        diagn(".etzel_get_edata()\n");
        proc.rects = answer.result(qRects);
        proc.rectMissing = !proc.rects.contains(Id, Str(rectId));
        proc.maskMissing = answer.result(qMasks).empty();
        takeFormat(proc, answer.result(qProduct), answer.result(qImpress));
        diagn(".etzel_dm_copy_edata() L:%f W:%f\n", proc.FormatLength, proc.FormatWidth);

        const Mrcrd& defs = answer.result(qDefs);
        proc.defaults = {};
        for (const auto row : defs)
            if (row[Id] == *DefId)
                for (std::size_t kind = 0; kind < sensidscr::kinds; ++kind)
                    proc.defaults[kind] = row[valueColumns[kind]];

        proc.sets.clear();
        proc.selectedId.clear();
        const Mrcrd& stored = answer.result(qSets);
        if (!stored.empty()) {
            // The job's own rows are taken without a filter. The definitions serve only a job that
            // has no set at all and are not merged into existing ones.
            takeSets(proc, stored, [](const auto&) { return true; });
            proc.loadCount = static_cast<std::int16_t>(stored.size());
        } else {
            takeSets(proc, defs, [this](const auto& row) { return row[Id] == *NoInspId || row[Id] == *StandId; });
            // Counts the two fixed sets, so calc_state() reports such a job as sufficient.
            proc.loadCount = 2;
        }
        diagn(proc.loadCount < 3 ? ".stateSufficient\n" : ".stateComplete\n");
    }

    /// The sets in the order of their `Index`, the table's order among equal ones, numbered from 0 without gaps.
    template <class Wanted>
    void takeSets(Proc& proc, const Mrcrd& rows, Wanted wanted) {
        // Sorts row numbers instead of the rows, which leaves the answer untouched. Stored Index
        // values 0, 5, 5, 9 become the places 0, 1, 2, 3, the two equal ones in table order.
        std::vector<std::size_t> order;
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (wanted(rows[row]))
                order.push_back(row);
        std::ranges::stable_sort(order, {}, [&](std::size_t row) { return rows.get(row, Index); });
        std::int16_t place = 0;
        for (const std::size_t row : order) {
            const Str id = rows.get(row, Id);
            diagn(".etzel_dm_copy_edata() Create Object:%s\n", id);
            sensidscr* set = proc.sets.create(id);
            if (!set)
                continue;
            set->Id = id;
            set->Name = rows.get(row, Name);
            for (std::size_t kind = 0; kind < sensidscr::kinds; ++kind) {
                set->values[kind] = rows.get(row, valueColumns[kind]);
                set->active[kind] = rows.get(row, activeColumns[kind]);
            }
            takeWorkState(*set, rows.get(row, WorkState));
            // Advanced only for a set that was really created, so a skipped row leaves no gap in
            // the places.
            set->Index = place++;
            set->reportPending = true;
        }
    }

    void setup_proc(Proc& proc) override {
        diagn(".etzel_setup_proc()\n");
        enable_all(proc.sess, !proc.readonly());
        createLists(proc);
        SensBrwIf.list(proc.sess);
        SensBrwIf.state(proc.sess);
        updateFillins(proc.sess);
        // Comes after enable_all(), whose general setting it narrows. Nothing is selected after a
        // read, so the thresholds, delete and sort go off and the name stays on for a new set,
        // unless the session is read-only.
        enableForSelection(proc);
    }

    bool mode_new(const Proc&) const override { return true; }
    // Rests on the count taken at the last read; sets added or deleted since then do not change
    // the state.
    std::int16_t calc_state(const Proc& proc) const override { return stateOf(std::size_t(proc.loadCount)); }
    bool isChanged(const Proc&) const override { return true; }

    /// The margins are never below their minimums.
    vorn::Drect rectangle(const Proc& proc) const {
        // The origin is the format's centre. Width 1000, length 800, bounds 20 and 30 above their
        // minimums and ChaWidth 10 give -480, -395, 470, 395: half of ChaWidth is taken off at
        // each end of the length.
        const double left = std::max(proc.BoundLeft, *MinBoundLeft);
        const double right = std::max(proc.BoundRight, *MinBoundRight);
        const double width = proc.FormatWidth;
        const double length = proc.FormatLength;
        return {left - width / 2, proc.ChaWidth / 2 - length / 2, width / 2 - right, length / 2 - proc.ChaWidth / 2};
    }

    /// The job's rectangles with the inspection rectangle placed anew.
    Mrcrd rectRows(const Proc& proc) const {
        const vorn::Drect rect = rectangle(proc);
        diagn(".etzel_dm_write_edata() x1=%f y1=%f x2=%f y2=%f W=%f H=%f\n", rect.x0, rect.y0, rect.x1, rect.y1,
              proc.FormatLength, proc.FormatWidth);
        // Works on a copy holding all of the job's rectangles, because the caller replaces the
        // whole table; rows with other Ids go back as they were read. proc.rects itself is renewed
        // after a successful write.
        Mrcrd rows = proc.rects;
        // Rows without a descriptor have no columns yet, so these are defined before a row is
        // appended.
        if (rows.descriptor().empty())
            rows.redef(tables::RectCoordColumns());
        if (proc.rectMissing) {
            rows.append().set(Id, Str(rectId)).set(Value, rect);
            return rows;
        }
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (rows.get(row, Id) == rectId)
                rows.set(row, Value, rect);
        return rows;
    }

    dbacccont write_edata(Proc& proc) override {
        diagn(".etzel_dm_write_edata() tan=%ld arch=%s Size:%i\n", proc.tan, proc.dbname, proc.sets.size());
        Mrcrd sets(tables::ZelSensiSetsColumns());
        // The rows follow the registry's order, not the listed one; the Index column carries the
        // place, and takeSets() sorts by it on the next read.
        for (const auto& [id, set] : proc.sets) {
            auto row = sets.append();
            row.set(Id, id).set(Name, set.Name).set(WorkState, workStateOf(set)).set(Index, set.Index);
            for (std::size_t kind = 0; kind < sensidscr::kinds; ++kind)
                row.set(valueColumns[kind], set.values[kind]).set(activeColumns[kind], set.active[kind]);
        }
        dbacccont access;
        tables::replaceAll(access, proc.dbname, RectCoord, rectRows(proc));
        tables::replaceAll(access, proc.dbname, ZelSensiSets, sets);
        // Existing masks are left alone. The new one takes the inspection rectangle as contour and
        // the standard set for its sensitivity; its ZOrder is the highest place, 1 for a job with
        // two sets.
        if (proc.maskMissing) {
            Mrcrd mask(tables::ZelMaskSetsColumns(), 1);
            mask[0]
                .set(Id, Str(maskId))
                .set(Type, std::int16_t(0))
                .set(Contour, Str(rectId))
                .set(ZOrder, std::int16_t(std::ssize(proc.sets) - 1))
                .set(Index, std::int16_t(0))
                .set(SensiId, *StandId);
            access.insert({proc.dbname, ZelMaskSets}, mask);
        }
        return access;
    }

    void write_edata_ok(Proc& proc) override {
        // rectRows() has to run before rectMissing is cleared: while the flag is set it appends
        // the rectangle, afterwards it looks for an existing row. After a failed write both flags
        // stay set, so the next one adds the rows again.
        proc.rects = rectRows(proc);
        proc.rectMissing = proc.maskMissing = false;
    }

    // Another client's format or bounds.

    bool update_supp() const override { return true; }

    dbacccont read_udata(const Proc& proc) override {
        diagn(".etzel_dm_read_udata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        dbacccont access;
        // Here the format is result 0 and the impression result 1, unlike the positions in
        // EditQuery; copy_udata() depends on this order.
        tables::queryAll(access, proc.dbname, Product::name, Product::format());
        return tables::queryAll(access, proc.dbname, Impress::name, bounds());
    }

    void copy_udata(Proc& proc, const dbacccont& answer) override {
        takeFormat(proc, answer.result(0), answer.result(1));
        diagn(".etzel_dm_copy_udata() L:%f W:%f\n", proc.FormatLength, proc.FormatWidth);
    }

    // The rectangle is written after every such update, without comparing the new numbers with the
    // old.
    bool prep_write_udata(Proc&) override { return true; }

    dbacccont write_udata(Proc& proc) override {
        diagn(".etzel_dm_write_udata()\n");
        dbacccont access;
        return tables::replaceAll(access, proc.dbname, RectCoord, rectRows(proc));
    }

    void write_udata_ok(Proc& proc) override {
        proc.rects = rectRows(proc);
        // maskMissing is not touched, since this path writes no mask; if it is still set, the next
        // full write inserts one.
        proc.rectMissing = false;
    }

    std::vector<vorn::PanelElement*> editables() override {
        return {&SensSetDelIf, &SensiSortIf, &SensBrwIf, &SensSetNameIf, &FlawIf,
                &StreakIf,     &RegIf,       &ColorIf,   &SporadicIf};
    }

    void update_elements(PanelKey key) override {
        SensBrwIf.list(key);
        updateFillins(key);
    }
};

} // namespace

const vorn::ApplClass class_etzel = vorn::applclass<etzel>("etzel");
