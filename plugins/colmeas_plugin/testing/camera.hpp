// A camera's capture channel as the tests play it: each grab is logged in its script, which may refuse or hold it,
// and answered with the picture that the test hands over.
#pragma once

#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/objects/testing/script.hpp"

#include <functional>

namespace test {

class Camera {
public:
    explicit Camera(const vorn::Str& address);

    /// Answers each grab with the next picture, and waits until `ended()` holds. False when a grab did not come.
    bool deliver(const std::vector<vorn::image>& pictures, const std::function<bool()>& ended);
    /// Waits for the next request, as "grab".
    vorn::Mstr requests();
    /// The grab under way delivers `picture`.
    void answer(const vorn::image& picture);

    Script script;
    iimgcpt::Server server;
};

} // namespace test
