// Builds a print-mark pattern from the job's three tables: mark types, marks and the role of each mark.
#pragma once

#include "platform/vorn/values/record.hpp"
#include "plugins/pmmeas_plugin/pattern/pmevalpttn.hpp"

#include <memory>

namespace pmmeas {

struct Roles {
    vorn::Str alignment;
    vorn::Str registration;
    vorn::Str impression;
    vorn::Str substrate;
};

class pmevalbuild {
public:
    void config(Roles roles, double xClip, double yClip) {
        roles_ = std::move(roles);
        xClip_ = xClip;
        yClip_ = yClip;
    }

    /// The new pattern, or nothing when the tables do not make one: a role of an unknown mark, a mark of an unknown
    /// type, a duplicate identifier, or no single register group that spreads widest.
    std::unique_ptr<pmevalpttn> execute(const vorn::Mrcrd& marks, const vorn::Mrcrd& roles,
                                        const vorn::Mrcrd& types) const;

private:
    bool isRegister(const vorn::Str& role) const { return role == roles_.registration || role == roles_.alignment; }
    bool isImpression(const vorn::Str& role) const { return role == roles_.impression || role == roles_.substrate; }

    Roles roles_;
    double xClip_ = 0;
    double yClip_ = 0;
};

} // namespace pmmeas
