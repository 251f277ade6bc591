#include "plugins/common/trigger/pulses.hpp"
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/convert/converter.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

#include <cmath>

namespace {

using namespace convert::words;
namespace Print = tables::PrintProcess;
namespace Ref = tables::PrintRef;
namespace Attr_ = tables::SensMarkAttr;
namespace Cam = tables::Camera;
namespace Transf = tables::CoTransf;
namespace Dist = tables::AMRCamDist;
namespace Trig = tables::TriggerCtrl;

constexpr Field<bool> KonterFlag{"Konter"};
constexpr Field<std::int16_t> MatTypCode{"MatTyp"};
constexpr Field<double> GateWidth{"GateWidth"};
constexpr Field<std::int32_t> Length{"Length"};
constexpr Field<Str> AMRId{"AMRId"};
constexpr Field<double> AMRPosX{"AMRPosX"};
constexpr Field<bool> Inv{"Inv"};
constexpr Field<double> Factor{"Factor"};
constexpr Field<std::int32_t> DigitRes{"DigitRes"};
constexpr Field<std::int16_t> DigitMult{"DigitMult"};
constexpr Field<std::int16_t> DigitDiv{"DigitDiv"};
constexpr Field<double> MmPerRevol{"MmPerRevol"};
constexpr Field<std::int16_t> Mode{"Mode"};
constexpr Field<std::int16_t> GearEnc{"GearEnc"};
constexpr Field<std::int16_t> GearPrintCyl{"GearPrintCyl"};
constexpr Field<bool> Activ{"Activ"};
constexpr Field<Str> Function{"Function"};
constexpr Field<std::int16_t> SyncSensId{"SensId"};
constexpr Field<std::int16_t> EncId{"EncId"};
constexpr Field<std::int16_t> Input{"Input"};
constexpr Field<std::int16_t> Polarity{"Polarity"};

Rcrddscr printWritten() {
    return {KonterFlag, Print::ProdOffsX, Print::ProdSideAss, Print::Cam1Side, Print::Cam2Side, Print::ProdDir};
}
Rcrddscr markAttrWritten() {
    return {Attr_::SId, Attr_::AMRDir, Attr_::MarkTyp, MatTypCode, GateWidth};
}
Rcrddscr syncColumns() {
    return {Function, SyncSensId, Activ, EncId, Input, Polarity};
}

enum Query {
    qProduct,
    qPrint,
    qUnit,
    qRef,
    qMarkAttr,
    qMarkDscr,
    qSensors,
    qTrigger,
    qJobTrigger,
    qCameras,
    qTransforms,
    qDistances,
    qSync
};

bool contains(const Str& text, std::string_view part) {
    return text.find(part) != Str::npos;
}

/// The job's basic production data: print side, reference, format, mark sensor and its attributes, the trigger
/// control's offset per camera, the trigger synchronisation and the cameras' coordinate transforms. The machine's
/// cameras, transforms, sensor distances and active trigger unit enter it as they were before this transfer.
class convjob : public convert::converter {
public:
    convjob() : converter("convjob") {}

private:
    Attr<Str> DimX{this, "DimX"};
    Attr<Str> DimXpX{this, "DimXpX"};
    Attr<Str> DimY{this, "DimY"};
    Attr<Str> Dspdir{this, "Dspdir"};
    Attr<Str> MatBright{this, "MatBright"};
    Attr<Str> CurSens{this, "CurSens"};
    Attr<Str> PPSSensAttr{this, "PPSSensAttr"};
    Attr<Str> Reverse{this, "Reverse"};
    Attr<Str> AMRMarkAttr{this, "AMRMarkAttr"};
    Attr<Str> SickMarkAttr{this, "SickMarkAttr"};
    Attr<Str> AMRFctName{this, "AMRFctName"};
    Attr<Str> SickFctName{this, "SickFctName"};
    Attr<Str> DefaultFctName{this, "DefaultFctName"};
    Attr<Str> CamSideFrontAttr{this, "CamSideFrontAttr"};
    Attr<Str> CamSideBackAttr{this, "CamSideBackAttr"};
    Attr<Str> Cam1Des{this, "Cam1Des"};
    Attr<Str> Cam2Des{this, "Cam2Des"};
    Attr<Str> PPS1Des{this, "PPS1Des"};
    Attr<Str> PPS2Des{this, "PPS2Des"};
    Attr<Str> Sick1Des{this, "Sick1Des"};
    Attr<Str> Sick2Des{this, "Sick2Des"};
    Attr<Str> DefaultSens{this, "DefaultSens"};
    Attr<bool> SpecialRefCamBot{this, "SpecialRefCamBot"};
    Attr<bool> PasserFct{this, "PasserFct"};

