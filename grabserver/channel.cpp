/*
 * Wires one camera channel together and opens its camera; a failed init() ends construction with
 * StartupError, so the control that takes the client's commands never starts.
 */
#include "grabserver/channel.hpp"

#include "grabserver/mil_system.hpp"

#include <cstdlib>

namespace grabserver {

Channel::Channel(const Settings& settings, grabber::System& system, acq::ServerLog& log)
    : mDigitizer(settings.device, system, log),
      mAcq(settings.id, mDigitizer,
           {.log = log,
            .namePrefix = "SharedAcq_",
            .ringFullText = ".cbFrame() FramesInfoBuf full()",
            .unknownExceptionText = " zel::exception: (not specified)",
            .hasErrorMailbox = true,
            .endProcess = std::abort}) {
    // Comes before init(), whose error path already calls cbError() on the registered channel.
    mDigitizer.registerCbFrame(mAcq);
    ACQ_LOG(log, STARTUP) << mAcq.name() << ".init() ";
    if (!mDigitizer.init(settings.cfgFile, settings.freeRun)) {
        ACQ_LOG(log, ERROR) << mAcq.name() << ".init()  failed.";
        throw StartupError("SharedAcq::init()  failed");
    }
    mControl.emplace(mAcq).start();
}

} // namespace grabserver
