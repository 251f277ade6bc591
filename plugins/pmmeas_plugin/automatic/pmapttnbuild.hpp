// Makes the pattern instances of a job from its tables: for each couple of patterns of a mark array and each instance
// of that array on the web, the marks that the job prints there.
#pragma once

#include "plugins/pmmeas_plugin/automatic/pmapttninst.hpp"

#include <optional>
#include <vector>

namespace pmmeas {

struct JobTables {
    vorn::Mrcrd types;      ///< PmTypeDef
    vorn::Mrcrd marks;      ///< PmMarkDef
    vorn::Mrcrd patterns;   ///< PmPatternDef
    vorn::Mrcrd usages;     ///< PmUsageDef
    vorn::Mrcrd instances;  ///< PmArrayInstDef
    vorn::Mrcrd groupForms; ///< PmgrpPformDef
    vorn::Mrcrd printForms; ///< PrintFormDef
};

/// In the order of the usage rows, then of the array instances. Nothing when a mark's type is not in the type table.
std::optional<std::vector<pmapttninst>> pmapttnbuild_execute(const JobTables& job, const Roles& roles);

} // namespace pmmeas
