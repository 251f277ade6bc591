// The human-readable text of a symbol's digits, grouped as printed under it; one hyphen per digit when any is unread.
#pragma once

#include <cstdint>
#include <string>

namespace barcode {

/// `type` 0 EAN-13, 1 UPC-A, 2 EAN-8, 3 (or any other) UPC-E; `digits` the record's 13 entries.
std::string hriText(int16_t type, const int16_t* digits);

} // namespace barcode