    std::span<const Read> reads() const override {
        static const Read list[] = {
            {tables::ProductDscr::name, tables::ProductDscr::columns()},
            {Print::name, Print::columns()},
            {"TriggerUnit", Rcrddscr{DigitRes, DigitMult, DigitDiv, MmPerRevol, Mode, GearEnc, GearPrintCyl, Activ},
             From::Sys, "[]\nActiv\n1"},
            {Ref::name, Ref::columns()},
            {Attr_::name, Attr_::columns()},
            {tables::SensMarkDscr::name, tables::SensMarkDscr::columns()},
            {"AMRSens", Rcrddscr{AMRId, AMRPosX, Inv}, From::Sys},
            {Trig::name, Rcrddscr{Trig::CamId, Trig::ProdOffsY, Factor}, From::Sys},
            {Trig::name, Trig::columns()},
            {Cam::name,
             Rcrddscr("Id:string,xDir:int16,yDir:int16,PrintSide:string,CamId:int16,Rotate:int16,"
                      "Mirror:string"),
             From::Sys},
            {Transf::name, Transf::columns(), From::Sys},
            {Dist::name, Dist::columns(), From::Sys},
            {"TriggerSync", syncColumns(), From::Sys},
        };
        return list;
    }

    /// What one preparation works with besides the record lists.
    struct Work {
        double format = 1.0;
        bool reverse = false;
        double sign = 1.0;
        std::int16_t factor1 = 1;
        std::int16_t factor2 = 1;
        std::int16_t displayDir = 1;
        std::int32_t pulses = 1;
        Str markType;
        std::int32_t halfLength = 0;
        double refPosY = 0.0;
        Str sensor;
        Str refSensor;
        bool found = false;
        bool inverse = false;
        bool isDefault = false;
        bool pps = false;
    };

    void printSide(Work& work, const Mrcrd& job, Mrcrd& print) {
        Str side1 = *CamSideFrontAttr;
        Str side2 = *CamSideBackAttr;
        if (job.empty()) {
            diagn(".convjob_prepwrite() failure - PrintProcess-Table empty \n");
        } else {
            work.reverse = job.get(0, Print::Konter) == *Reverse;
            work.sign = work.reverse ? -1.0 : 1.0;
            print[0]
                .set(KonterFlag, work.reverse)
                .set(Print::ProdSideAss, job.get(0, Print::ProdSideAss))
                .set(Print::Cam1Side, job.get(0, Print::Cam1Side))
                .set(Print::Cam2Side, job.get(0, Print::Cam2Side))
                .set(Print::ProdDir, job.get(0, Print::ProdDir));
            side1 = job.get(0, Print::Cam1Side);
            side2 = job.get(0, Print::Cam2Side);
        }
        work.factor1 = side1 == *CamSideFrontAttr ? 1 : -1;
        work.factor2 = side2 == *CamSideFrontAttr ? 1 : -1;
    }

