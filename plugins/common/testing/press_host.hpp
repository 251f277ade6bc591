// What most plug-ins need around them: a temporary store made from the sample press's catalogue, and a host with the
// real data manager and process coordination on it.
//
//     test::PressHost host{R"(
//         [System.CopDepend]
//         rows = [{Proc = ["rival", ""], RelProc = ["auto", ""], RelState = 2}]
//     )"};
//     host.configure(R"(
//         modules = ["zel_plugin"]
//         [zelauto.auto]
//         scpDataBase = "database"
//         scpCopCtrl = "copctrl"
//     )");
//     test::Database db;         // database.hpp
//     test::ProcessOwner rival;  // process_owner.hpp
#pragma once

#include "platform/testing/files.hpp"
#include "platform/vorn/objects/testing/host.hpp"

namespace test {

class SampleStore : public TempDir {
public:
    /// `additions` is one more file of the catalogue (docs/programs/mkstore.md), read last.
    explicit SampleStore(std::string_view additions = {});

    /// The content of one of its files, such as "System/SysGlobal".
    std::string file(const std::filesystem::path& name) const { return readFile(*this / name); }
    /// A host configuration of the sample press, such as "jobman.toml", with its data manager on this store.
    std::string hostConfiguration(std::string_view name) const;
};

/// Has the objects "dataman", at the address "database", and "copman", at "copctrl" and "copinsp".
class PressHost : private SampleStore, public Host {
public:
    explicit PressHost(std::string_view catalogueAdditions = {});

    /// Adds "cfgman" at "cfgctrl", and "dtfman" at "dtfctrl" with these channels. This host is the only node, "test".
    /// Its rows of CfgAssign are applied at once, so create their objects first.
    void addTransferManagers(const vorn::Mstrpair& converters = {});

    const SampleStore& store() const { return *this; }
};

} // namespace test
