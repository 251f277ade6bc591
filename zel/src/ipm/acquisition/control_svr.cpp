/*
 * Sends commands to a channel's server and waits for the answer, one at a time. Each send method
 * checks through isOpen() that init() has opened both mailboxes, then lets exchange() empty them,
 * write the command's words and wait for a single int32_t. A missing answer becomes -1, so callers
 * treat it like a refusal.
 */
#include "zel/src/ipm/acquisition/control_svr.hpp"

#include "zel/src/tools/log.hpp"

namespace zel {

namespace {
constexpr std::chrono::seconds timeout{2};
}

int32_t ControlSvr::init(const std::string& channel) {
    const acq::ObjectNames names(channel);
    ZEL_LOG(STARTUP) << "ControlSvr::init() " << names.control << "  " << names.response;
    // Closes the former channel's mailboxes first, so that a failure below leaves none of them in
    // use.
    mCtrlBox.reset();
    mRspBox.reset();
    try {
        mCtrlBox.emplace(names.control, sizeof(acq::CommandRecord));
        // If this one fails, the command box stays open alone; isOpen() asks for both, so no
        // command goes out.
        mRspBox.emplace(names.response, sizeof(int32_t));
        return 0;
    } catch (const std::exception& error) {
        ZEL_LOG(ERROR) << "ControlSvr::init(): An exception occurred. (" << error.what() << ").";
        return -1;
    }
}

int32_t ControlSvr::sendConfigure(uint32_t xOffset, const acq::Geometry& geometry) {
    if (!isOpen("sendConfigure"))
        return -1;
    ZEL_LOG(INFO) << "ControlSvr::sendConfigure() send configure-Command";
    const auto answer = exchange("sendConfigure", {acq::Cmd_Configure, xOffset, geometry.width, geometry.height,
                                                   geometry.size, geometry.extension});
    if (answer)
        ZEL_LOG(INFO) << "ControlSvr::sendConfigure() receive configure respond = " << *answer;
    return answer.value_or(-1);
}

int32_t ControlSvr::sendSetFlipH(bool flipH) {
    if (!isOpen("sendSetFlipH"))
        return -1;
    ZEL_LOG(INFO) << "ControlSvr::sendSetFlipH()";
    const auto answer = exchange("sendSetFlipH", {acq::Cmd_SetFlipH, flipH});
    if (answer)
        ZEL_LOG(INFO) << "ControlSvr::sendSetFlipH() receive SetFlipH respond = " << *answer;
    return answer.value_or(-1);
}

int32_t ControlSvr::sendStart() {
    return isOpen("sendStart") ? exchange("sendStart", {acq::Cmd_Start}).value_or(-1) : -1;
}

int32_t ControlSvr::sendStop() {
    return isOpen("sendStop") ? exchange("sendStop", {acq::Cmd_Stop}).value_or(-1) : -1;
}

bool ControlSvr::isOpen(const char* operation) const {
    if (mCtrlBox && mRspBox)
        return true;
    ZEL_LOG(ERROR) << "ControlSvr::" << operation << "() NULL Pointer";
    return false;
}

// `words` holds the command first and then its arguments. After a timeout the command may still
// lie in the box, until a server takes it or the next exchange drains it.
std::optional<int32_t> ControlSvr::exchange(const char* operation, std::initializer_list<uint32_t> words) {
    mCtrlBox->drain(); // the token of a command that was never taken would run ours twice
    mRspBox->drain();  // the late answer to an earlier command is not ours
    mCtrlBox->writeData(words.begin(), words.size() * sizeof(uint32_t));
    if (mRspBox->timedWait(timeout))
        return mRspBox->read<int32_t>();
    ZEL_LOG(WARNING) << "ControlSvr::" << operation << "() timeout!";
    return std::nullopt;
}

} // namespace zel
