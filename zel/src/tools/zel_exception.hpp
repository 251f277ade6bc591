// The general exception of the inspection programs.
#pragma once

#include <stdexcept>

namespace zel {

class ZelException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace zel
