#include "zel/src/frmw/component.hpp"

#include "zel/src/frmw/attribute_origins.hpp"
#include "zel/src/frmw/fsm.hpp"

#include <cassert>

namespace zel::frmw {

ZelComp::ZelComp(std::string name) : mName(std::move(name)) {}

ZelComp::~ZelComp() {
    assert((!mMachine || mMachine->terminated()) && "begin the component's destructor with terminate()");
}

void ZelComp::addPort(const std::string& name, CommAcpt& port) {
    mAcptPorts[name] = &port;
}

void ZelComp::addPort(const std::string& name, CommCnct& port) {
    mCnctPorts[name] = &port;
}

void ZelComp::setPortName(const std::string& port, const std::string& address) {
    if (const auto server = mAcptPorts.find(port); server != mAcptPorts.end())
        server->second->setAddress(address);
    if (const auto client = mCnctPorts.find(port); client != mCnctPorts.end())
        client->second->setAddress(address);
}

void ZelComp::providePorts() {
    for (const auto& [name, port] : mAcptPorts)
        port->providePort();
}

void ZelComp::attachPorts() {
    for (const auto& [name, port] : mCnctPorts)
        port->attachPort();
}

void ZelComp::detachPorts() {
    for (const auto& [name, port] : mCnctPorts)
        port->detachPort();
}

void ZelComp::finishPorts() {
    for (const auto& [name, port] : mAcptPorts)
        port->finishPort();
}

void ZelComp::openServerPorts() {
    for (const auto& [name, port] : mAcptPorts)
        port->setOpen(true);
}

void ZelComp::closeServerPorts() {
    for (const auto& [name, port] : mAcptPorts)
        port->setOpen(false);
}

void ZelComp::logCurrentException(std::string_view operation, tools::SourceLocation where) const {
    std::string problem = "An unknown exception occurred.";
    try {
        throw;
    } catch (const std::exception& error) {
        problem = std::string("An exception occurred (") + error.what() + ").";
    } catch (...) {
    }
    ZEL_LOG_AT(tools::logERROR, where) << mName << '.' << operation << "(): " << problem;
}

bool ZelComp::checkAttributes(const ZelAttributes& proposed) const {
    const auto failed = firstFailedCheck(proposed);
    if (!failed)
        ZEL_LOG(INFO) << mName << ".checkAttributes() ok";
    else
        ZEL_LOG(ERROR) << AttributeOrigins::of(*failed) << mName << ".checkAttributes() nok "
                       << *refusedAttribute(proposed);
    return !failed;
}

void ZelComp::cbAttributes(const ZelAttributes&) {
    ZEL_LOG(DEBUG) << "zel::frmw::ZelComp::cbAttributes()";
    mAttributesOk = true;
    ZEL_LOG(DEBUG1) << "zel::frmw::ZelComp::cbAttributes() " << (isRscOk() ? "OK send evRscReady" : "NOK");
    if (isRscOk())
        process_event(fsm::evRscReady());
}

void ZelComp::acceptAttributes(bool restart, const char* unchanged) {
    const bool wasReady = isRscOk();
    mAttributesOk = true;
    if (!isRscOk()) {
        ZEL_LOG(DEBUG1) << mName << ".cbAttributes() " << (unchanged ? unchanged : "still fault");
    } else if (!wasReady) {
        ZEL_LOG(DEBUG1) << mName << ".cbAttributes() ready";
        process_event(fsm::evRscReady());
    } else if (restart) {
        ZEL_LOG(DEBUG1) << mName << ".cbAttributes() change";
        process_event(fsm::evRscChange());
    } else if (unchanged) {
        ZEL_LOG(DEBUG1) << mName << ".cbAttributes() " << unchanged;
    }
}

void ZelComp::faultAttributes() {
    mAttributesOk = false;
    process_event(fsm::evRscFault());
}

void ZelComp::startMachine(std::unique_ptr<fsm::ZelCompFsm> machine) {
    mMachine = std::move(machine);
    mMachine->start();
}

void ZelComp::terminate() {
    if (mMachine)
        mMachine->stop();
}

void ZelComp::process_event(const boost::statechart::event_base& event) {
    if (mMachine)
        mMachine->dispatch(event);
}

Resource::Resource(ZelComp* component) : mComponent(*component) {
    ++mComponent.mResourcesDown;
}

void Resource::set(bool up) {
    if (std::exchange(mUp, up) == up)
        return;
    mComponent.mResourcesDown += up ? -1 : 1;
    if (!up)
        mComponent.process_event(fsm::evRscFault());
    else if (mComponent.isRscOk())
        mComponent.process_event(fsm::evRscReady());
}

} // namespace zel::frmw
