// The state of one inspection strategy's learned reference.
#pragma once

#include <cstdint>
#include <string>

namespace zel {

enum class ispReferenceState : int32_t { RefNone, RefInvalid, RefBuilding, RefValid, RefExtend, RefExtending };

/// Ordered by the start position alone; equal only in all fields.
struct ispReferenceInfo {
    std::string mStrategy;
    ispReferenceState mState = ispReferenceState::RefNone;
    int32_t mDefaultSet = 0;
    int32_t mNominalSet = 0;
    int32_t mStartPos = 0;

    bool operator==(const ispReferenceInfo&) const = default;
    bool operator<(const ispReferenceInfo& other) const { return mStartPos < other.mStartPos; }
    bool operator>(const ispReferenceInfo& other) const { return other < *this; }
};

} // namespace zel
