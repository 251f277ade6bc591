/*
 * Lets the highest of three inputs that is on decide which one of three outputs is on. Inputs are
 * recorded and ranked into a requested pattern at once, and an evChange then lets the inherited
 * machine send the pattern to the outputs if it differs from what they acknowledged. Each switch
 * addresses all three outputs and is complete when none of their answers is outstanding.
 */
#include "platform/vorn/interfaces/idigout.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/digital/output_combiner.hpp"

#include <array>
#include <memory>

namespace {

using vorn::cltpctxt;

constexpr std::array<const char*, 3> levels{"Low", "Mid", "High"};

/// Three inputs of rising priority, one client each, and three outputs of which at most one is on: that of the
/// highest input that is on.
class digout1of3 : public vistral::OutputCombiner {
    using Input = Port<idigout::Server>;
    using Output = Port<idigout::Client>;

    // The index in all four arrays is the level, from 0 for Low to 2 for High. At most one element
    // of requested is true.
    std::array<bool, 3> attached{}, inputs{}, requested{}, acknowledged{};
    // Answers still due from the current round of outputs.
    std::int16_t outstanding = 0;
    // High first, as they are listed.
    std::array<std::unique_ptr<Input>, 3> spInPort{makeInput(2), makeInput(1), makeInput(0)};
    std::array<std::unique_ptr<Output>, 3> scpOutPort{makeOutput(2), makeOutput(1), makeOutput(0)};

    // The attach request succeeds for the first client and fails for others until release() frees
    // the place.
    std::unique_ptr<Input> makeInput(std::size_t level) {
        return std::make_unique<Input>(
            this, vorn::Str("spInPort") + levels[level],
            idigout::Server::Handlers{
                .attachreq = [this, level] { return !std::exchange(attached[level], true); },
                .detach = [this, level](const cltpctxt&) { release(level, true); },
                .abort = [this, level](const cltpctxt&) { release(level, false); },
                .getState =
                    [this, level] {
                        diagn(".spInPort%s_getState = %d\n", levels[level], inputs[level]);
                        return inputs[level];
                    },
                .setState = [this, level](const cltpctxt& client, bool state) { setState(level, client, state); }});
    }

    std::unique_ptr<Output> makeOutput(std::size_t level) {
        return std::make_unique<Output>(this, vorn::Str("scpOutPort") + levels[level], required,
                                        idigout::Client::Handlers{.cbRespond = [this, level](std::int16_t status) {
                                            diagn(".scpOutPort%s_cbRespond %d\n", levels[level], status);
                                            if (status == 0)
                                                acknowledged[level] = requested[level];
                                            // Counted down before the result is passed on, because
                                            // the machine tests for zero when it handles evRspOk.
                                            // Three answers take it from 3 to 2, 1 and 0, and only
                                            // at 0 does the machine move on.
                                            --outstanding;
                                            outputResponded(status);
                                        }});
    }

    // The ports are stored High first, so level 2 is at position 0 and level 0 at position 2.
    Input& input(std::size_t level) { return *spInPort[2 - level]; }
    Output& output(std::size_t level) { return *scpOutPort[2 - level]; }

    // With Low and High on, only High is requested; when High goes off, the request falls back to
    // Low. With no input on, all three stay false.
    void prioritise() {
        requested = {};
        for (std::size_t level = 3; level-- > 0;) {
            if (inputs[level]) {
                requested[level] = true;
                return;
            }
        }
    }

    void setState(std::size_t level, const cltpctxt& client, bool state) {
        diagn(".spInPort%s_setState=%d old=%d\n", levels[level], state, inputs[level]);
        if (state == inputs[level])
            return client.respond(0);
        inputs[level] = state;
        prioritise();
        input(level).cbState(client);
        // The client is answered once its input is recorded, without waiting for the outputs.
        // Setting Low while High is on is accepted too, though it leaves the requested pattern as
        // it was.
        client.respond(0);
        fsm_event(evChange);
    }

    // A client that goes away counts as having switched its input off, and its place is free for
    // another.
    void release(std::size_t level, bool detached) {
        diagn(detached ? ".spInPort%s_detach\n" : ".spInPort%s_abort\n", levels[level]);
        attached[level] = false;
        if (!inputs[level])
            return;
        inputs[level] = false;
        prioritise();
        // The machine has an evChange row just in stIdle; the flag makes stCheck start a further
        // switch after a detach.
        detachFlag |= detached;
        fsm_event(evChange);
    }

    void switchOutputs() override {
        // Set before the first send, so that an answer arriving during the loop is counted against
        // the full number.
        outstanding = 3;
        for (std::size_t level = 0; level < 3; ++level)
            if (output(level).setState(requested[level]) < 0) {
                // A setting that was not sent gets no answer, so it is taken off the count here
                // and reported as a failure.
                --outstanding;
                outputResponded(-1);
            }
    }

    void abortOutputs() override {
        for (auto& port : scpOutPort)
            port->abort();
        outstanding = 0;
    }

    bool check_responded() override { return outstanding == 0; }
    bool check_change() override { return requested != acknowledged; }
    // One refused output takes the machine to stFault instead of back to stCheck.
    bool failIsFatal() const override { return true; }
};

} // namespace

const vorn::ApplClass class_digout1of3 = vorn::applclass<digout1of3>("digout1of3");
