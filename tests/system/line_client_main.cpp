// line_client: a client for a test to kill. It takes the line to inspecting, and says when it has got there and seen a
// defect.

#include "platform/vorn/remote/remote_ports.hpp"
#include "tests/system/testing/line_client.hpp"

#include <iostream>

int main() {
    const vorn::RemotePorts remotePorts;
    zel::testing::LineClient client;
    client.startInspecting();
    std::cout << "inspecting" << std::endl;
    client.awaitDefect();
    std::cout << "found a defect" << std::endl;
    for (;;)
        client.awaitFormats(1);
}
