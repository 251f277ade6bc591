// Replaces several files of a store as one step that no crash can split; docs/data-store.md explains how.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

class FileCommit {
public:
    explicit FileCommit(std::filesystem::path store);
    FileCommit(const FileCommit&) = delete;
    FileCommit& operator=(const FileCommit&) = delete;
    /// Discards what has not been committed.
    ~FileCommit();

    /// Writes the next content of `file`, which is relative to the store, beside it. Throws `std::runtime_error`;
    /// a file that cannot even be created is also reported on the standard output, in the name of `writer`.
    void stage(const std::filesystem::path& file, std::string_view content, std::string_view writer = "dataman");
    /// Afterwards all staged contents are on the disk; if it throws, no file has changed.
    void commit();

    /// Completes the commit, if any, that was interrupted in `store`. Throws if it cannot.
    static void recover(const std::filesystem::path& store);

private:
    std::filesystem::path store_;
    std::vector<std::filesystem::path> files_;
};
