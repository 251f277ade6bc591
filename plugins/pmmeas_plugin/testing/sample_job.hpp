// A job of three print units for the tests, with the picture a camera takes of it: four alignment marks of PU1,
// three register marks each of PU2 and PU3, and PU2's full tone, 50 % and 25 % tints beside a substrate patch; PU2 is
// printed displaced by (+150, -80) µm and the picture is turned by 1°, at 10 pixels per mm.
#pragma once

#include "plugins/common/testing/mark_picture.hpp"
#include "plugins/pmmeas_plugin/pattern/columns.hpp"
#include "plugins/pmmeas_plugin/pattern/pmevalbuild.hpp"

#include <map>
#include <memory>
#include <vector>

namespace pmmeas::sample {

using vorn::Dpnt;
using vorn::Mrcrd;

inline const vorn::rgb24 paper = vorn::rgb(235, 232, 225);
inline const std::map<std::string, vorn::rgb24> inks{
    {"PU1", vorn::rgb(20, 40, 60)}, {"PU2", vorn::rgb(200, 30, 120)}, {"PU3", vorn::rgb(30, 150, 210)}};

using test::MarkPicture;

struct Mark {
    const char* id;
    const char* unit;
    Dpnt at; ///< µm
    const char* role;
    const char* type = "reg";
};

inline const std::vector<Mark> registerMarks{
    {"A1", "PU1", {0, 0}, "Alignment"},        {"A2", "PU1", {20000, 0}, "Alignment"},
    {"A3", "PU1", {0, 8000}, "Alignment"},     {"A4", "PU1", {6000, 3000}, "Alignment"},
    {"B1", "PU2", {30000, 0}, "Register"},     {"B2", "PU2", {34000, 0}, "Register"},
    {"B3", "PU2", {32000, 4000}, "Register"},  {"C1", "PU3", {30000, 12000}, "Register"},
    {"C2", "PU3", {34000, 12000}, "Register"}, {"C3", "PU3", {32000, 16000}, "Register"},
};
inline const std::vector<Mark> impressionMarks{
    {"F", "PU2", {6000, 14000}, "Impression", "full"},
    {"H1", "PU2", {10000, 14000}, "Impression", "half50"},
    {"H2", "PU2", {14000, 14000}, "Impression", "half25"},
    {"S", "", {18000, 14000}, "Substrat", "paper"},
};

struct Job {
    Mrcrd types{{columns::TypId, columns::Shape, columns::Extension, columns::Coverage}};
    Mrcrd marks{{columns::PmId, columns::TypId, columns::PuId, columns::Position}};
    Mrcrd roles{{columns::PmId, columns::Role}};

    explicit Job(bool withImpression) {
        using namespace columns;
        types.append().set(TypId, "reg").set(Shape, "circle").set(Extension, Dpnt{1000, 1000}).set(Coverage, 1.0);
        for (auto [id, coverage] : {std::pair{"full", 1.0}, {"half50", 0.5}, {"half25", 0.25}, {"paper", 0.0}})
            types.append().set(TypId, id).set(Shape, "square").set(Extension, Dpnt{3000, 3000}).set(Coverage, coverage);
        std::vector<Mark> all = registerMarks;
        if (withImpression)
            all.insert(all.end(), impressionMarks.begin(), impressionMarks.end());
        for (const Mark& m : all) {
            marks.append().set(PmId, m.id).set(TypId, m.type).set(PuId, m.unit).set(Position, m.at);
            roles.append().set(PmId, m.id).set(Role, m.role);
        }
    }

    std::unique_ptr<pmevalpttn> pattern() const {
        pmevalbuild builder;
        builder.config({"Alignment", "Register", "Impression", "Substrat"}, 2000, 2000);
        return builder.execute(marks, roles, types);
    }
};

/// The job printed with PU2 displaced by (+150, -80) µm, the picture turned by 1°.
inline MarkPicture printed(bool withImpression, vorn::rgb24 fullTone = inks.at("PU2")) {
    MarkPicture p(752, 572, paper, 6);
    p.angle = 1.0 * M_PI / 180;
    for (const Mark& m : registerMarks) {
        const Dpnt shift = std::string(m.unit) == "PU2" ? Dpnt{150, -80} : Dpnt{};
        p.mark(m.at + shift, 1000, inks.at(m.unit));
    }
    if (withImpression) {
        const vorn::rgb24 ink = inks.at("PU2");
        p.patch(Dpnt{6150, 13920}, 3000, fullTone, 1);
        p.patch(Dpnt{10150, 13920}, 3000, ink, 2);
        p.patch(Dpnt{14150, 13920}, 3000, ink, 4);
    }
    return p;
}

} // namespace pmmeas::sample
