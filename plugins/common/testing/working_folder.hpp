// A test that makes files where it stands, such as an object's traced pictures, runs in a folder of its own.
#pragma once

#include "platform/testing/files.hpp"

namespace test {

/// The current directory, while it exists: a temporary folder that is removed afterwards.
class WorkingFolder : public TempDir {
public:
    WorkingFolder() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(path()); }
    ~WorkingFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

} // namespace test
