// Whole files, read and written with every error reported. All functions throw `std::system_error`, whose text
// names the path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace os {

std::string readFile(const std::filesystem::path& file);

/// Creates or overwrites the file. Not atomic, and the content may still be lost with the power.
void writeFile(const std::filesystem::path& file, std::string_view content);

/// Returns when a file's content, or a folder's list of names, is on the disk.
void syncToDisk(const std::filesystem::path& path);

} // namespace os
