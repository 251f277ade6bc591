// The operations of one run of canloader, carried out in a fixed order on an open link: scan, object read or
// write, upload, erase, download, compare, reset. Each checks its own options first.
#pragma once

#include "canloader/link.hpp"
#include "canloader/options.hpp"

namespace canloader {

/// False after the message of the first operation that fails.
bool runOperations(Link& link, const Options& options);

} // namespace canloader
