/*
 * Replaces several files of a store as if in one step. `stage` writes new contents beside their
 * targets, and `commit` renames them into place. A single file is decided by its own rename;
 * several are listed in a journal, whose rename decides for all of them. `recover` then carries
 * out the listed renames, both at the end of a commit and after a crash.
 */
#include "plugins/dataman_plugin/file_commit.hpp"

#include "platform/os/file.hpp"
#include "platform/vorn/sections/parser.hpp"
#include "plugins/common/store/store_files.hpp"

#include <fmt/core.h>

#include <set>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view journalName = ".journal";

// The file a/b is staged as a/.b.new, in the same folder, so that the rename never crosses file
// systems.
fs::path stagedName(const fs::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".new");
}

void syncFolders(const fs::path& store, const std::vector<fs::path>& files) {
    std::set<fs::path> folders;
    for (const fs::path& file : files)
        folders.insert((store / file).parent_path());
    for (const fs::path& folder : folders)
        os::syncToDisk(folder);
}

std::string journalText(const std::vector<fs::path>& files) {
    std::string text = "[Journal]\nFile\n";
    for (const fs::path& file : files)
        text += vorn::escapeField(file.string()) + '\n';
    return text;
}

std::vector<fs::path> readJournal(const fs::path& journal) {
    std::vector<fs::path> files;
    const auto cbData = [&](const vorn::DataLine& line) {
        const fs::path& file = files.emplace_back(line.value(0));
        // Joining an absolute path to the store would replace the store's path, and ".." could
        // climb out of it.
        if (file.is_absolute() || std::ranges::find(file, "..") != file.end())
            throw vorn::SectionError("the file lies outside the store");
    };
    if (const auto failure = vorn::parseSections(os::readFile(journal), {.cbData = cbData}))
        throw store::DamagedFile(fmt::format("{}:{}: {}", journal.string(), failure->line, failure->reason));
    return files;
}

} // namespace

FileCommit::FileCommit(fs::path store) : store_(std::move(store)) {}

FileCommit::~FileCommit() {
    std::error_code ignored;
    for (const fs::path& file : files_)
        fs::remove(store_ / stagedName(file), ignored);
}

void FileCommit::stage(const fs::path& file, std::string_view content, std::string_view writer) {
    // A journal that is still there owns the staged files.
    if (files_.empty())
        recover(store_);
    // A file staged twice is listed once, and its later content wins. It is listed before it is
    // written, so the destructor also removes a half-written one.
    if (std::ranges::find(files_, file) == files_.end())
        files_.push_back(file);
    const fs::path staged = store_ / stagedName(file);
    try {
        os::writeFile(staged, content);
    } catch (const std::system_error&) {
        if (std::error_code ignored; !fs::is_regular_file(staged, ignored))
            fmt::print("{}: file_open({}) failed\n", writer, (store_ / file).string());
        throw;
    }
    os::syncToDisk(staged);
}

void FileCommit::commit() {
    if (files_.empty())
        return;
    if (files_.size() > 1) {
        // The staged names must be on disk before a journal that relies on them.
        syncFolders(store_, files_);
        // The text is built before `stage` adds the journal to `files_`, so the journal does not
        // list itself and becomes the last entry, which is the decisive one below.
        stage(journalName, journalText(files_));
    }

    // This rename decides the commit: that of the journal, or of the only file.
    const fs::path decisive = store_ / files_.back();
    fs::rename(stagedName(decisive), decisive);
    // From here the staged files belong to the journal, and the destructor must not remove them.
    files_.clear();
    try {
        os::syncToDisk(decisive.parent_path());
        recover(store_);
    } catch (const std::runtime_error& error) {
        // Throwing would tell the caller that nothing was committed, so the error is only printed.
        fmt::print("dataman: a commit stands, but is not complete yet: {}\n", error.what());
    }
}

void FileCommit::recover(const fs::path& store) {
    const fs::path journal = store / journalName;
    if (!fs::exists(journal))
        return;
    const std::vector<fs::path> files = readJournal(journal);
    for (const fs::path& file : files)
        if (fs::exists(store / stagedName(file)))
            fs::rename(store / stagedName(file), store / file);
    // The renames must be on disk before the journal goes, as nothing could redo them afterwards.
    syncFolders(store, files);

    // Were the journal to return after a power cut, it would take the next commit's staged files for its own.
    fs::remove(journal);
    os::syncToDisk(store);
}
