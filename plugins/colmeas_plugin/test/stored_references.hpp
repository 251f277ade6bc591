// References as the reference tool stores them, for the tests: a CMRefPos row and the pattern taught on the
// unshifted grab of the test texture.
#pragma once

#include "plugins/colmeas_plugin/testing/pictures.hpp"
#include "plugins/common/testing/database.hpp"

namespace test {

/// The CorrMdl row of reference `refId`, its pattern taught on `texture`'s unshifted grab.
vorn::Mrcrd patternRow(const vorn::Str& refId, const Texture& texture);

/// Stores reference `refId` at position `pos` in job "job1", with its pattern or without; false if a write failed.
bool storeReferencePosition(Database& db, const vorn::Str& refId, int32_t pos, const Texture& texture,
                            bool withPattern = true);

} // namespace test
