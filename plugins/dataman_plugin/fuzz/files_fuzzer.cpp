// Feeds arbitrary files to the readers of an archive's files, as the data manager opens them: the archive index,
// the scheme, a table with a column of every type, the image index, and the journal of an interrupted commit, which
// the data manager completes when it starts. The first byte chooses the file. What a reader accepts must come back
// the same when it is written and read again.
#include "platform/testing/fuzzing.hpp"
#include "platform/vorn/sections/parser.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/store/store_files.hpp"
#include "plugins/dataman_plugin/file_commit.hpp"

#include <cassert>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace store;

namespace {

enum class File { ArchiveIndex, Scheme, Table, ImageIndex, Journal, Count };

const TableDef& everyType() {
    static const TableDef table = [] {
        TableDef made{"Everything"};
        for (size_t type = 0; type < vorn::fieldTypeCount; ++type)
            made.columns.push_back({"C" + std::to_string(type), vorn::FieldType(type), type == 0, type % 2 == 1});
        return made;
    }();
    return table;
}

/// Reads the input as that file, and writes what was read.
std::optional<vorn::Str> readAndWrite(File kind, const fs::path& file) {
    try {
        switch (kind) {
        case File::ArchiveIndex: return archiveIndexText(readArchiveIndex(file));
        case File::Scheme: return schemeText(readScheme(file));
        case File::Table: return tableText(everyType().name, readTable(file, everyType()));
        default: return imageIndexText(readImageIndex(file));
        }
    } catch (const DamagedFile&) {
        return std::nullopt;
    }
}

/// A store of its own for each journal, in memory where there is a folder for that. libFuzzer ends without running
/// the process's exit handlers, so no store outlives its input.
void recoverFrom(std::string_view journal) {
    const fs::path parent = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string name = (parent / "journal_fuzzer.XXXXXX").string();
    if (!mkdtemp(name.data()))
        std::abort();
    const fs::path store(name);
    const fs::path written = store / ".journal";
    std::ofstream(written, std::ios::binary).write(journal.data(), std::streamsize(journal.size()));
    try {
        FileCommit::recover(store);
        assert(!fs::exists(written));
    } catch (const std::runtime_error&) {
    }
    fs::remove_all(store);
}

vorn::Str text(File kind, std::string_view content) {
    return test::selected(uint8_t(kind), content);
}

test::FuzzSeeds seeds() {
    vorn::Mrcrd rows(everyType().storedColumns());
    rows.append();
    const size_t full = rows.append().index();
    for (const char* value : {"1", "-7", "3:4", "1:2:3:4", "2.5:-1.5", "2024:02:29", "23:59:58", "x y", "{a,b}"})
        for (const vorn::Column& column : rows.descriptor())
            if (auto parsed = vorn::fromText(value, column.type))
                rows.setValue(full, column.name, std::move(*parsed));
    const vorn::Str journal = "[Journal]\nFile\n" + vorn::escapeField("job1/Counter") + "\n" +
                              vorn::escapeField("job2/image/imgindex") + "\n.journal\n";
    return {
        {"archives",
         text(File::ArchiveIndex, archiveIndexText(std::vector<ArchiveEntry>{{"System"}, {"job 1", false}}))},
        {"scheme", text(File::Scheme, schemeText(std::vector{everyType(), TableDef{"Empty"}}))},
        {"table", text(File::Table, tableText(everyType().name, rows))},
        {"images", text(File::ImageIndex, imageIndexText({{"0000001a", true}, {"ff", false}}))},
        {"journal", text(File::Journal, journal)},
    };
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    test::writeSeedsIfAsked(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = test::selection(data, size);
    if (!input)
        return 0;
    const auto kind = File(input->selector % uint8_t(File::Count));
    const std::string_view content = input->text;
    if (kind == File::Journal) {
        recoverFrom(content);
        return 0;
    }
    static test::MemoryFile file;
    if (const auto written = readAndWrite(kind, file.hold(content))) {
        const auto again = readAndWrite(kind, file.hold(*written));
        assert(again == written);
    }
    return 0;
}