    void pulses(Work& work, const Mrcrd& unit) {
        if (unit.empty())
            return diagn(".convjob_prepwrite : FAIL: TrigUnit-Table empty or not Active\n");
        const trigger::Pulses found = trigger::pulsesPerFormat({.DigitRes = unit.get(0, DigitRes),
                                                                .DigitMult = unit.get(0, DigitMult),
                                                                .DigitDiv = unit.tryGet(0, DigitDiv).value_or(1),
                                                                .MmPerRevol = unit.get(0, MmPerRevol),
                                                                .Mode = unit.get(0, Mode),
                                                                .GearEnc = unit.tryGet(0, GearEnc),
                                                                .GearPrintCyl = unit.tryGet(0, GearPrintCyl)},
                                                               work.format);
        if (found.fault == trigger::PulsesFault::MmPerRevolZero)
            diagn(".convjob_prepwrite() failure - MmPerRevol == 0.0\n");
        if (found.fault == trigger::PulsesFault::DigitDivZero)
            diagn(".convjob_prepwrite() failure - DigitDiv == 0\n");
        if (found.fault == trigger::PulsesFault::GearPrintCylZero)
            diagn(".convjob_prepwrite() failure - GearPrintCyl == 0\n");
        work.pulses = found.pulses.value_or(1);
    }

    void markAttributes(Work& work, const Mrcrd& job, Mrcrd& attr) {
        if (job.empty())
            return diagn(".convjob_prepwrite() failure - SensAttr-Table empty \n");
        work.markType = job.get(0, Attr_::MarkTyp);
        const bool flip = work.reverse && !work.pps;
        attr[0]
            .set(GateWidth, work.pulses * job.get(0, Attr_::GateWidthMM) / work.format)
            .set(Attr_::SId, job.get(0, Attr_::SId))
            .set(Attr_::AMRDir, job.get(0, Attr_::AMRDir) != flip)
            .set(Attr_::MarkTyp, work.markType)
            .set(MatTypCode, static_cast<std::int16_t>(job.get(0, Attr_::MatTyp) == *MatBright ? 1 : 0));
    }

    void cameraDirections(const Work& work, Mrcrd& cameras) {
        for (Mrcrd::Row camera : cameras) {
            if (camera[Cam::Id] == *Cam1Des)
                camera.set(Cam::xDir, work.factor1);
            else if (camera[Cam::Id] == *Cam2Des)
                camera.set(Cam::xDir, work.factor2);
        }
    }

    void transforms(Work& work, const Mrcrd& cameras, const Mrcrd& machine, Mrcrd& written) {
        for (std::size_t index = 0; index < machine.size(); ++index) {
            const auto from = machine[index];
            const Str id = from[Transf::Id];
            const Str dim = from[Transf::Dim];
            if (dim == *Dspdir) {
                work.displayDir = from[Transf::Direction];
                diagn(".convjob_prepwrite() dspldir found dspldir=%i\n", work.displayDir);
            }
            std::optional<std::int16_t> direction;
            for (auto camera : cameras) {
                if (camera[Cam::Id] != id)
                    continue;
                if (dim == *DimX)
                    direction = camera[Cam::xDir];
                else if (dim == *DimY)
                    direction = static_cast<std::int16_t>(work.sign * camera[Cam::yDir]);
            }
            if (dim == *DimXpX) {
                diagn(".convjob_prepwrite() CamId:%s Dim:%s DimXpX:%s xDirfact_cam1:%i xDirfact_cam2:%i\n", id, dim,
                      *DimXpX, work.factor1, work.factor2);
                if (id == *Cam1Des)
                    direction = work.factor1;
                else if (id == *Cam2Des)
                    direction = work.factor2;
            }
            written[index]
                .set(Transf::Id, id)
                .set(Transf::Dim, dim)
                .set(Transf::TrfId, from[Transf::TrfId])
                .set(Transf::Direction, direction.value_or(from[Transf::Direction]));
        }
    }

