#include "plugins/jobman_plugin/frame/editproc.hpp"

namespace edit {

std::string_view stateName(std::int16_t state) {
    switch (state) {
    case stateInsufficient: return "stateInsufficient";
    case stateSufficient: return "stateSufficient";
    case stateComplete: return "stateComplete";
    default: return "stateInvalid";
    }
}

} // namespace edit
