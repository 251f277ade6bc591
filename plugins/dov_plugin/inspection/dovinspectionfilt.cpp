/*
 * A run keeps itself going through one kernel event: start() triggers it, and procstep() triggers
 * it again as long as the engine asks for another step.
 */
#include "plugins/dov_plugin/inspection/dovinspectionfilt.hpp"

dovinspectionfilt::dovinspectionfilt(std::function<void()> completion) : completion_(std::move(completion)) {}

void dovinspectionfilt::config(vorn::Buffer<idovinspection::Work> work, int16_t sensitivity,
                               const DOVInspAttr& attributes) {
    work_ = std::move(work);
    engine_.SetSensitivity(sensitivity);
    engine_.SetAttributes(attributes);
}

int dovinspectionfilt::start(const vorn::image& picture) {
    if (running_)
        return -1;
    picture_ = picture;
    running_ = true;
    engine_.Clear();
    event_.trigger();
    return 0;
}

void dovinspectionfilt::cancel() {
    if (!running_)
        return;
    event_.kill();
    running_ = false;
    picture_.clear();
}

void dovinspectionfilt::procstep() {
    if (!running_)
        return;
    // A client that has gone with its record gets nothing more written into it; the run ends there.
    idovinspection::Work* work = work_.get();
    if (work && work->Reference.RefSize > 0 && engine_.ProcessImage(picture_, work->Reference, work->Measure)) {
        event_.trigger();
        return;
    }
    // The run is reset before the callback, so a completion that calls start() at once is not
    // refused with -1, nor is its new picture cleared afterwards.
    running_ = false;
    picture_.clear();
    completion_();
}
