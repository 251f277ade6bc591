// Files and folders for tests. Everything here throws when it fails.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test {

/// The top of the repository.
std::filesystem::path sourceDir();
/// Where the programs of this build are.
std::filesystem::path binDir();
/// Where the libraries and plug-ins of this build are.
std::filesystem::path libDir();

std::string readFile(const std::filesystem::path& file);
/// Replaces the file, and makes its folders if they are missing.
void writeFile(const std::filesystem::path& file, std::string_view content);

/// A new, empty folder that is removed with all its content.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
    /// Writes a file in the folder and returns its path.
    std::filesystem::path write(const std::filesystem::path& name, std::string_view content) const;

private:
    std::filesystem::path path_;
};

} // namespace test
