/*
 * Owns the components of a test and runs the loop after each change, so that its effects are
 * visible when a call returns. answer does the same for a single request.
 */
#include "zel/src/frmw/testing/rig.hpp"

#include "zel/src/tools/thread_info.hpp"

namespace zel::testing {

Rig::Rig() {
    // The thread that builds the rig counts as the main thread.
    tools::ThreadInfo::setMainThread(std::this_thread::get_id());
}

Rig::~Rig() {
    // A vector does not promise this order for its own destruction.
    while (!mComponents.empty())
        mComponents.pop_back();
}

void Rig::start(frmw::ZelComp& component, const frmw::ZelAttributes& attributes) {
    if (component.changeAttributes(attributes) < 0)
        throw std::runtime_error(component.name() + " refuses its attributes:\n" + log.text());
    component.providePorts();
    component.attachPorts();
    test::settle();
}

int Rig::commit(frmw::ZelComp& component, const frmw::ZelAttributes& change) {
    const int result = component.changeAttributes(change);
    test::settle();
    return result;
}

void Rig::destroy(frmw::ZelComp& component) {
    std::erase_if(mComponents, [&](const auto& owned) { return owned.get() == &component; });
    test::settle();
}

int answer(const vorn::Cltp& port, int sendResult) {
    if (sendResult != 0)
        throw std::runtime_error("the request to " + port.getName() + " was not sent");
    // Closing also ends the wait, and the second test tells it from an answer; silence ends it
    // when runUntil gives up.
    if (!test::runUntil([&] { return port.isready() || !port.isopen(); }) || !port.isopen())
        throw std::runtime_error("the request to " + port.getName() + " was not answered");
    return port.retval();
}

} // namespace zel::testing
