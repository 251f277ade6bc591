/*
 * Turns the print-mark data of a job into the rows that the machine's own tables hold. `reads`
 * lists the queries, and `prepwrite` picks up their results by the numbers of `Query`. It computes
 * the shifted instances, lets `illumination` and `setSensor` fill the illumination and sensor
 * rows, and then queues the erasures, inserts and the update in `writes`. Fallbacks are reported
 * through `diagn` and the conversion goes on; only a failed `resize` stops it.
 */
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/convert/converter.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

namespace {

using namespace convert::words;

constexpr Field<Str> PiId{"PiId"};
constexpr Field<Str> PaId{"PaId"};
constexpr Field<Str> SensId{"SensId"};
constexpr Field<Str> IllumId{"IllumId"};
constexpr Field<vorn::Mstrpair> Role{"Role"}; ///< (feature, couple) pairs of the instance
constexpr Field<Dpnt> Position{"Position"};
constexpr Field<std::int16_t> Direction{"Direction"};
constexpr Field<Dpnt> GpAMRDist{"GpAMRDist"};
constexpr Field<bool> AMRDir{"AMRDir"};
constexpr Field<Str> MarkTyp{"MarkTyp"};
constexpr Field<std::int32_t> Length{"Length"};
constexpr Field<Str> MatName{"MatName"};
constexpr Field<double> Iris{"Iris"};
constexpr Field<Str> Flash{"Flash"};
constexpr Field<double> FlashIntensity{"FlashIntensity"};
constexpr Field<bool> Default{"Default"};
constexpr Field<Str> Side{"Side"};
constexpr Field<bool> Revers{"Revers"};
constexpr Field<Str> CamId{"CamId"};
// Has the same column name as `Length` above but another type: this one is for the sensor and web
// length tables, the other for the mark description.
constexpr Field<double> SensorLength{"Length"};
constexpr Field<Str> Webguide{"Webguide"};
constexpr Field<Str> SensorId{"SensorId"};

// Serves both for reading the job's instances and for the rows written to the machine, so a change
// here affects both sides.
vorn::Rcrddscr instanceColumns() {
    return {PiId, PaId, SensId, IllumId, Role, Position, Direction};
}
// Leaves out `Default`, which is read only to find the fallback set and is not written.
vorn::Rcrddscr illumColumns() {
    return {IllumId, MatName, Iris, Flash, FlashIntensity};
}
vorn::Rcrddscr sensorColumns() {
    return {SensId, Side, Revers, CamId, SensorLength};
}

/// The mark arrays, their patterns, marks, types and usages, carried as they stand.
constexpr const char* copied[] = {"PmArray", "PmPattern", "PmMark", "PmType", "PmUsage"};

// Each value is the position of its query in the list of `reads`, so both must change together.
// `qArray` to `qUsage` must also stay adjacent and in the order of `copied`: index 2 there is
// "PmMark" and `qArray` + 2 is `qMark`.
enum Query {
    qInstances,
    qPrint,
    qIllumSets,
    qArray,
    qPattern,
    qMark,
    qType,
    qUsage,
    qMarkAttr,
    qMarkDscr,
    qSensor,
    qWebLength
};

/// The job's print-mark arrangement for the register control. Each instance is shifted by its array's distance from
/// the mark sensor in the sensor's reading direction; the first instance's illumination becomes the machine's; the
/// mark sensor's row takes the camera and side of the sensor (`SensorCfg`), the print side and the web length.
class convai : public convert::converter {
public:
    convai() : converter("convai") {}

private:
    // This and `ReverseId` are the two values that the job's `Konter` is compared with.
    Attr<Str> FrontSideId{this, "FrontSideId"};
    Attr<Str> ReverseId{this, "ReverseId"};
    // The length correction applies only if this equals `PPSSensAttr` and the job's mark type
    // equals `AMRMarkAttr`.
    Attr<Str> CurSens{this, "CurSens"};
    Attr<Str> PPSSensAttr{this, "PPSSensAttr"};
    Attr<Str> AMRMarkAttr{this, "AMRMarkAttr"};
    Attr<Str> DimD{this, "DimD"};
    Attr<Mrcrd> SensorCfg{this, "SensorCfg", {.columns = {SensorId, Side, CamId}}};

