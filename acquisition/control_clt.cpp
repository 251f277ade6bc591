#include "acquisition/control_clt.hpp"

#include <pthread.h>

namespace acq {

namespace {

int32_t answerFor(bool success) {
    return success ? 0 : -1;
}

} // namespace

ControlClt::ControlClt(SharedAcq& acq)
    : mAcq(acq),
      mLog(acq.traits().log),
      mName("ControlClt ipmId=" + acq.channel()),
      mCommandBox(ObjectNames(acq.channel()).control, sizeof(CommandRecord)),
      mResponseBox(ObjectNames(acq.channel()).response, sizeof(int32_t)) {
    ACQ_LOG(mLog, STARTUP) << "ControlClt constr: ipmId=" << acq.channel() << "  " << acq.name();
}

void ControlClt::start() {
    mThread = std::jthread([this](const std::stop_token& stop) { threadFct(stop); });
    ACQ_LOG(mLog, STARTUP) << "ControlClt::start() ipmId=" << mAcq.channel()
                           << " created thread id=" << mThread.get_id();
    mLog.flush();
}

void ControlClt::threadFct(const std::stop_token& stop) {
    pthread_setname_np(pthread_self(), "ControlClt"); // as profilers and the channel benchmark list it
    try {
        while (true) {
            ACQ_LOG(mLog, INFO) << mName << " threadFct(): wait for commands.";
            if (!mCommandBox.wait(stop))
                return;
            if (const std::optional<int32_t> answer = execute(mCommandBox.read<CommandRecord>()))
                mResponseBox.write(*answer);
        }
    } catch (const std::exception& error) {
        ACQ_LOG(mLog, ERROR) << mName << " std::exception: " << error.what();
    } catch (...) {
        ACQ_LOG(mLog, ERROR) << mName << mAcq.traits().unknownExceptionText;
    }
    mLog.flush();
    mAcq.traits().endProcess();
}

std::optional<int32_t> ControlClt::execute(const CommandRecord& command) {
    const auto argument = [&](int index) { return static_cast<uint32_t>(command[index]); };
    switch (command[0]) {
    case Cmd_Alive: ACQ_LOG(mLog, INFO) << mName << " threadFct(): received Cmd_Alive"; return 0;
    case Cmd_Configure:
        mAcq.enable(false);
        ACQ_LOG(mLog, INFO) << mName << " threadFct(): received Cmd_Configure";
        return answerFor(mAcq.configure(
            argument(1), {.width = argument(2), .height = argument(3), .size = argument(4), .extension = argument(5)}));
    case Cmd_SetFlipH:
        mAcq.enable(false);
        ACQ_LOG(mLog, INFO) << mName << " threadFct(): received Cmd_SetFlipH";
        mAcq.setFlipH(argument(1));
        return 0;
    case Cmd_GetCamWidth:
        ACQ_LOG(mLog, INFO) << mName << " threadFct(): received Cmd_GetCamWidth";
        return mAcq.getCamWidth();
    case Cmd_Start:
        ACQ_LOG(mLog, INFO) << "ControlClt threadFct(): received Cmd_Start";
        return answerFor(mAcq.enable(true));
    case Cmd_Stop:
        ACQ_LOG(mLog, INFO) << mName << " threadFct(): received Cmd_Stop";
        return answerFor(mAcq.enable(false));
    default: ACQ_LOG(mLog, WARNING) << mName << " threadFct(): received unknown command"; return std::nullopt;
    }
}

} // namespace acq
