#include "plugins/common/testing/press_host.hpp"

#include "plugins/common/store/catalogue.hpp"

#include <fmt/core.h>

namespace test {

namespace {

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

} // namespace

SampleStore::SampleStore(std::string_view additions) {
    store::Catalogue catalogue = store::readCatalogue(sourceDir() / "examples/press/catalogue");
    catalogue.push_back({"additions", std::string(additions)});
    store::makeStore(catalogue, path());
}

PressHost::PressHost(std::string_view catalogueAdditions)
    : SampleStore(catalogueAdditions), Host(fmt::format(configuration, path().string())) {}

} // namespace test
