#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/convert/converter.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

#include <cmath>

namespace {

using namespace convert::words;

constexpr Field<vorn::Dpnt> GpAMRDist{"GpAMRDist"};
constexpr Field<vorn::Dpnt> Position{"Position"};
constexpr Field<Str> PuId{"PuId"};
constexpr Field<double> UnitLength{"UnitLength"};
constexpr Field<std::int16_t> DriveDir{"DriveDir"};
constexpr Field<double> PosLDefLComp{"PosLDefLComp"};
constexpr Field<double> DefLGain{"DefLGain"};

enum Query { qPrint, qProduct, qArray, qInstances, qUnits, qParam, qTransforms };

/// The side control's default gain and position compensation of every print unit, from the distance between the
/// job's first two mark instances and their centre, turned by the unit's drive direction, the print side and the
/// direction of the side-control camera (`CoTransf` row `CamSens`, `Descr`).
class convsc : public convert::converter {
public:
    convsc() : converter("convsc") {}

private:
    Attr<Str> Descr{this, "Descr"};
    Attr<Str> CamSens{this, "CamSens"};

    std::span<const Read> reads() const override {
        namespace Print = tables::PrintProcess;
        namespace Transf = tables::CoTransf;
        static const Read list[] = {
            {Print::name, vorn::Rcrddscr{Print::ProdOffsX, Print::Konter}},
            {tables::ProductDscr::name, vorn::Rcrddscr{tables::ProductDscr::FormatWidth}},
            {"PmArray", vorn::Rcrddscr{GpAMRDist}},
            {"PmArrayInst", vorn::Rcrddscr{Position}},
            {"PrintUnitDscr", vorn::Rcrddscr{PuId, UnitLength, DriveDir}, From::Sys},
            {"SCParam", vorn::Rcrddscr{PuId, PosLDefLComp, DefLGain}, From::Sys},
            {Transf::name, vorn::Rcrddscr{Transf::Id, Transf::Dim, Transf::Direction}, From::Sys},
        };
        return list;
    }

    bool prepwrite(const dbacccont& found, dbacccont& writes) override {
        namespace Print = tables::PrintProcess;
        namespace Transf = tables::CoTransf;
        diagn(".convsc_prepwrite() \n");
        const Mrcrd& print = found.result(qPrint);
        const double offsX = print.get(0, Print::ProdOffsX);
        const Str konter = print.get(0, Print::Konter);
        diagn(".convsc_prepwrite() offsetX:%f Konter:%s\n", offsX, konter);
        const double sign = konter == "reverse" ? -1.0 : 1.0;
        const double amrx = found.result(qArray).get(0, GpAMRDist).x;
        diagn(".convsc_prepwrite() tmp_amrx:%f \n", amrx);
        const Mrcrd& instances = found.result(qInstances);
        diagn(".convsc_prepwrite() size:%i\n", instances.size());
        double dist = 0;
        double center = 0;
        if (instances.size() >= 2) {
            const double d0 = instances.get(0, Position).x;
            const double d1 = instances.get(1, Position).x;
            diagn(".convsc_prepwrite() tmp_d1:%f tmp_d0:%f\n", d1, d0);
            dist = std::abs(d1 - d0);
            center = (2 * amrx + d0 + d1) * 0.5;
        }
        std::int16_t dir = 1;
        for (auto transform : found.result(qTransforms))
            if (transform[Transf::Id] == *CamSens && transform[Transf::Dim] == *Descr) {
                diagn(".convsc_prepwrite : CamId found \n");
                dir = transform[Transf::Direction];
            }
        Mrcrd param = found.result(qParam);
        for (auto unit : found.result(qUnits)) {
            double gain = 0.5;
            double comp = 0.0;
            if (dist != 0) {
                const double turn = unit[DriveDir] * sign * dir;
                gain = unit[UnitLength] / dist * turn;
                comp = (center + offsX) / dist * turn;
            }
            const std::size_t row = param.find(PuId, unit[PuId]);
            param.set(row, DefLGain, gain);
            param.set(row, PosLDefLComp, comp);
        }
        diagn(".convsc_prepwrite(size=%i )\n", param.size());
        writes.erase(sys("SCParam"), idatabase::AllRows).insert(sys("SCParam"), param);
        return true;
    }
};

} // namespace

const vorn::ApplClass class_convsc = vorn::applclass<convsc>("convsc");
