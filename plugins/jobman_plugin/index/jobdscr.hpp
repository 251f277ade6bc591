// A job of the job index: one slot of the job manager's archive, which sessions select and edit.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"

#include <set>

namespace jobs {

/// A session of the job manager, known by its panel's key.
using Session = vorn::PanelKey;

inline constexpr const char* JobPrep = "JobPrep";     ///< every edit tool's data are at least sufficient
inline constexpr const char* JobUnprep = "JobUnprep"; ///< some are not

/// What a session works on: the descriptor's fields, or its working copy of them.
struct jobrecord {
    vorn::Str JobName;
    vorn::Str ArchName; ///< the job's archive, the key of the slot
    vorn::Str Id;       ///< the sort key of `ArchName`
    vorn::Str State;    ///< `JobPrep` or `JobUnprep`; empty for an empty slot
    vorn::Str Path;
    vorn::Str UUID;
    bool Modified = false;

    bool operator==(const jobrecord&) const = default;
};

struct jobdscr : jobrecord {
    std::set<Session> selectedBy;
    std::optional<Session> editor; ///< the session that edits the job for writing
};

} // namespace jobs
