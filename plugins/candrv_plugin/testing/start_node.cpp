#include "plugins/candrv_plugin/testing/start_node.hpp"

namespace test {

std::vector<can::Frame> StartNode::take(const can::Frame& frame) {
    if (frame.id == startId_ && frame.type == can::FrameType::Data)
        starts.push_back(frame);
    if (silent || frame.id != guardId_ || frame.type != can::FrameType::Remote)
        return {};
    return {{.id = guardId_, .type = can::FrameType::Data, .length = 1, .data = {0x01}}};
}

} // namespace test
