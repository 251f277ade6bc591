#include "plugins/dov_plugin/inspection/dovinspectionfilt.hpp"

dovinspectionfilt::dovinspectionfilt(std::function<void()> completion) : completion_(std::move(completion)) {}

void dovinspectionfilt::config(dovreference* reference, dovresultmeasure* measure, int16_t sensitivity,
                               const DOVInspAttr& attributes) {
    reference_ = reference;
    measure_ = measure;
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
    if (reference_ && measure_ && reference_->RefSize > 0 && engine_.ProcessImage(picture_, *reference_, *measure_)) {
        event_.trigger();
        return;
    }
    running_ = false;
    picture_.clear();
    completion_();
}
