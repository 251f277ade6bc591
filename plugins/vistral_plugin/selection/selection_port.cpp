/*
 * Turns answers and failed sends into one event for the owner's state machine, and keeps the
 * selection together with the handle of its event.
 */
#include "plugins/vistral_plugin/selection/selection_port.hpp"

#include "platform/vorn/objects/applobjct.hpp"

namespace vistral {

SelectionPort::SelectionPort(vorn::applobjct* owner, vorn::Str name, vorn::Role role, vorn::Symbol answered,
                             const char* respondTrace, Handlers handlers)
    : CopPort(owner, std::move(name), role, answering(std::move(handlers), owner, answered, respondTrace)),
      owner_(owner),
      answered_(answered) {}

SelectionPort::Handlers SelectionPort::answering(Handlers handlers, vorn::applobjct* owner, vorn::Symbol answered,
                                                 const char* respondTrace) {
    // Replaces a cbRespond given by the owner; the other handlers pass through unchanged.
    handlers.cbRespond = [this, owner, answered, respondTrace](std::int16_t status) {
        unsent_ = false;
        owner->diagn(respondTrace, status);
        owner->fsm_event(answered);
    };
    return handlers;
}

int SelectionPort::send(int sent) {
    // The owner's state waits for an answer, so a failed send has to raise the event itself.
    unsent_ = sent < 0;
    if (unsent_)
        owner_->fsm_event(answered_);
    return sent;
}

const vorn::Str& SelectionPort::readSelection(const vorn::Str& fixed) {
    eventHandle_ = notice().Handle;
    selected_ = fixed.empty() ? notice().Text : fixed;
    return selected_;
}

bool SelectionPort::takeNotice(const vorn::Str& fixed) {
    // The text is compared too, so a notice that repeats the present selection, such as one set by
    // select, reports no change.
    if (notice().Handle != eventHandle_ || !fixed.empty() || notice().Text == selected_)
        return false;
    selected_ = notice().Text;
    return true;
}

} // namespace vistral