    std::span<const Read> reads() const override {
        // Static because the returned span only points to the list, which must outlive the call.
        static const Read list[] = {
            {"PmArrayInst", instanceColumns()},
            {tables::PrintProcess::name, vorn::Rcrddscr("ProdOffsX:double,AMRDir:bool,Konter:string")},
            {"IllumSets", vorn::Rcrddscr{IllumId, MatName, Iris, Flash, FlashIntensity, Default}, From::Sel},
            {"PmArray", vorn::Rcrddscr("PaId:string,Name:string,GpAMRDist:dpnt")},
            {"PmPattern", vorn::Rcrddscr("PpId:string,PaId:string,PmId:string,Role:string")},
            {"PmMark", vorn::Rcrddscr("PmId:string,TypId:string,PgId:string,Position:dpnt")},
            {"PmType", vorn::Rcrddscr("TypId:string,Shape:string,Coverage:double,Extension:dpnt")},
            {"PmUsage", vorn::Rcrddscr("PpId:string,PaId:string,Feature:string,Couple:string")},
            {tables::SensMarkAttr::name, vorn::Rcrddscr("SId:string,AMRDir:bool,MarkTyp:string")},
            // The mark's lengths count, whichever mark they belong to.
            {tables::SensMarkDscr::name, vorn::Rcrddscr{Length}},
            {"PmSensor", sensorColumns(), From::Sys},
            {"WebLengthCam", vorn::Rcrddscr("CamId:string,Webguide:string,Length:double"), From::Sys},
        };
        return list;
    }

    /// The illumination of one instance; `last` keeps the flash and material where none is found.
    void illumination(const Str& id, const Mrcrd& sets, Mrcrd& last) {
        // `find` gives the table's size when no row matches, which is the test used below.
        std::size_t row = sets.find(IllumId, id);
        Str used = id;
        if (row == sets.size()) {
            row = sets.find(Default, true);
            if (row < sets.size()) {
                used = sets.get(row, IllumId);
                diagn(".convai_prepwrite() Default illum values are loaded.\n");
            }
        }
        // Set before the test for a missing row, so the id asked for stays when there is no
        // default either. If "A" is missing and the default set is "B", the row gets "B".
        last.set(0, IllumId, used);
        if (row == sets.size()) {
            diagn(".convai_prepwrite() failure - material %s not found\n", id);
            last.set(0, Iris, 500.0);
            last.set(0, FlashIntensity, 0.0);
            return;
        }
        last[0]
            .set(Iris, sets.get(row, Iris))
            .set(Flash, sets.get(row, Flash))
            .set(MatName, sets.get(row, MatName))
            .set(FlashIntensity, sets.get(row, FlashIntensity));
    }

    /// Row 0 of the machine's sensor table, or nothing to update.
    bool setSensor(Mrcrd& sensor, const Str& sensId, bool revers) {
        const Mrcrd& config = *SensorCfg;
        // With false `prepwrite` leaves out the update of the sensor table; the other tables are
        // still written.
        if (config.empty() || sensor.empty()) {
            diagn(".convai_prepwrite() failure - no sensor to set\n");
            return false;
        }
        std::size_t row = config.find(SensorId, sensId);
        if (row == config.size()) {
            diagn(".convai_prepwrite() failure - SensorId %s not found\n", sensId);
            // Row 0 exists, since an empty configuration was turned away above. The sensor then
            // gets that row's id too, not the job's.
            row = 0;
        }
        sensor[0]
            .set(SensId, config.get(row, SensorId))
            .set(Revers, revers)
            .set(CamId, config.get(row, CamId))
            .set(Side, config.get(row, Side));
        return true;
    }

