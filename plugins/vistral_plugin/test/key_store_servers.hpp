#pragma once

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
            [posman.positions]
            PosData = "posdata"
            DataPort = "database"
            ListPort = "mainlist"
            JobDataBase = "job1"
            PrintSideCfg = [{Id = "cam1", PrintSide = "sideFront"}]
            [qposadapt.adapt]
            spStore = "store"
            scpPosData = "posdata"
            scpQuickList = "quick"
            scpMainList = "mainlist"
)";
