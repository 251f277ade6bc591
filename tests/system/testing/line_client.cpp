/*
 * Drives a line through its client ports: each step sends a request, then runs the loop until the
 * port's answer and, where one is expected, a new state have come. The handlers set in the
 * constructor fill `results`, `states` and `ctrlCloses` while the loop runs, and later waits
 * compare against them. The steps build on one another: open ports, mask, run-up, learning. A
 * refusal, a closed port or a wait in vain ends a step with an exception.
 */
#include "tests/system/testing/line_client.hpp"

#include "ifaces/zel_ifc/iccmsens.hpp"
#include "ifaces/zel_ifc/iipmmask.hpp"
#include "platform/vorn/testing/loop.hpp"

namespace zel::testing {
namespace {

namespace State = izelctrl::State;

/// Until the request just sent is answered with 0.
void request(const std::string& name, const vorn::Cltp& port, int sendResult) {
    // A failed send or a closed port ends the wait too, since no answer could follow; the check
    // below then tells these cases from an answer of 0.
    await("the answer to " + name, [&] { return sendResult != 0 || port.isready() || !port.isopen(); });
    if (sendResult != 0 || !port.isopen() || port.retval() != 0)
        throw std::runtime_error(name + (port.isopen() ? " was refused" : " found its port closed"));
}

template <class Field>
vorn::Mrcrd oneRow(const vorn::Rcrddscr& description, Field field, const auto& value) {
    // The result serves as the value of a single field in another record, as for the contour and
    // the sensitivities in sendMask.
    vorn::Mrcrd record(description);
    record.append().set(field, value);
    return record;
}

} // namespace

void await(const std::string& what, const std::function<bool()>& done) {
    if (!test::runUntil(done))
        throw std::runtime_error("waited in vain for " + what);
}

LineClient::LineClient() {
    // The handlers are in place before the ports attach, so no opening or state is missed.
    // Enabling the results in cbOpen repeats it after each reopening.
    ctrl.setHandlers(
        {.cbClose = [this] { ++ctrlCloses; }, .cbState = [this](int16_t state) { states.push_back(state); }});
    result.setHandlers({.cbOpen = [this] { result.enable(true, imageSize); },
                        .cbResult = [this](const izelresult::Result& next) { results.push_back(next); }});
    ctrl.attach("ccm.ctrl");
    inspect.attach("ccm.inspect");
    sens.attach("ccm.sens");
    result.attach("ccm.result");
}

void LineClient::awaitOpen() {
    await("the control port", [this] { return ctrl.isopen(); });
    await("the inspection port", [this] { return inspect.isopen(); });
    await("the sensitivity port", [this] { return sens.isopen(); });
}

void LineClient::sendMask() {
    namespace Mask = izelsenspara::Mask;
    namespace Sens = izelsenspara::Sens;
    vorn::Mrcrd masks(izelsenspara::rdfMask()), sets(izelsenspara::rdfSens());
    // The contour is the format rectangle that the sensitivity port reports, so awaitOpen comes
    // first. SensId "s1" must equal the Id of the set below, which ties the mask to its
    // sensitivities.
    masks.append()
        .set(Mask::Id, "m1")
        .set(Mask::Contour, oneRow(iipmmask::rdfRect(), iipmmask::Rect::Rect, sens.getFormatRect().value()))
        .set(Mask::ZOrder, 1)
        .set(Mask::SensId, "s1");
    sets.append()
        .set(Sens::Id, "s1")
        .set(Sens::Flaw, oneRow(iccmsens::rdfFlaw(), iccmsens::Flaw::Size, 0.0))
        .set(Sens::Streak, oneRow(iccmsens::rdfStreak(), iccmsens::Streak::Width, 0.0))
        .set(Sens::Register, oneRow(iccmsens::rdfRegister(), iccmsens::Register::Deviation, 0.0));
    request("the masks' update", sens, sens.update(1, masks, sets));
}

void LineClient::command(const std::string& name, int sendResult, int16_t settledState) {
    // The request was already sent when the caller evaluated the arguments. An answer of 0 does
    // not yet mean that the state is reached, so that is a second wait.
    request(name, ctrl, sendResult);
    await("the state after " + name, [&] { return ctrl.getState() == settledState; });
}

void LineClient::stabilize() {
    command("start", ctrl.start(0.0), State::Unaligned);
    command("format_stabilize", ctrl.format_stabilize(), State::Stabilized);
}

void LineClient::runUp() {
    stabilize();
    command("format_train", ctrl.format_train(), State::FormatAligned);
    command("subformat_train", ctrl.subformat_train(), State::SubformatAligned);
    command("inspection_start", ctrl.inspection_start(), State::Inspecting);
    awaitFormats(1);
}

void LineClient::learn() {
    request("learn_enable", inspect, inspect.learn_enable({}, {strategy}));
    request("inspect_enable", inspect, inspect.inspect_enable({}, {strategy}));
    // The port may have no reference info yet, hence the test of `info` before its first row is
    // read.
    await("the reference", [this] {
        const auto info = inspect.getReferenceInfo();
        return info && info->get(0, izelinspect::ReferenceInfo::State) == izelinspect::RefState::RefValid;
    });
    await("the first inspected format", [this] {
        const auto strategies = result.getStrategy();
        return strategies && !strategies->empty() &&
               strategies->get(0, izelresult::Strategy::State) == izelresult::StrategyState::Inspecting;
    });
    // Results from before the comparison would otherwise satisfy awaitDefect, which searches from
    // the start of the list.
    results.clear();
}

void LineClient::startInspecting() {
    awaitOpen();
    sendMask();
    runUp();
    learn();
}

void LineClient::stop() {
    // Counted before the stop is sent, so that its closing is recognised: from 0 closes, the wait
    // needs at least 1 and the state Off. `request` would not do here, as it throws when the port
    // closes.
    const int closes = ctrlCloses;
    if (ctrl.stop() != 0)
        throw std::runtime_error("stop could not be sent");
    await("the end of the stop", [&] { return ctrlCloses > closes && ctrl.getState() == State::Off; });
}

void LineClient::reset() {
    awaitOpen();
    if (ctrl.getState() != State::Off)
        stop();
    awaitOpen();
    request("reference_clear", inspect, inspect.reference_clear({strategy}));
}

void LineClient::awaitFormats(size_t count) {
    // With 3 results and a count of 2, this waits for 5. Each round has a wait of its own, and one
    // round may bring several results.
    const size_t wanted = results.size() + count;
    while (results.size() < wanted)
        await("a result", [this, before = results.size()] { return results.size() > before; });
}

izelresult::Result LineClient::awaitDefect() {
    // Searched anew at each call, because a result that arrives in the loop can reallocate the
    // vector and invalidate an earlier iterator.
    const auto first = [this] { return std::ranges::find_if(results, [](auto& r) { return !r.DefectBeg.empty(); }); };
    await("a defect", [&] { return first() != results.end(); });
    return *first();
}

} // namespace zel::testing