    void reference(Work& work, const Mrcrd& job, const Mrcrd& jobPrint, Mrcrd& ref, Mrcrd& print, Mrcrd& sensors) {
        double refPosX = 0.0;
        if (job.empty()) {
            diagn(".convjob_prepwrite() failure - Ref-Process-Table empty \n");
        } else {
            refPosX = job.get(0, Ref::RefPosX);
            work.refPosY = job.get(0, Ref::RefPosY);
            work.sensor = work.refSensor = job.get(0, Ref::SensId);
            ref[0].set(Ref::SensId, work.sensor).set(Ref::RefPosX, refPosX).set(Ref::RefPosY, work.refPosY);
        }
        double offset = 0.0;
        if (!jobPrint.empty()) {
            offset = jobPrint.get(0, Print::ProdOffsX) * work.displayDir;
            print.set(0, Print::ProdOffsX, offset);
        }
        const double position = refPosX * work.sign + offset;
        for (Mrcrd::Row sensor : sensors) {
            if (sensor[AMRId] != work.sensor) {
                sensor.set(AMRPosX, 0.0);
                continue;
            }
            sensor.set(AMRPosX, position);
            work.found = true;
            work.inverse = sensor[Inv];
        }
    }

    /// False when the offsets come from the job's own trigger rows instead of the distances.
    bool chooseSensor(Work& work) {
        if (*PasserFct) {
            if (contains(work.sensor, "Top"))
                work.sensor = *PPS1Des;
            else if (contains(work.sensor, "Bot"))
                work.sensor = *PPS2Des;
            return true;
        }
        if (work.found)
            return true;
        work.isDefault = work.sensor == *DefaultSens;
        return work.isDefault;
    }

    void offsetsFromDistances(const Work& work, const Mrcrd& distances, const Mrcrd& jobTrigger, Mrcrd& trigger) {
        for (Mrcrd::Row row : trigger)
            for (auto distance : distances) {
                if (distance[Dist::CamId] != row[Trig::CamId] || distance[Dist::AMRId] != work.sensor)
                    continue;
                const double length = work.reverse ? distance[Dist::SensCamDistRevers] : distance[Dist::SensCamDist];
                diagn(".convjob_prepwrite() CamDistance=%f \n", length);
                const auto d = static_cast<std::int32_t>(std::floor(length + 0.5));
                const auto l = static_cast<std::int32_t>(std::floor(work.format + 0.5));
                double offset = (l == 0 ? 0 : d % l) * work.sign - work.refPosY;
                if (work.pps && work.markType == *AMRMarkAttr)
                    offset -= work.halfLength;
                if (*SpecialRefCamBot && row[Trig::CamId] == *Cam2Des) {
                    const std::size_t special = jobTrigger.find(Trig::CamId, *Cam2Des);
                    if (special < jobTrigger.size())
                        offset = jobTrigger.get(special, Trig::ProdOffsY);
                    else
                        diagn(".convjob_prepwrite(): FAIL - Special CamBot missing\n");
                }
                row.set(Trig::ProdOffsY, offset);
            }
    }

    static void offsetsFromJob(const Mrcrd& jobTrigger, Mrcrd& trigger) {
        for (Mrcrd::Row row : trigger) {
            double offset = 0.0;
            for (auto job : jobTrigger)
                if (job[Trig::CamId] == row[Trig::CamId])
                    offset = job[Trig::ProdOffsY];
            row.set(Trig::ProdOffsY, offset);
        }
    }

    void synchronisation(const Work& work, const Mrcrd& machine, Mrcrd& written) {
        if (machine.empty())
            return diagn(".convjob_prepwrite() failure - TriggerSync-Table empty \n");
        for (std::size_t index = 0; index < machine.size(); ++index) {
            const auto from = machine[index];
            const Str function = from[Function];
            bool active = from[Activ];
            std::int16_t sensor = from[SyncSensId];
            if (function == *AMRFctName) {
                active = work.markType == *AMRMarkAttr;
                sensor = work.refSensor == *PPS2Des ? 5 : 4;
            } else if (function == *SickFctName) {
                active = work.markType == *SickMarkAttr;
                const std::int16_t input = from[Input];
                sensor = work.refSensor == *Sick2Des && input == 1  ? 3
                         : work.refSensor == *PPS2Des && input == 2 ? 5
                         : work.refSensor == *PPS1Des && input == 2 ? 4
                                                                    : 1;
            } else if (function == *DefaultFctName) {
                active = work.isDefault;
            }
            written[index]
                .set(Function, function)
                .set(SyncSensId, sensor)
                .set(Activ, active)
                .set(EncId, from[EncId])
                .set(Input, from[Input])
                .set(Polarity, from[Polarity]);
        }
    }

