// Where the format matching gets the pixels of the camera lines from.
#pragma once

#include "platform/pixkit/image.hpp"

#include <optional>

namespace zel::alignment {

class LineSource {
public:
    /// The lines `start` to `end` - 1, valid until they are released; nothing if one of them is not held.
    virtual std::optional<::pixkit::bgr8c_view_t> requestView(int64_t start, int64_t end) = 0;

protected:
    ~LineSource() = default;
};

} // namespace zel::alignment
