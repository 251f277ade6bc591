// New identifiers that no other process or installation will make, such as the one that marks a job in the
// machine.
#pragma once

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <string>

namespace vorn {

/// A random (version 4) UUID in its usual text form: 36 lower-case characters in groups of 8-4-4-4-12.
inline std::string platform_uuid() {
    return boost::uuids::to_string(boost::uuids::random_generator()());
}

} // namespace vorn
