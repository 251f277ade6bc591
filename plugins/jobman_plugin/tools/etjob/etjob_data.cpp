/*
 * Reads a job's rows into the session's values and builds the access that writes them back. Query
 * results are fetched by position, so the order in which queries are added has to match `Query`.
 * The stored reference position and the mark position shown on the panel are two views of one
 * point: copy_edata converts one way, write_edata the other, both with the camera's orientation
 * and the print side. The insert flags and the print and trigger rows kept in the session carry
 * what one read found over to the next write.
 */
#include "plugins/jobman_plugin/tables/job_tables.hpp"
#include "plugins/jobman_plugin/tools/etjob/etjob.hpp"
#include "plugins/jobman_plugin/tools/etjob/job_geometry.hpp"

#include <cmath>

namespace {

using vorn::Mrcrd;
using vorn::Str;
namespace Product = tables::ProductDscr;
namespace Print = tables::PrintProcess;
namespace Ref = tables::PrintRef;
namespace MarkAttr = tables::SensMarkAttr;
namespace Units = tables::SensMarkDscr;
namespace Camera = tables::Camera;
namespace Transform = tables::CoTransf;
namespace Trigger = tables::TriggerCtrl;
namespace Distance = tables::AMRCamDist;

// The position in this array is the index in `Values::units`, so "u3" is units[2].
const std::array<Str, 5> unitIds{"u1", "u2", "u3", "u4", "u5"};

/// The order of the queries of the edit read; a state query and an update read use the first five.
enum Query {
    // Each value is the index of a result. A new query has to be added here and at the same place
    // in queryJob or read_edata, otherwise the results after it are taken for the wrong table.
    qProduct,
    qPrint,
    qRef,
    qAttr,
    qUnits,
    qCamera,
    qDisplay,
    qTrigger,
    qMachineTrigger,
    qDistance,
    qDefaultUnits
};

// Shared by the state query, the edit read and the update read, which is why these five have to
// come first in `Query`.
dbacccont& queryJob(dbacccont& access, const Str& archive) {
    tables::queryAll(access, archive, Product::name, Product::columns());
    tables::queryAll(access, archive, Print::name, Print::columns());
    tables::queryAll(access, archive, Ref::name, Ref::columns());
    tables::queryAll(access, archive, MarkAttr::name, MarkAttr::columns());
    return tables::queryAll(access, archive, Units::name, Units::columns());
}

/// With no row the direction is 1.
int displayDirection(const Mrcrd& rows) {
    return rows.empty() ? 1 : rows.get(0, Transform::Direction);
}

/// Of the camera's row, the last where there are several; +1 on both axes without one.
jobgeometry::Orientation orientationOf(const Mrcrd& cameras, const Str& camera) {
    jobgeometry::Orientation orientation;
    for (const auto row : cameras)
        if (row[Camera::Id] == camera)
            orientation = {row[Camera::xDir], row[Camera::yDir]};
    return orientation;
}

// Rows of other marks and rows with an unknown unit id are skipped, and a length without a row
// keeps what `units` held before. That lets two calls in a row lay one set of lengths over
// another.
void takeUnits(const Mrcrd& rows, vorn::Field<Str> owner, const Str& mark, std::array<std::int32_t, 5>& units) {
    for (const auto row : rows) {
        if (row[owner] != mark)
            continue;
        const auto unit = std::ranges::find(unitIds, row[Units::UnitId]);
        if (unit != unitIds.end())
            units[static_cast<std::size_t>(unit - unitIds.begin())] = row[Units::Length];
    }
}

} // namespace

dbacccont etjob::read_qdata(const Str& archive) {
    diagn(".etjob_dm_read_qdata() arch=%s\n", archive);
    dbacccont access;
    return queryJob(access, archive);
}

std::int16_t etjob::check_qdata(std::int16_t, const dbacccont& answer) {
    // A missing product or print row makes the job invalid, which is a different answer from rows
    // that exist but are not filled in.
    const Mrcrd& product = answer.result(qProduct);
    const Mrcrd& print = answer.result(qPrint);
    if (print.empty() || product.empty())
        return edit::stateInvalid;
    // Compares with the machine's list directly, because no session and so no `proc.sides` exists
    // here. Row 0, which write_edata stores when no side is chosen, does not count as a side.
    const Str side = print.get(0, Print::Konter);
    const bool sided = side == roleText(*PrintSideList, PrintSide, 2) || side == roleText(*PrintSideList, PrintSide, 1);
    // A length or width of exactly 1.0 is still too small; 1.1 passes. calc_state applies the same
    // limits to the session's values, so the two have to be changed together.
    if (product.get(0, Product::FormatLength) > 1.0 && product.get(0, Product::FormatWidth) > 1.0 && sided) {
        diagn(".stateComplete\n");
        return edit::stateComplete;
    }
    diagn(".stateInsufficient\n");
    return edit::stateInsufficient;
}

