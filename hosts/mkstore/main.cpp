// Makes a new data store from a table catalogue; see docs/programs/mkstore.md.
#include "plugins/common/store/catalogue.hpp"

#include <fmt/core.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fmt::print(stderr, "usage: mkstore CATALOGUE_FOLDER NEW_STORE_FOLDER\n");
        return 1;
    }
    try {
        store::makeStore(store::readCatalogue(argv[1]), argv[2]);
        return 0;
    } catch (const std::exception& error) {
        fmt::print(stderr, "mkstore: {}\n", error.what());
        return 2;
    }
}
