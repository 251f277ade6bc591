#include "platform/vorn/ports/port.hpp"

#include <fmt/core.h>

namespace vorn {

void Port::traceLine(std::string_view what) const {
    if (mTraced)
        fmt::print(stderr, "{} \"{}\": {}\n", mInterface.name, mName, what);
}

} // namespace vorn
