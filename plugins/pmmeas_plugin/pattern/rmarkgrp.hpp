// The register marks of one print unit (or the alignment marks), and their mean position: nominal, measured, and the
// deviation between the two.
#pragma once

#include "plugins/pmmeas_plugin/pattern/rmarkdef.hpp"

#include <array>
#include <vector>

namespace pmmeas {

class rmarkgrp {
public:
    explicit rmarkgrp(vorn::Str name) : name(std::move(name)) {}
    rmarkgrp(const rmarkgrp&) = delete;
    rmarkgrp& operator=(const rmarkgrp&) = delete;
    /// Its marks are left without group.
    ~rmarkgrp();

    const vorn::Str name;

    /// Nothing when the mark has a group already.
    void link(rmarkdef& mark);
    void unlink(rmarkdef& mark);
    const std::vector<rmarkdef*>& marks() const { return marks_; }

    /// The mean nominal position of its marks, (0, 0) without any.
    vorn::Dpnt posDef() const { return posDef_; }
    /// The measured position and the deviation: known (regState 0) only when each of its marks was found.
    void posact_compute();
    /// The largest squared distance between two of its marks; 0 with two marks or fewer.
    double syncpttrn_test() const;

    vorn::Dpnt posAct;
    vorn::Dpnt deviation;
    std::array<double, 3> colour{}; ///< the mean colour of its marks' images: red, green, blue
    int16_t regState = -1;          ///< -1 not measured, 0 measured

private:
    void posdef_compute();

    std::vector<rmarkdef*> marks_;
    vorn::Dpnt posDef_;
};

} // namespace pmmeas
