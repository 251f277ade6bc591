/*
 * Plays a camera server inside a test: client requests land in `script`, and `deliver` waits for
 * each of them before `answer` sends a picture back.
 */
#include "plugins/colmeas_plugin/testing/camera.hpp"

#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/testing/ports.hpp"

namespace test {

// `script` is declared ahead of `server`, so it already exists when its handlers are handed over.
Camera::Camera(const vorn::Str& address)
    : server({.grab = script.handler("grab"), .grab_cancel = script.handler("grab_cancel")}) {
    serveAt(server, address);
}

vorn::Mstr Camera::requests() {
    vorn::Mstr taken;
    (void)runUntil([&] { return !(taken = script.take()).empty(); });
    return taken;
}

void Camera::answer(const vorn::image& picture) {
    server.grab_result(server.clients().front(), picture);
    server.cbDone();
}

bool Camera::deliver(const std::vector<vorn::image>& pictures, const std::function<bool()>& ended) {
    for (const vorn::image& picture : pictures) {
        bool asked = false;
        // `asked` is evaluated first, so a logged request is still answered when `ended()` already
        // holds.
        if (!runUntil([&] { return (asked = !script.take().empty()) || ended(); }) || !asked)
            return ended();
        answer(picture);
    }
    return runUntil(ended);
}

} // namespace test
