// A private X display for tests that open windows.
#pragma once

#include "platform/testing/process.hpp"

namespace test {

/// An Xvfb server on a free display number, ready for clients when the constructor returns.
class Display {
public:
    explicit Display(int width = 1280, int height = 1024);
    ~Display() { server_.stop(); } // lets it remove its socket

    /// The value for DISPLAY, such as ":3".
    const std::string& name() const { return name_; }

private:
    Process server_;
    std::string name_;
};

} // namespace test
