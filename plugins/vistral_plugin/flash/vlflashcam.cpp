/*
 * Keeps a camera's lamps and named flash combinations and finds which lamps must change to reach
 * one. prep_combi writes the targets, build_worklist then collects the lamps whose target differs
 * from their actual value, and first_workflash and next_workflash step through them. The state
 * machine, fed by trigger_event, follows the iris separately. The methods here read or clear
 * current but don't point it at a combination; search_combi and check_combi just return what they
 * find.
 */
#include "plugins/vistral_plugin/flash/vlflashcam.hpp"

namespace vistral {

vlflashcam::vlflashcam(vorn::Str name, const vorn::applobjct& owner) : name(std::move(name)), owner_(owner) {
    // The entry actions trace through owner_, so the machine starts only once the members are set
    // up.
    machine_.start();
}

bool vlflashcam::add_combi_member(const vorn::Str& combination, const vorn::Str& lampId, double intensity) {
    // Looked up before findOrCreate, so an unknown id leaves no empty combination behind, which
    // search_combi could match when no lamp is lit.
    vlflashchn* lamp = find_chn_name(lampId);
    if (!lamp)
        return false;
    vlflashcombi& member = combis.findOrCreate(combination);
    member.name = combination;
    member.add_intensity(lampId, intensity);
    return member.link_flash(*lamp);
}

bool vlflashcam::set_combi_iris(const vorn::Str& combination, double iris) {
    vlflashcombi* member = combis.find(combination);
    if (!member)
        return false;
    member->iris = iris;
    return true;
}

void vlflashcam::remove_combi(const vorn::Mstr& combinations) {
    for (const vorn::Str& combination : combinations) {
        // Cleared before the destroy, or current would be left dangling.
        if (current == combis.find(combination))
            current = nullptr;
        combis.destroy(combination);
    }
}

vorn::Mstr vlflashcam::build_flashlist() const {
    vorn::Mstr types;
    for (const vlflashchn* lamp : lamps.members())
        types.push_back(lamp->type);
    return types;
}

vlflashchn* vlflashcam::find_chn_name(const vorn::Str& id) const {
    for (vlflashchn* lamp : lamps.members())
        if (lamp->id == id)
            return lamp;
    return nullptr;
}

vlflashchn* vlflashcam::find_chn_type(const vorn::Str& type) const {
    for (vlflashchn* lamp : lamps.members())
        if (lamp->type == type)
            return lamp;
    return nullptr;
}

vlflashcombi* vlflashcam::search_combi() {
    std::size_t lit = 0;
    for (const vlflashchn* lamp : lamps.members())
        lit += lamp->actual != 0;
    // Equal counts with every member lit mean equal sets: with A and B lit, {A} fails on 1 against
    // 2 and {A, C} because C is dark.
    return combis.findIf([&](const vlflashcombi& combination) {
        return combination.flash_cnt() == lit && combination.check_active(vlflashcombi::Check::Actual);
    });
}

vlflashcombi* vlflashcam::check_combi(const vorn::Str& type) {
    vlflashchn* toggled = find_chn_type(type);
    if (!toggled)
        return nullptr;
    const bool switchingOn = toggled->actual == 0;
    // The other lamps' wanted equals their actual value, so check_active sees the state after the
    // toggle. With A and B lit and C switched on, {A, C} beats {C} by 2 to 1 and {A, B} drops out
    // for lack of C; if {B, C} exists too, the tie gives null.
    toggled->wanted = switchingOn ? 1.0 : 0.0;
    const vlflashchn* required = switchingOn ? toggled : nullptr;
    vlflashcombi* best = nullptr;
    std::size_t most = 0;
    bool tie = false;
    for (auto& [combinationName, combination] : combis) {
        if (!combination.check_active(vlflashcombi::Check::Wanted, required))
            continue;
        const std::size_t count = combination.flash_cnt();
        if (count > most) {
            best = &combination;
            most = count;
            tie = false;
        } else if (count == most) {
            tie = true; // a combination without lamps ties with none at all
        }
    }
    // Ends the trial, or the next toggle would be weighed against a state that was never set.
    toggled->wanted = toggled->actual;
    return tie ? nullptr : best;
}

void vlflashcam::prep_combi(vlflashcombi& combination) {
    // activate touches only the combination's own lamps, so without this reset the others would
    // keep targets from an earlier setting.
    for (vlflashchn* lamp : lamps.members())
        lamp->target = 0.0;
    combination.activate();
}

void vlflashcam::build_worklist() {
    clear_worklist();
    for (vlflashchn* lamp : lamps.members()) {
        if (lamp->target == lamp->actual)
            continue;
        // With A, B, C linked in that order, A and C going dark and B lighting up, the list grows
        // from A to A, B and then to C, A, B.
        if (lamp->target == 0.0)
            work_.insert(work_.begin(), lamp);
        else
            work_.push_back(lamp);
    }
}

vlflashchn* vlflashcam::first_workflash() {
    workPos_ = 0;
    return work_.empty() ? nullptr : work_.front();
}

vlflashchn* vlflashcam::next_workflash() {
    // The position stops at the end, so further calls keep returning null until first_workflash
    // rewinds it.
    if (workPos_ < work_.size())
        ++workPos_;
    return workPos_ < work_.size() ? work_[workPos_] : nullptr;
}

std::optional<double> vlflashcam::calc_iris() const {
    if (!current)
        return std::nullopt;
    return current->iris;
}

bool vlflashcam::refresh_iris(double position) {
    // A position that arrives while a preset is running is dropped, so a value on the way cannot
    // overwrite the stored iris.
    if (!is_idle() || !current)
        return false;
    diagn(".flashcam_refresh_iris() %f\n", position);
    current->iris = position;
    return true;
}

void vlflashcam::trigger_event(Trigger trigger) {
    // Indexed by Trigger, so the entries follow that enum's order, not Event's: Cancel is 2 and
    // picks evCancel, while 2 in Event is evProcRunning.
    static constexpr Event events[] = {evWaitRun,     evAbort,       evCancel,     evFail,
                                       evProcRunning, evIrisStarted, evIrisDone,   evIrisCancelled,
                                       evProcHalted,  evIrisClosed,  evIrisStopped};
    machine_.event(events[static_cast<std::size_t>(trigger)]);
}

vorn::Tables vlflashcam::tables() {
    using namespace vorn::rows;
    using T = vlflashcam;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stOperational,       top,           initial(stIdle), [](T& self) { self.diagn(".flashcam_enter_stOperational\n"); }},
        {stIdle,              stOperational, leaf,            [](T& self) { self.diagn(".flashcam_enter_stIdle\n"); }},
        {stWaitProcRun,       stOperational, leaf,            [](T& self) { self.diagn(".flashcam_enter_stWaitProcRun\n"); }},
        {stWaitIrisStart,     stOperational, leaf,            [](T& self) { self.diagn(".flashcam_enter_stWaitIrisStart\n"); }},
        {stWaitIrisFinished,  stOperational, leaf,            [](T& self) { self.diagn(".flashcam_enter_stWaitIrisFinished\n"); }},
        {stWaitIrisCancelled, stOperational, leaf,            [](T& self) { self.diagn(".flashcam_enter_stWaitIrisCancelled\n"); }},
        {stWaitIrisStopped,   stOperational, leaf,            [](T& self) { self.diagn(".flashcam_enter_stWaitIrisStopped\n"); }},
        {stWaitProcHalt,      stOperational, leaf,            [](T& self) { self.diagn(".flashcam_enter_stWaitProcHalt\n"); }},
    };
    // evAbort sits on the parent state and so leads straight to idle from every leaf. Otherwise a
    // preset ends through stWaitProcHalt, which waits for evProcHalted. A cancel in
    // stWaitIrisFinished first awaits the iris's answer and, if irisMoving still holds, its
    // standstill.
    static constexpr Transition<T, State> transitions[] = {
        {stOperational,       evAbort,         stIdle,             then(&T::action_abort)},
        {stIdle,              evWaitRun,       stWaitProcRun},
        {stWaitProcRun,       evCancel,        stWaitProcHalt},
        {stWaitProcRun,       evIrisClosed,    stWaitProcHalt},
        {stWaitProcRun,       evProcRunning,   stWaitProcHalt,     when(&T::check_irislevel_fail)},
        {stWaitProcRun,       evProcRunning,   stWaitIrisStart},
        {stWaitIrisStart,     evCancel,        stWaitProcHalt},
        {stWaitIrisStart,     evIrisStarted,   stWaitIrisFinished},
        {stWaitIrisStart,     evFail,          stWaitProcHalt},
        {stWaitIrisStart,     evIrisClosed,    stWaitProcHalt},
        {stWaitIrisFinished,  evCancel,        stWaitIrisCancelled},
        {stWaitIrisFinished,  evIrisDone,      stWaitProcHalt},
        {stWaitIrisFinished,  evFail,          stWaitProcHalt},
        {stWaitIrisFinished,  evIrisClosed,    stWaitProcHalt},
        {stWaitIrisCancelled, evIrisCancelled, stWaitProcHalt,     when(&T::check_iris_stopped)},
        {stWaitIrisCancelled, evIrisCancelled, stWaitIrisStopped},
        {stWaitIrisCancelled, evIrisClosed,    stWaitProcHalt},
        {stWaitIrisStopped,   evIrisStopped,   stWaitProcHalt},
        {stWaitIrisStopped,   evIrisClosed,    stWaitProcHalt},
        {stWaitProcHalt,      evProcHalted,    stIdle},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace vistral
