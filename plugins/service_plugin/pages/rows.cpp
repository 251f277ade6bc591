/*
 * Puts an impression set on one line; an unselected row gets blanks where a selected one has
 * brackets.
 */
#include "plugins/service_plugin/pages/rows.hpp"

#include <fmt/format.h>

namespace service {

vorn::Str serviceaipressuredscr::text() const {
    return fmt::format("{}{}{}: [{}] prw={:f} pdz={:f} {}", selected ? "[" : " ", row, selected ? "]" : " ", descr, prw,
                       pdz, isDefault ? "default" : "");
}

} // namespace service
