#pragma once

#include "plugins/vistral_plugin/test/config_sections.hpp"

#include <string>

// The job's positions over a main list and a quick list in memory, and the adapter that serves them by key at
// "store": the servers under every quick position's test.
inline const std::string keyStoreServers = R"(modules = ["vistral_plugin"]
            [memlistman.mainlist]
            ListPort = "mainlist"
            JobDataBase = "job1"
            [memlistman.quick]
            ListPort = "quick"
            JobDataBase = "job1"
            )" + positionsSection(R"([{Id = "cam1", PrintSide = "sideFront"}])") +
                                           R"(
            [qposadapt.adapt]
            spStore = "store"
            scpPosData = "posdata"
            scpQuickList = "quick"
            scpMainList = "mainlist"
)";
