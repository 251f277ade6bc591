/*
 * Reads the start-up keys into the list of channel identifiers and then makes the camera library's
 * system, so a file that cannot be read throws before any camera system exists.
 */
#include "grabserver/mil_system.hpp"

#include "zel/src/tools/config_reader.hpp"

namespace grabserver {

MilSystem::MilSystem(const std::string& cfgFile, int32_t systemNumber, acq::ServerLog& log) {
    zel::tools::ConfigReader config;
    // Each label must be in the file whatever the mode: with DUAL_MODE = 0 a missing IPM_ID_1
    // still fails the read.
    for (const char* label : {"IPM_ID_0", "IPM_ID_1", "DUAL_MODE", "MIL_ERROR_PRINT"})
        config.addLabel(label);
    if (config.read(cfgFile) < 0)
        throw StartupError("MilSystem::init() readConfig() failed.");
    mChannelIds.push_back(config.getString("IPM_ID_0"));
    if (config.get<bool>("DUAL_MODE"))
        mChannelIds.push_back(config.getString("IPM_ID_1"));
    const bool errorPrinting = config.get<bool>("MIL_ERROR_PRINT");
    ACQ_LOG(log, STARTUP) << "MilSystem::init() cfgfile= sysId" << cfgFile << " sysId=" << systemNumber;

    mCameras = grabber::makeAravisSystem();
    ACQ_LOG(log, STARTUP) << "MilSystem::init() MsysAlloc: " << mCameras->description()
                          << "  systemNum=" << systemNumber;
    mCameras->setErrorPrinting(errorPrinting);
    ACQ_LOG(log, INFO) << "MilSystem::init() done";
}

} // namespace grabserver
