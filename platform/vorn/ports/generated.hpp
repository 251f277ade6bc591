// All that a generated interface header needs.
#pragma once

#include "platform/vorn/ports/arguments.hpp"
#include "platform/vorn/ports/cltp.hpp"
#include "platform/vorn/ports/handler.hpp"
#include "platform/vorn/ports/svrp.hpp"
