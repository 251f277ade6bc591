// Feeds arbitrary files to the panel file's reader, as the operator panel opens them: it reads a panel or throws a
// `PanelFileError`, and nothing else. The seeds are the sample press's panel files.
#include "platform/opdesk/panel_file.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/fuzzing.hpp"

namespace {

test::FuzzSeeds seeds() {
    test::FuzzSeeds found;
    for (const char* name : {"examples/press/panel/operator.toml", "examples/press/machine/panel.toml"})
        found.emplace_back(std::filesystem::path(name).parent_path().filename(),
                           test::readFile(test::sourceDir() / name));
    return found;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    test::writeSeedsIfAsked(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static test::MemoryFile file;
    try {
        opdesk::readPanelFile(file.hold({reinterpret_cast<const char*>(data), size}));
    } catch (const opdesk::PanelFileError&) {
    }
    return 0;
}