    bool prepwrite(const dbacccont& found, dbacccont& writes) override {
        const Mrcrd& jobInstances = found.result(qInstances);
        Mrcrd instances(instanceColumns());
        // The early returns come before the first entry in `writes`, so a failure here queues
        // nothing.
        if (!instances.resize(jobInstances.size()))
            return false;
        // One illumination row at most, and none for a job without instances.
        Mrcrd illum(illumColumns());
        if (!illum.resize(jobInstances.empty() ? 0 : 1))
            return false;
        const Mrcrd& markAttr = found.result(qMarkAttr);
        const Str markType = markAttr.get(0, MarkTyp);
        std::int32_t lengths = 0;
        for (auto unit : found.result(qMarkDscr))
            lengths += unit[Length];
        const std::int32_t halfLength = lengths / 2;
        const Str konter = found.result(qPrint).get(0, tables::PrintProcess::Konter);
        // A side that matches neither attribute is reported and then treated as not reversed.
        bool revers = konter == *ReverseId;
        if (konter != *FrontSideId && konter != *ReverseId)
            diagn(".convai_prepwrite() failure - PrintSide %s not found\n", konter);
        // The sign for the shift and the correction: with `AMRDir` set, x = 10 and a distance of 3
        // become 7, otherwise 13. The distance is that of the first array for every instance.
        const std::int16_t dir = markAttr.get(0, AMRDir) ? -1 : 1;
        const Dpnt shift = found.result(qArray).get(0, GpAMRDist);

        // A copy, because the results in `found` are const and this row is changed before it is
        // written.
        Mrcrd sensor = found.result(qSensor);
        const Str sensId = jobInstances.get(0, SensId);
        const bool sensorSet = setSensor(sensor, sensId, revers);

        const bool lengthCorrection = *CurSens == *PPSSensAttr && markType == *AMRMarkAttr;
        Mrcrd last(illumColumns(), 1);
        std::size_t illumRows = 0;
        for (std::size_t index = 0; index < jobInstances.size(); ++index) {
            const auto from = jobInstances[index];
            Dpnt position = from[Position];
            position.x += dir * shift.x;
            position.y += dir * shift.y;
            // Whole-number arithmetic: lengths of 50000 in total give a half of 25000, then 25,
            // and 12 is added to y, or taken off when `dir` is -1.
            if (lengthCorrection)
                position.y += (dir * (halfLength / 1000)) / 2;
            // `Direction` is written from `dir`; the value read with the instance is not used.
            instances[index]
                .set(PiId, from[PiId])
                .set(PaId, from[PaId])
                .set(SensId, from[SensId])
                .set(Role, from[Role])
                .set(Position, position)
                .set(Direction, dir)
                .set(IllumId, from[IllumId]);
            illumination(from[IllumId], found.result(qIllumSets), last);
            // For the first instance `illumRows` is 0, so its row is copied. After that the single
            // row is taken, and later calls only change `last` and report missing sets.
            if (illumRows < illum.size() && illum.find(IllumId, last.get(0, IllumId)) >= illumRows)
                illum.copyRow(illumRows++, last[0]);
        }
        diagn(".convai_prepwrite() glob=%ld patt=%ld mark=%ld data=%ld\n", found.result(qArray).size(),
              found.result(qPattern).size(), found.result(qMark).size(), instances.size());
        // Runs after `setSensor`, because the camera it compares is the one set there. If several
        // rows match, the last one counts.
        for (auto length : found.result(qWebLength))
            if (length[CamId] == sensor.get(0, CamId) && length[Webguide] == konter)
                sensor.set(0, SensorLength, length[SensorLength]);

        // Erased before the inserts below, so that rows of the previous job do not remain.
        // `PmSensor` is not in the list, as its row is updated in place.
        for (const char* table : {"PmArrayInst", "PmArray", "PmPattern", "PmMark", "PmType", "PmUsage", "IllumSet"})
            writes.erase(sys(table), idatabase::AllRows);
        writes.insert(sys("PmArrayInst"), instances);
        for (std::size_t index = 0; index < std::size(copied); ++index)
            writes.insert(sys(copied[index]), found.result(qArray + index));
        if (sensorSet)
            writes.update(sys("PmSensor"), idatabase::AllRows, sensor);
        writes.insert(sys("IllumSet"), illum);
        return true;
    }
};

} // namespace

// The class itself is in the unnamed namespace, so other sources reach it through this object.
const vorn::ApplClass class_convai = vorn::applclass<convai>("convai");
