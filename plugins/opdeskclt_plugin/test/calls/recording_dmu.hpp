// A panel library that only writes down how it is called, linked into the test in place of the real one.
#pragma once

#include "platform/vorn/values/basic.hpp"

namespace test {

/// One line per call, in order: "start opdesk_0 panel.toml ./ 10:20 0 1.8 1", "gamma 2.2", ...
vorn::Mstr& panelCalls();

} // namespace test