    bool prepwrite(const dbacccont& found, dbacccont& writes) override {
        const Mrcrd& jobPrint = found.result(qPrint);
        const Mrcrd& jobRef = found.result(qRef);
        const Mrcrd& jobAttr = found.result(qMarkAttr);
        const Mrcrd& jobTrigger = found.result(qJobTrigger);
        const Mrcrd& machineTransforms = found.result(qTransforms);
        const Mrcrd& machineSync = found.result(qSync);
        Mrcrd markDscr = found.result(qMarkDscr);
        Mrcrd sensors = found.result(qSensors);
        Mrcrd trigger = found.result(qTrigger);
        Mrcrd cameras = found.result(qCameras);
        diagn(".prepwrite() Size-Table=%i\n", lastTransforms_);

        Mrcrd transforms(Transf::columns());
        Mrcrd print(printWritten());
        Mrcrd attr(markAttrWritten());
        Mrcrd ref(Ref::columns());
        Mrcrd sync(syncColumns());
        if (!transforms.resize(machineTransforms.size()) || !print.resize(jobPrint.size()) ||
            !attr.resize(jobAttr.size()) || !ref.resize(jobRef.size()) || !sync.resize(machineSync.size()))
            return false;

        Work work;
        const double format = found.result(qProduct).get(0, tables::ProductDscr::FormatLength);
        work.format = format == 0.0 ? 1.0 : format;
        printSide(work, jobPrint, print);
        pulses(work, found.result(qUnit));
        work.pps = *CurSens == *PPSSensAttr;
        markAttributes(work, jobAttr, attr);
        if (cameras.empty()) {
            diagn(".convjob_prepwrite() failure - Camera-Table empty \n");
            diagn(".convjob_prepwrite() failure - Camera-Table empty \n");
            transforms = machineTransforms;
        } else {
            cameraDirections(work, cameras);
            this->transforms(work, cameras, machineTransforms, transforms);
        }
        if (work.markType != *AMRMarkAttr)
            markDscr.clear();
        std::int32_t lengths = 0;
        for (auto unit : markDscr)
            lengths += unit[Length];
        work.halfLength = lengths / 2000;
        reference(work, jobRef, jobPrint, ref, print, sensors);
        if (chooseSensor(work)) {
            if (!trigger.empty())
                offsetsFromDistances(work, found.result(qDistances), jobTrigger, trigger);
        } else {
            offsetsFromJob(jobTrigger, trigger);
        }
        if (!attr.empty() && (work.pps || work.inverse))
            attr.set(0, Attr_::AMRDir, !attr.get(0, Attr_::AMRDir));
        synchronisation(work, machineSync, sync);
        lastTransforms_ = transforms.size();

        for (const char* table : {tables::ProductDscr::name, Print::name, Ref::name, Attr_::name,
                                  tables::SensMarkDscr::name, "AMRSens", Trig::name, Transf::name, "TriggerSync"})
            writes.erase(sys(table), idatabase::AllRows);
        writes.insert(sys(tables::ProductDscr::name), found.result(qProduct))
            .insert(sys(Print::name), print)
            .insert(sys(Ref::name), ref)
            .insert(sys(tables::SensMarkDscr::name), markDscr)
            .insert(sys(Attr_::name), attr)
            .insert(sys("AMRSens"), sensors)
            .insert(sys(Trig::name), trigger)
            .insert(sys("TriggerSync"), sync)
            .insert(sys(Transf::name), transforms);
        return true;
    }

    std::size_t lastTransforms_ = 0; ///< the transforms that the last preparation wrote
};

} // namespace

const vorn::ApplClass class_convjob = vorn::applclass<convjob>("convjob");
