/*
 * Builds the database rows that make a reference usable in tests: its position and, on request, a
 * pattern taught from a texture. storeReferencePosition() writes both to job1 and takes the
 * pattern from patternRow().
 */
#include "plugins/colmeas_plugin/test/stored_references.hpp"

#include "platform/vorn/images/correlation.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/colmeas_plugin/tables.hpp"

namespace test {

vorn::Mrcrd patternRow(const vorn::Str& refId, const Texture& texture) {
    vorn::Correlation correlation({1, 15, 15, 100.0, 0.8, 0.75});
    (void)correlation.teach(texture.grab(0, 0), 36);
    const vorn::CorrelationModel& m = correlation.model();
    vorn::Mrcrd model(tables::rdfCorrMdl(), 1);
    model[0]
        .set(tables::CorrMdl::Id, refId)
        .set(tables::CorrMdl::ModId, "cm")
        .set(tables::CorrMdl::Pos, m.Pos)
        .set(tables::CorrMdl::Pattern, m.Pattern)
        .set(tables::CorrMdl::Range, m.Range);
    return model;
}

bool storeReferencePosition(Database& db, const vorn::Str& refId, int32_t pos, const Texture& texture,
                            bool withPattern) {
    vorn::Mrcrd ref(tables::rdfCMRefPos(), 1);
    ref[0].set(tables::CMRefPos::RefId, refId).set(tables::CMRefPos::PosId, pos);
    // The pattern is taught and written only after the position row went in; without a pattern,
    // the first write alone decides the result.
    const bool stored = db.insert({"job1", "CMRefPos"}, ref) == 0 &&
                        (!withPattern || db.insert({"job1", "CorrMdl"}, patternRow(refId, texture)) == 0);
    // Lets whatever watches these tables react before the test goes on.
    settle();
    return stored;
}

} // namespace test
