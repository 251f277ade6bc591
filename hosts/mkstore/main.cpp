// Makes a new data store from a table catalogue; see docs/programs/mkstore.md.
#include "plugins/common/store/catalogue.hpp"

#include <fmt/core.h>

#include <string_view>

namespace {

constexpr char usage[] = "usage: mkstore CATALOGUE_FOLDER NEW_STORE_FOLDER [RECORDS_FOLDER]\n";

} // namespace

int main(int argc, char** argv) {
    // Asking for help prints the usage to standard output, a wrong number of arguments to standard
    // error; both end with 1.
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        fmt::print("{}", usage);
        return 1;
    }
    if (argc != 3 && argc != 4) {
        fmt::print(stderr, "{}", usage);
        return 1;
    }
    try {
        const store::Records records = argc == 4 ? store::readRecordColumns(argv[3]) : store::Records{};
        // The records and the catalogue are both read before `makeStore` is entered, so input that
        // cannot be read makes no store. Such failures end with 2.
        store::makeStore(store::readCatalogue(argv[1]), argv[2], records);
        return 0;
    } catch (const std::exception& error) {
        fmt::print(stderr, "mkstore: {}\n", error.what());
        return 2;
    }
}
