/*
 * Finds the build's folders, and reads and writes whole files byte for byte in binary mode.
 * TempDir ties a folder to the life of an object and writes through writeFile, so nested names get
 * their folders too.
 */
#include "platform/testing/files.hpp"

#include "platform/os/program.hpp"
#include "platform/testing/unique.hpp"

#include <fstream>
#include <sstream>

namespace test {

namespace fs = std::filesystem;

fs::path sourceDir() {
    return SOURCE_DIR;
}

fs::path binDir() {
    return libDir().parent_path() / "bin";
}

fs::path libDir() {
    return os::libraryFolder();
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::ostringstream content;
    // An empty file inserts nothing and sets failbit on `content`, but the string taken from it is
    // still the right one: empty.
    content << in.rdbuf();
    return std::move(content).str();
}

void writeFile(const fs::path& file, std::string_view content) {
    // A bare name such as "a.txt" has an empty parent path; made absolute first, it yields the
    // current folder.
    fs::create_directories(fs::absolute(file).parent_path());
    std::ofstream out(file, std::ios::binary);
    // The flush makes a failed write show here; the stream's destructor would swallow it.
    if (!(out << content << std::flush))
        throw std::runtime_error("cannot write " + file.string());
}

TempDir::TempDir() : path_(fs::temp_directory_path() / uniqueName("webinspect")) {
    fs::create_directory(path_);
}

TempDir::~TempDir() {
    // An exception that leaves a destructor ends the program, so a failed removal is ignored.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path TempDir::write(const fs::path& name, std::string_view content) const {
    writeFile(path_ / name, content);
    return path_ / name;
}

} // namespace test