vorn::Mstr etjob::watched() const {
    return {Product::name, Print::name, Ref::name};
}

// The job's tables come from its own archive; cameras, display direction and distances come from
// the system archive, and the default unit lengths from the selection archive. The trigger table
// is read twice, from the job and from the system archive, because a job without trigger rows
// takes over the machine's.
dbacccont etjob::read_edata(const Proc& proc) {
    diagn(".etjob_dm_read_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
    dbacccont access;
    queryJob(access, proc.dbname);
    tables::queryAll(access, *SysArch, Camera::name, Camera::columns());
    access.query({*SysArch, Transform::name}, Transform::displayDirection, Transform::columns());
    tables::queryAll(access, proc.dbname, Trigger::name, Trigger::columns());
    tables::queryAll(access, *SysArch, Trigger::name, Trigger::columns());
    tables::queryAll(access, *SysArch, Distance::name, Distance::columns());
    return tables::queryAll(access, *SelArch, Units::name, Units::defaults());
}

/// The reference position is read in the orientation of the reference camera that the job's sensor gives, or of the
/// default camera where it names none, as it is written.
void etjob::copy_edata(Proc& proc, const dbacccont& answer) {
    diagn(".etjob_dm_copy_edata : JobDaten \n");
    Values& values = proc.current;
    proc.triggerRows = answer.result(qTrigger);
    // Just a note for the first write; the session's rows stay empty until then.
    proc.takeMachineTrigger = proc.triggerRows.empty();
    proc.machineTriggerRows = answer.result(qMachineTrigger);
    proc.cameraRows = answer.result(qCamera);
    proc.displayRows = answer.result(qDisplay);
    proc.distanceRows = answer.result(qDistance);
    const int direction = displayDirection(proc.displayRows);
    if (proc.displayRows.empty())
        diagn(".etjob_dm_copy_edata() CoTrans - Table empty. Failure -1\n");
    else
        diagn(".etjob_dm_copy_edata : CoTransDaten: dspldir=%i \n", direction);

    const Mrcrd& product = answer.result(qProduct);
    // Remembers whether the next write has to insert the row or update it; the other three
    // single-row tables have a flag of the same kind.
    proc.insertProduct = product.empty();
    if (!product.empty()) {
        values.formatLength = product.get(0, Product::FormatLength);
        values.formatWidth = product.get(0, Product::FormatWidth);
        values.xRepeat = product.get(0, Product::xRepeat);
        values.yRepeat = product.get(0, Product::yRepeat);
    }

    const Mrcrd& attr = answer.result(qAttr);
    // Without an attribute row the material, mark id and mark type keep what they held before this
    // call; get_edata has set the first two from the machine's defaults.
    proc.insertAttr = attr.empty();
    if (attr.empty()) {
        diagn(".m_sensattrcont : Empty \n");
        values.gate = proc.gateDefault;
        values.AMRDir = false;
    } else {
        diagn(".m_sensattrcont : Not Empty \n");
        values.MatTyp = attr.get(0, MarkAttr::MatTyp);
        values.SId = attr.get(0, MarkAttr::SId);
        values.MarkTyp = attr.get(0, MarkAttr::MarkTyp);
        values.gate = attr.get(0, MarkAttr::GateWidthMM);
        values.AMRDir = attr.get(0, MarkAttr::AMRDir);
    }
    // get_edata marked the items from the machine's list, so the selection is brought into line
    // with the material now in force.
    Proc::select(proc.materialItems, values.MatTyp, values.MatTyp);

    diagn(".etjob_dm_copy_edata : PrintDaten \n");
    proc.printRows = answer.result(qPrint);
    proc.insertPrint = proc.printRows.empty();
    if (proc.printRows.empty()) {
        values.reverse = values.front = false;
    } else {
        const Mrcrd& print = proc.printRows;
        const Str side = print.get(0, Print::Konter);
        // `reverse` is tested first and excludes `front`, so the two are never both set. A text
        // that is neither leaves both off, and get_edata then tries the default side.
        values.reverse = side == proc.sides[2];
        values.front = !values.reverse && side == proc.sides[1];
        values.ProdSideAss = print.get(0, Print::ProdSideAss);
        values.Cam1Side = print.get(0, Print::Cam1Side);
        values.Cam2Side = print.get(0, Print::Cam2Side);
        Proc::select(proc.cam1Sides, values.Cam1Side, values.Cam1Side);
        Proc::select(proc.cam2Sides, values.Cam2Side, values.Cam2Side);
        // The sign of the stored offset tells the side and the panel shows the amount: -12.5
        // becomes `gs` with 12.5, and 12.5 becomes `os` with 12.5. Zero counts as `os`.
        const double offset = print.get(0, Print::ProdOffsX);
        values.gs = offset < 0;
        values.os = !values.gs;
        values.prodOffset = std::abs(offset);
        values.af = values.AMRDir;
        values.be = !values.AMRDir;
    }

    // Needs the mark type from the attribute row above. The AMR mark wins, so both flags cannot be
    // set here.
    values.amr = values.MarkTyp == proc.markTypes[1];
    values.sick = !values.amr && values.MarkTyp == proc.markTypes[2];

    diagn(".etjob_dm_copy_edata : REF-Daten \n");
    const Mrcrd& ref = answer.result(qRef);
    proc.insertRef = ref.empty();
    if (ref.empty()) {
        values.RefPosX = values.RefPosY = 0;
    } else {
        // A sensor is traced back to its camera: sensors 0 and 1 to the first, 2 and 3 to the
        // second. A camera's own id is accepted too, since write_edata may store one. For another
        // id `refCam` keeps the first camera, set by get_edata.
        const Str sensor = ref.get(0, Ref::SensId);
        if (sensor == proc.sensors[0] || sensor == proc.sensors[1] || sensor == proc.cameras[0])
            values.refCam = proc.cameras[0];
        else if (sensor == proc.sensors[2] || sensor == proc.sensors[3] || sensor == proc.cameras[1])
            values.refCam = proc.cameras[1];
        values.RefPosX = ref.get(0, Ref::RefPosX);
        values.RefPosY = ref.get(0, Ref::RefPosY);
    }

    diagn(".etjob_dm_copy_edata : SensMarkDscr-Global-Daten\n");
    const Mrcrd& defaults = answer.result(qDefaultUnits);
    proc.defaultUnitsEmpty = defaults.empty();
    // The defaults go in first and the job's own lengths over them. With a default of 4000 for u1
    // and u2 and a job row of 5000 for u2, the result is 4000 and 5000. Swapped, the defaults
    // would hide the job's values.
    values.units = {};
    takeUnits(defaults, Units::GrpId, values.SId, values.units);
    diagn(".etjob_dm_copy_edata : SensMarkDscrDaten \n");
    const Mrcrd& units = answer.result(qUnits);
    proc.unitsEmpty = units.empty();
    takeUnits(units, Units::Id, values.SId, values.units);

    // Comes last because it needs the reference camera, the format, the print side and the
    // reference position, which are all set above.
    const jobgeometry::Orientation camera = orientationOf(proc.cameraRows, values.refCam);
    diagn(".etjob_dm_copy_edata: xdir=%i  ydir=%i\n", camera.xDir, camera.yDir);
    const vorn::Dpnt mark =
        jobgeometry::markPosition({values.RefPosX, values.RefPosY}, {values.formatLength, values.formatWidth}, camera,
                                  jobgeometry::sideSign(direction, values.reverse));
    values.markX = mark.x;
    values.markY = mark.y;
    diagn(calc_state(proc) == edit::stateComplete ? ".stateComplete\n" : ".stateInsufficient\n");
}

std::int16_t etjob::calc_state(const Proc& proc) const {
    const Values& values = proc.current;
    const bool complete = values.formatLength > 1.0 && values.formatWidth > 1.0 && (values.reverse || values.front);
    return complete ? edit::stateComplete : edit::stateInsufficient;
}

/// One access of eight: the four single-row tables, the five unit lengths of the mark and the trigger rows.
dbacccont etjob::write_edata(Proc& proc) {
    Values& values = proc.current;
    const int direction = displayDirection(proc.displayRows);
    if (proc.displayRows.empty())
        diagn(".etjob_dm_write_edata() CoTrans - Table empty. Failure -1\n");
    else
        diagn(".etjob_dm_write_edata : CoTransDaten: dspldir=%i \n", direction);
    const jobgeometry::Orientation camera = orientationOf(proc.cameraRows, values.refCam);

    // Both sensor choices below start from the camera: index 0 for the first, 2 for the second.
    const bool first = values.refCam == proc.cameras[0];
    Str sensor;
    if (values.amr) {
        sensor = proc.sensors[first ? 0 : 2];
    } else if (values.sick) {
        // On a machine of the combined type the SICK sensor is the second of its camera's pair.
        // With the second camera this gives 2 + 1 = 3; without `secondPair` it stays 2.
        sensor = proc.sensors[(first ? 0 : 2) + (proc.secondPair ? 1 : 0)];
    } else if (!proc.defaultSens.empty()) {
        sensor = proc.defaultSens;
        // Has to happen before the reference position is worked out below, which takes the mark's
        // Y from here.
        values.markY = 0;
    } else {
        sensor = values.refCam;
    }

    const jobgeometry::Format format{values.formatLength, values.formatWidth};
    // The way back from markPosition in copy_edata. Both have to use the same orientation and side
    // sign, otherwise reading and writing a job would shift its mark.
    const vorn::Dpnt reference = jobgeometry::referencePosition({values.markX, values.markY}, format, camera,
                                                                jobgeometry::sideSign(direction, values.reverse));
    values.RefPosX = reference.x;
    values.RefPosY = reference.y;
    const Str side = values.reverse ? proc.sides[2] : values.front ? proc.sides[1] : proc.sides[0];
    values.AMRDir = values.af && !values.be;
    diagn(".etjob_dm_write_edata() AMEbe=%i amedir=%i false=%i konter=%i \n", int(values.be), int(values.AMRDir), 0,
          int(values.reverse));
    diagn(".etjob_dm_write_edata() tan=%ld arch=%s tab=%s sel=%s\n", proc.tan, proc.dbname, Product::name,
          idatabase::AllRows);

    dbacccont access;
    Mrcrd product(Product::columns(), 1);
    product[0]
        .set(Product::FormatLength, values.formatLength)
        .set(Product::FormatWidth, values.formatWidth)
        .set(Product::xRepeat, values.xRepeat)
        .set(Product::yRepeat, values.yRepeat);
    tables::writeSingle(access, proc.dbname, Product::name, product, proc.insertProduct);

    Mrcrd print(Print::columns(), 1);
    // The row as read is the starting point, so columns that are not set below keep their values.
    // The copy has to come before the set calls, as it would overwrite them.
    print.copyRow(0, proc.printRows[0]);
    // `prodOffset` is held without a sign, so the sign is put back here: 12.5 with `os` off is
    // stored as -12.5.
    print[0]
        .set(Print::ProdSideAss, values.ProdSideAss)
        .set(Print::Cam1Side, values.Cam1Side)
        .set(Print::Cam2Side, values.Cam2Side)
        .set(Print::ProdOffsX, values.os ? values.prodOffset : -values.prodOffset)
        .set(Print::Konter, side);
    tables::writeSingle(access, proc.dbname, Print::name, print, proc.insertPrint);

    Mrcrd ref(Ref::columns(), 1);
    ref[0].set(Ref::RefPosX, values.RefPosX).set(Ref::RefPosY, values.RefPosY).set(Ref::SensId, sensor);
    tables::writeSingle(access, proc.dbname, Ref::name, ref, proc.insertRef);

    // Clears the unit rows of every mark, so lengths stored under a former mark id do not stay
    // behind. The insert below always brings five rows, including those whose length is 0.
    access.erase({proc.dbname, Units::name}, idatabase::AllRows);
    diagn(".etjob_dm_write_edata() SensMarkAttr-Daten Mattyp=%s SId=%s MarkTyp=%s AmrDir=%i GateWith=%f\n",
          values.MatTyp, values.SId, values.MarkTyp, int(values.AMRDir), values.gate);
    Mrcrd attr(MarkAttr::columns(), 1);
    attr[0]
        .set(MarkAttr::MatTyp, values.MatTyp)
        .set(MarkAttr::SId, values.SId)
        .set(MarkAttr::MarkTyp, values.MarkTyp)
        .set(MarkAttr::AMRDir, values.AMRDir)
        .set(MarkAttr::GateWidthMM, values.gate);
    tables::writeSingle(access, proc.dbname, MarkAttr::name, attr, proc.insertAttr);
    Mrcrd units(Units::columns(), unitIds.size());
    for (std::size_t unit = 0; unit < unitIds.size(); ++unit)
        units[unit].set(Units::Id, values.SId).set(Units::UnitId, unitIds[unit]).set(Units::Length, values.units[unit]);
    access.insert({proc.dbname, Units::name}, units);

    // The job's trigger rows are replaced as a whole, so the insert below has to bring the full
    // set and not just changed rows.
    access.erase({proc.dbname, Trigger::name}, idatabase::AllRows);
    // Runs before the offsets are placed, so that placeTriggers finds the machine's rows to work
    // on. Both flags are used up here, but the resulting rows stay in the session, and a later
    // write inserts them again.
    if (std::exchange(proc.takeMachineTrigger, false)) {
        proc.triggerRows = Mrcrd(Trigger::columns());
        proc.triggerRows.appendAll(proc.machineTriggerRows);
    }
    if (std::exchange(proc.recomputeTrigger, false))
        placeTriggers(proc, sensor);
    access.insert({proc.dbname, Trigger::name}, proc.triggerRows);
    return access;
}

/// The reference sensor's own row gets the offset of the reference; every other camera or sensor, that offset and its
/// distance from the reference sensor within one format.
void etjob::placeTriggers(Proc& proc, const Str& sensor) {
    const Values& values = proc.current;
    const double base = -values.RefPosY;
    // One row is singled out as the sensor's own. Should the same id occur in a further row, that
    // row is neither this one nor a different camera, and its offset is left alone.
    const std::size_t own = proc.triggerRows.find(Trigger::CamId, sensor);
    for (std::size_t row = 0; row < proc.triggerRows.size(); ++row) {
        const Str camera = proc.triggerRows.get(row, Trigger::CamId);
        if (row == own) {
            // With a reference position of 120 the sensor's own offset is -120.
            proc.triggerRows.set(row, Trigger::ProdOffsY, base);
        } else if (camera != sensor) {
            // Stays 0 when the table has no entry for the pair. The lookup has a direction: the
            // sensor has to be in `AMRId` and the other camera in `CamId`; the first such entry is
            // used.
            double distance = 0;
            diagn(".etjob_dm_get_camdist() (%s) to (%s) \n", sensor, camera);
            for (const auto entry : proc.distanceRows) {
                diagn(".etjob_dm_get_camdist() (%s) \n", entry[Distance::AMRId]);
                if (entry[Distance::AMRId] == sensor && entry[Distance::CamId] == camera) {
                    distance = entry[Distance::SensCamDist];
                    diagn(".etjob_dm_get_camdist() (%s) to (%s) %f\n", sensor, camera, distance);
                    break;
                }
            }
            const double offset = jobgeometry::triggerOffset(distance, values.formatLength, values.reverse, base);
            proc.triggerRows.set(row, Trigger::ProdOffsY, offset);
        }
        diagn(".etjob_dm_write_edata() (pos=%d) %s ProdOffsY=%f\n", int(row), camera,
              proc.triggerRows.get(row, Trigger::ProdOffsY));
    }
}

// After the write the single rows exist, so the next one must update them and not insert a second
// time.
void etjob::write_edata_ok(Proc& proc) {
    proc.insertProduct = proc.insertPrint = proc.insertRef = proc.insertAttr = false;
    proc.unitsEmpty = false;
}

// Reads the job's own tables only, which is enough to tell which rows exist; the machine's tables
// stay as the edit read found them.
dbacccont etjob::read_udata(const Proc& proc) {
    diagn(".etjob_dm_read_udata\n");
    dbacccont access;
    return queryJob(access, proc.dbname);
}

/// Nothing is written back: the next edit write updates the rows that now exist.
void etjob::copy_udata(Proc& proc, const dbacccont& answer) {
    // The operator's values in `current` are left as they are; only the knowledge of which rows
    // exist is renewed.
    proc.insertProduct = answer.result(qProduct).empty();
    // Kept as a whole row, since write_edata starts the new print row from it and would otherwise
    // put back outdated columns.
    proc.printRows = answer.result(qPrint);
    proc.insertPrint = proc.printRows.empty();
    proc.insertRef = answer.result(qRef).empty();
    proc.insertAttr = answer.result(qAttr).empty();
    proc.unitsEmpty = answer.result(qUnits).empty();
}
