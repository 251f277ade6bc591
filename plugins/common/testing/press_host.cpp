/*
 * Builds a temporary store from the sample press's catalogue and starts a host on it. SampleStore
 * writes the store into its own directory, and that path is then put into the host's
 * configuration. The transfer managers are added afterwards, on the running host.
 */
#include "plugins/common/testing/press_host.hpp"

#include "plugins/common/store/catalogue.hpp"

#include <fmt/core.h>

namespace test {

namespace {

// Passed through fmt::format, which puts the store's path at the braces, so any other brace in
// this text would have to be doubled.
constexpr auto configuration = R"(
    modules = ["dataman_plugin", "copman_plugin"]

    [dataman.dataman]
    DataStore = '{}'
    DataBase = "database"

    [copman.copman]
    CopmanDbs = "System"
    scpDataBase = "database"
    spCopCtrl = "copctrl"
    spCopInsp = "copinsp"
)";

constexpr auto cfgmanConfiguration = R"(
    modules = ["cfgman_plugin", "dtfman_plugin"]
    iconfig = "config"

    [cfgman.cfgman]
    CfgArchiv = "System"
    DataBase = "database"
    Config = [["test", "config"]]
    CfgCtrl = "cfgctrl"
)";

} // namespace

SampleStore::SampleStore(std::string_view additions) {
    store::Catalogue catalogue = store::readCatalogue(sourceDir() / "examples/press/catalogue");
    catalogue.push_back({"additions", std::string(additions)});
    store::makeStore(catalogue, path(), store::readRecordColumns(libDir().parent_path() / "records"));
}

// Replaces only the first match, and throws if there is none, so a test cannot run on a store
// other than this one unnoticed.
std::string SampleStore::hostConfiguration(std::string_view name) const {
    std::string configuration = readFile(sourceDir() / "examples/press" / name);
    const std::string storeLine = "DataStore = \"store\"";
    const size_t at = configuration.find(storeLine);
    if (at == std::string::npos)
        throw std::invalid_argument(fmt::format("{}: no line {}", name, storeLine));
    return configuration.replace(at, storeLine.size(), fmt::format("DataStore = '{}'", path().string()));
}

// SampleStore is the first base, so the store exists before Host starts on it and outlives it at
// destruction.
PressHost::PressHost(std::string_view catalogueAdditions)
    : SampleStore(catalogueAdditions), Host(fmt::format(configuration, path().string())) {}

void PressHost::addTransferManagers(const vorn::Mstrpair& converters) {
    configure(cfgmanConfiguration);
    create(
        "dtfman", "dtfman",
        {{"scpDatabase", "database"}, {"scpCfgctrl", "cfgctrl"}, {"mcpConvert", converters}, {"spDtfctrl", "dtfctrl"}});
}

} // namespace test
