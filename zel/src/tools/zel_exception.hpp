// The general exception of the inspection programs.
#pragma once

#include <stdexcept>

namespace zel {

class ZelException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Thrown by an operation that a class declares but does not offer.
class MethodNotImplemented : public ZelException {
public:
    using ZelException::ZelException;
};

} // namespace zel
