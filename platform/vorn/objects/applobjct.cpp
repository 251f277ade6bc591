/*
 * Carries an object's configuration updates and readiness to its state machine as events. An
 * update runs in two halves: `prepare` checks and proposes all values, then `commit` stores and
 * applies them, or `withdraw` forgets them. Attributes and resources enter themselves in the
 * owner's lists, and `rsc_check` combines both. Until `start` has created the machine, events are
 * dropped.
 */
#include "platform/vorn/objects/applobjct.hpp"

#include <algorithm>
#include <stdexcept>

namespace vorn {

// Joining or leaving the list announces nothing; only `report` does. The owner must outlive the
// resource, which refers to it in its destructor.
Resource::Resource(applobjct* owner, bool ready) : owner_(*owner), ready_(ready) {
    owner_.resources_.push_back(this);
}

Resource::~Resource() {
    std::erase(owner_.resources_, this);
}

void Resource::report(bool ready) {
    ready_ = ready;
    owner_.announceReadiness();
}

applobjct::applobjct() = default;
applobjct::~applobjct() = default;

void applobjct::introduce(Str name, Str className, TraceSink traceSink) {
    name_ = std::move(name);
    className_ = std::move(className);
    traceSink_ = std::move(traceSink);
}

void applobjct::trace(std::string_view format, std::initializer_list<TraceValue> values) const {
    Str line = name_ + formatTrace(format, values);
    while (line.ends_with('\n'))
        line.pop_back();
    traceSink_(line);
}

void applobjct::fsm_event(Symbol event) {
    if (machine_)
        machine_->event(event);
}

void applobjct::start() {
    // Recorded before the machine exists, so readiness reached earlier raises no `evRscReady`. The
    // first state has to ask `rsc_check` itself.
    announcedReady_ = rsc_check();
    machine_.emplace(tables()).start();
}

void applobjct::stop() {
    if (machine_)
        machine_->stop();
}

void applobjct::run() {
    requests_.run();
}

void applobjct::halt() {
    requests_.halt();
}

void applobjct::svrp_open() {
    for (Attribute* attribute : attributes_)
        attribute->serve(true);
}

void applobjct::svrp_close() {
    for (Attribute* attribute : attributes_)
        attribute->serve(false);
}

bool applobjct::rsc_check() const {
    return std::ranges::all_of(attributes_, &Attribute::ready) && std::ranges::all_of(resources_, &Resource::ready);
}

void applobjct::rsc_change() {
    if (updating_)
        changeWanted_ = true;
    else
        fsm_event(evRscChange);
}

void applobjct::announceReadiness() {
    if (!machine_)
        return;
    // A fault is told at once, so that a class can leave its working states before it loses what they use.
    // Readiness waits for the end of an update, when all that `attr_postupd` derives is in place.
    const bool ready = rsc_check();
    if (ready == announcedReady_ || (ready && updating_))
        return;
    announcedReady_ = ready;
    fsm_event(ready ? evRscReady : evRscFault);
}

Attribute* applobjct::attribute(std::string_view name) const {
    const auto found = std::ranges::find(attributes_, name, &Attribute::name);
    return found == attributes_.end() ? nullptr : *found;
}

Mstr applobjct::attributeNames() const {
    Mstr names;
    for (const Attribute* attribute : attributes_)
        names.push_back(attribute->name());
    return names;
}

void applobjct::prepare(std::span<const Setting> settings) {
    // Clears proposals of an earlier `prepare` that was not followed by a commit.
    withdraw();
    Str culprit;
    try {
        for (const Setting& setting : settings) {
            // Prefixes the error with the attribute at fault, as in "OnTime: no such attribute".
            culprit = setting.attribute + ": ";
            Attribute* target = attribute(setting.attribute);
            if (!target)
                throw std::invalid_argument("no such attribute");
            target->propose(target->admit(setting.value));
        }
        // From here on a refusal concerns the whole set of values, not the last attribute.
        culprit.clear();
        if (!attr_check())
            throw std::invalid_argument("the object refuses these values");
    } catch (const std::exception& error) {
        // Attributes before the culprit already hold proposals, which must go too.
        withdraw();
        throw std::invalid_argument(culprit + error.what());
    }
}

void applobjct::withdraw() {
    for (Attribute* attribute : attributes_)
        attribute->endUpdate();
}

void applobjct::commit() {
    updating_ = true;
    attr_preupd();
    for (Attribute* attribute : attributes_)
        attribute->store();
    // A second loop, so that `apply` of one attribute already sees the new values of the others.
    for (Attribute* attribute : attributes_) {
        if (attribute->changed()) {
            changeWanted_ |= attribute->has(restarts);
            attribute->apply();
        }
    }
    // Can only tell a fault here, since `updating_` still holds back readiness.
    announceReadiness();
    attr_postupd();
    // Ends `changed()` and `previous()`, so the event handlers below no longer see them.
    withdraw();
    updating_ = false;

    // The change goes first: an object that this update makes ready starts up once, not twice.
    if (std::exchange(changeWanted_, false))
        fsm_event(evRscChange);
    announceReadiness();
    // Raised even if no value changed.
    fsm_event(evConfigCommit);
}

} // namespace vorn
