/*
 * Turns what the analysis measured into nominal and actual colours and reports them.
 * takeReferenceData unpacks the three queried tables and prepares the reference picture for
 * analysis. When an analysis ends, analysisDone decides by referencePending: the first result
 * after a load becomes the nominals in buildNominals and starts the grabs, a later one goes to
 * evaluateMeasurement, which fills in the actual values and ΔE and sends them. The results table
 * links the two steps: its rows are created with the nominals and found again by a key made of
 * reference, position and field.
 */
#include "plugins/colmeas_plugin/measure/cmmeasure.hpp"
#include "plugins/colmeas_plugin/tables.hpp"

namespace colmeas {

using vorn::Mrcrd;
using vorn::Str;

namespace {

namespace A = tables::DataAreaDef;
namespace R = tables::ResultsDef;
namespace Res = tables::ResultsAnaDef;

/// The stored nominal of the first `CMField` row of the field; none without a row.
std::optional<StoredNominal> storedNominal(const vorn::Mrcrd& areas, const vorn::Str& fieldId) {
    const size_t row = areas.find(A::FieldId, fieldId);
    if (row >= areas.size())
        return std::nullopt;
    return StoredNominal::fromText(areas.get(row, A::L), areas.get(row, A::a), areas.get(row, A::b));
}

/// The trace of the filter that `s` selects; none for a type or order that leaves the value as it is.
const char* filterTrace(const FilterSettings& s) {
    if (s.order != 1 && s.order != 2)
        return nullptr;
    if (s.type == "butterworth")
        return s.order == 1 ? ".cmmeasure_calculate_filterdata() Typ:BW Ord:1\n"
                            : ".cmmeasure_calculate_filterdata() Typ:BW Ord:2\n";
    if (s.type == "ir")
        return s.order == 1 ? ".cmmeasure_calculate_filterdata() Typ:IR Ord:1\n"
                            : ".cmmeasure_calculate_filterdata() Typ:IR Ord:2\n";
    return nullptr;
}

// The analysis delivers its colours in the Act columns for the reference picture as well as for
// the grabs, so buildNominals and evaluateMeasurement both read them through here.
Lab measured(const vorn::Mrcrd& rows, size_t row) {
    return {rows.get(row, R::Act_L), rows.get(row, R::Act_a), rows.get(row, R::Act_b)};
}

} // namespace

// Expects the query to have succeeded and to have found at least one reference row, as row 0 is
// read without a check. The result numbers 0, 1 and 2 must match the order in which reference,
// areas and patterns were queried.
void cmmeasure::takeReferenceData() {
    refRows = access.result(0);
    areaRows = access.result(1);
    modelRows = access.result(2);
    diagn(".cmmeasure_action_refdata() Size:%i \n", int(refRows.size()));
    namespace P = tables::DataRefDef;
    refId = refRows.get(0, P::RefId);
    refPicture = refRows.get(0, P::RefPict);
    // The reference picture itself goes to the analysis first, as the only image; the fields below
    // name it by the same PictId.
    images = vorn::Mrcrd(tables::rdfImagesDef(), 1);
    images.set(0, tables::ImagesDef::PictId, "pic_ref");
    images.set(0, tables::ImagesDef::Picture, refPicture);
    diagn(".cmmeasure_action_refdata() CurRefId:%s \n", refId);
    diagn(".cmmeasure_action_refdata() PicId:%s img:W:%i H:%i\n", "pic_ref", refPicture.width(), refPicture.height());

    // Without a pattern of its own the reference is measured unaligned, never with the previous reference's.
    namespace M = tables::CorrMdlDef;
    model = {};
    markPos = {};
    const size_t found = modelRows.find(M::Id, refId);
    if (found < modelRows.size()) {
        model = {modelRows.get(found, M::Pattern), modelRows.get(found, M::Pos), modelRows.get(found, M::Range)};
        markPos = model.Pos;
    } else {
        diagn(".cmmeasure_action_anarefdata(): Mrcrd-Element not found! -1\n");
    }
    diagn(".cmmeasure_action_refdata() Size-cor_cont:%i\n", int(modelRows.size()));
    diagn(".cmmeasure_action_refdata() Model-Defined:%i \n", int(model.defined()));
    refState = refRows.get(0, P::RefQuality);

    diagn(".cmmeasure_action_areadata() \n");
    fields = vorn::Mrcrd(tables::rdfFieldsDef());
    // The filter memory belongs to the fields of one reference, so smoothing starts afresh after
    // each load instead of mixing in values of the previous one.
    histories.clear();
    for (size_t row = 0; row < areaRows.size(); ++row) {
        if (areaRows.get(row, A::RefId) != refId)
            continue;
        const vorn::Str fieldId = areaRows.get(row, A::FieldId);
        fields.append()
            .set(tables::FieldsDef::FieldId, fieldId)
            .set(tables::FieldsDef::Area, areaRows.get(row, A::Area))
            .set(tables::FieldsDef::PictId, "pic_ref");
        histories[fieldId] = {};
        diagn(".cmmeasure_action_areadata() RefId:%s FieldId:%s \n", refId, fieldId);
    }
    fieldCount = int16_t(fields.size());
    diagn(".cmmeasure_action_areadata() CurRefId:%s count:%i\n", refId, int(fieldCount));
    // Set last, once all members above hold the data of this position.
    loadedPosId = posId;
}

void cmmeasure::analysisDone() {
    // A failed analysis is reported as a fault, while a missing client only means that nobody is
    // left to answer; either way the pictures are dropped and no values are computed.
    if (analyseFailed() || noClient()) {
        images.resize(0);
        if (analyseFailed())
            fault(); // the client would wait for ever
        return;
    }
    if (noFields())
        return done();
    // The flag is cleared before beginGrab, so that the analysis of the combined grabs takes the
    // other branch and is compared with the nominals just built.
    if (referencePending) {
        buildNominals();
        referencePending = false;
        return beginGrab();
    }
    evaluateMeasurement();
}

// Creates one results row per analysed field. The measured reference colour is kept unchanged in
// the Nom_*_org columns, since evaluateMeasurement needs it for the offset correction, while
// Nom_L, Nom_a and Nom_b hold the values that ΔE is computed against.
void cmmeasure::buildNominals() {
    namespace C = tables::ColEConstDef;
    const Mrcrd& constants = *ColEConstCfg;
    method = constants.empty() ? Str{} : constants.get(0, C::Method);
    defaultTolerance = constants.empty() ? 1.0 : constants.get(0, C::Tolerance);
    diagn(".cmmeasure_action_anarefdata() DeltaEType:%s Tolerance:%f \n", method, defaultTolerance);
    results = Mrcrd(tables::rdfResultsAnaDef(), analysed.size());
    for (size_t row = 0; row < analysed.size(); ++row) {
        const Str fieldId = analysed.get(row, R::FieldId);
        const Lab reference = measured(analysed, row);
        const auto stored = storedNominal(areaRows, fieldId);
        double tolerance = defaultTolerance;
        if (!stored) {
            diagn(".cmmeasure_action_anarefdata(): Tolerance not found!\n");
        } else {
            // A stored nominal exists only if the field has an area row, so this second search is
            // sure to find one.
            tolerance = areaRows.get(areaRows.find(A::FieldId, fieldId), A::Tolerance);
            diagn(".cmmeasure_action_anarefdata() Tolerance:%f \n", tolerance);
        }
        const StoredNominal s = stored.value_or(StoredNominal{});
        // Each component falls back on its own: with only L stored as 50 and a measured reference
        // of (52, 3, -4), the nominal becomes (50, 3, -4).
        const Lab nominal{s.L.value_or(reference.L), s.a.value_or(reference.a), s.b.value_or(reference.b)};
        const vorn::rgb24 rgb = convert_LAB_to_RGB(nominal);
        results[row]
            .set(Res::RefId, refId + "_" + posId)
            .set(Res::PosId, posId)
            .set(Res::FieldId, refId + "_" + posId + "_" + fieldId)
            .set(Res::Method, method)
            .set(Res::Nom_L_org, reference.L)
            .set(Res::Nom_a_org, reference.a)
            .set(Res::Nom_b_org, reference.b)
            .set(Res::Nom_L, nominal.L)
            .set(Res::Nom_a, nominal.a)
            .set(Res::Nom_b, nominal.b)
            .set(Res::Nom_RGB, rgb)
            .set(Res::Tolerance, tolerance)
            .set(Res::RefState, refState);
        diagn(".cmmeasure_action_anarefdata() FieldId:%s \n", fieldId);
        diagn(".cmmeasure_action_anarefdata() R:%i G:%i B:%i \n", rgb.red, rgb.green, rgb.blue);
        diagn(".cmmeasure_action_anarefdata() L:%f a:%f b:%f \n", nominal.L, nominal.a, nominal.b);
    }
}

void cmmeasure::evaluateMeasurement() {
    // Integer division sets the limit of tolerated bad grabs: with MaxRefImg 5 it is 2, so two bad
    // grabs still pass and a third fails the measurement.
    const int16_t half = int16_t(*MaxRefImg / 2);
    bool ok = true;
    sendLogData();
    for (size_t row = 0; row < analysed.size(); ++row) {
        const Str fieldId = analysed.get(row, R::FieldId);
        diagn(".cmmeasure_action_anarealdata() FieldID:%s\n", fieldId);
        const StoredNominal stored = storedNominal(areaRows, fieldId).value_or(StoredNominal{});
        const Str key = refId + "_" + posId + "_" + fieldId;
        // Only fields that had a row when the nominals were built can be evaluated; for others
        // there is nothing to compare with, so they are skipped and the result is marked not ok.
        const size_t at = results.find(Res::FieldId, key);
        if (at >= results.size()) {
            diagn(".cmmeasure_action_anarealdata(): FieldId:%s  not found! -1\n", key);
            ok = false;
            continue;
        }
        const Lab reference{results.get(at, Res::Nom_L_org), results.get(at, Res::Nom_a_org),
                            results.get(at, Res::Nom_b_org)};
        const Lab corrected = offsetCorrected(measured(analysed, row), stored, reference);
        // The display colour comes from the corrected value, before dead band and filter, so
        // neither of them changes it.
        results.set(at, Res::Act_RGB, convert_LAB_to_RGB(corrected));
        const Lab nominal{results.get(at, Res::Nom_L), results.get(at, Res::Nom_a), results.get(at, Res::Nom_b)};
        Lab actual = corrected;
        if (*DisableFilt) {
            diagn(".cmmeasure_calculate_disabledata() ldiff:%f adiff:%f bdiff:%f disableval:%f\n",
                  std::abs(corrected.L - nominal.L), std::abs(corrected.a - nominal.a),
                  std::abs(corrected.b - nominal.b), *DisableVal);
            diagn(".cmmeasure_calculate_disabledata() nom_l:%f nom_a:%f nom_b:%f \n", nominal.L, nominal.a, nominal.b);
            diagn(".cmmeasure_calculate_disabledata() act_l:%f act_a:%f act_b:%f \n", corrected.L, corrected.a,
                  corrected.b);
            actual = deadBand(corrected, nominal, *DisableVal);
            diagn(".cmmeasure_calculate_disabledata() New: act_l:%f act_a:%f act_b:%f \n", actual.L, actual.a,
                  actual.b);
        }
        if (filterSwitch) {
            const FilterSettings settings = filterSettings();
            diagn(".cmmeasure_calculate_filterdata() Typ:%s K1:%f K2:%f K3:%f Ord:%i\n", settings.type, settings.K1,
                  settings.K2, settings.K3, int(settings.order));
            // Searched with find rather than operator[], so an unknown field does not gain a
            // history and keeps its unfiltered value.
            if (auto history = histories.find(fieldId); history != histories.end()) {
                if (const char* trace = filterTrace(settings))
                    diagn(trace);
                diagn(".cmmeasure_calculate_filterdata() Orginal: act_l:%f act_a:%f act_b:%f \n", corrected.L,
                      corrected.a, corrected.b);
                actual = history->second.filter(corrected, settings); // smooths the corrected, not the banded value
                diagn(".cmmeasure_calculate_filterdata() New: act_l:%f act_a:%f act_b:%f \n", actual.L, actual.a,
                      actual.b);
            }
        }
        results[at].set(Res::Act_L, actual.L).set(Res::Act_a, actual.a).set(Res::Act_b, actual.b);
        const double dE = colourDifference(actual, nominal);
        results.set(at, Res::dE, dE);
        if (badGrabs > half)
            ok = false;
        results.set(at, Res::MeasState, ok);
        diagn(".cmmeasure_action_anarealdata(): DELTA_E:%f QualBad:%i QualFailMax:%i Qual:%i\n", dE, int(badGrabs),
              int(half), int(ok));
    }
    // The rows go out before the closing fault or done message, so listeners get the measured
    // values even when too many grabs were bad.
    sendResults(ok);
    if (badGrabs > half) {
        diagn(".cmmeasure_action_anarealdata(): icmmeasure_cbFault\n");
        fault();
    } else {
        diagn(".cmmeasure_action_anarealdata(): icmmeasure_cbDone\n");
        done();
    }
    images.resize(0);
}

// Compares the method name taken over by buildNominals with the three configurable names; the
// first match wins, and a name that fits none selects no formula.
DeltaEMethod cmmeasure::deltaEMethod() const {
    if (method == *TypAB)
        return DeltaEMethod::Cie1976;
    if (method == *TypCMC)
        return DeltaEMethod::Cmc;
    if (method == *Typ2000)
        return DeltaEMethod::Ciede2000;
    return DeltaEMethod::None;
}

double cmmeasure::colourDifference(const Lab& actual, const Lab& nominal) const {
    const DeltaEFactors factors = deltaEFactors();
    diagn(".cmmeasure_calculate_deltae() ksl:%f ksc:%f ksh:%f \n", factors.KL, factors.KC, factors.KH);
    switch (deltaEMethod()) {
    case DeltaEMethod::Cie1976:
        diagn(".cmmeasure_calculate_deltae() Method: AB \n");
        return deltaE1976(actual, nominal);
    case DeltaEMethod::Cmc: {
        diagn(".cmmeasure_calculate_deltae() Method: CMC \n");
        CmcTerms t;
        const double dE = deltaECmc(actual, nominal, factors, &t);
        diagn(".cmmeasure_calculate_deltae() cab:%f dcab:%f dhab:%f \n", t.nominalC, t.dC, t.dH);
        diagn(".cmmeasure_calculate_deltae() sh:%f sc:%f sl:%f \n", t.SH, t.SC, t.SL);
        return dE;
    }
    case DeltaEMethod::Ciede2000:
        diagn(".cmmeasure_calculate_deltae() Method: 2000 \n");
        return deltaE2000(actual, nominal, factors);
    case DeltaEMethod::None: break;
    }
    // Reached when no formula is selected; a ΔE of 0 then means not computed, not a perfect match.
    return 0.0;
}

// Read from the configuration at each call, whereas the method name and default tolerance are
// taken once in buildNominals and stay until nominals are built again.
DeltaEFactors cmmeasure::deltaEFactors() const {
    namespace C = tables::ColEConstDef;
    const Mrcrd& constants = *ColEConstCfg;
    if (constants.empty())
        return {};
    return {constants.get(0, C::KL), constants.get(0, C::KC), constants.get(0, C::KH)};
}

// An empty option table yields default-constructed settings. The values are fetched anew for every
// field, but the histories they act on last until the next reference load.
FilterSettings cmmeasure::filterSettings() const {
    namespace F = tables::FilterOptDef;
    const Mrcrd& options = *FilterOptCfg;
    if (options.empty())
        return {};
    return {options.get(0, F::FiltTyp), options.get(0, F::Ord), options.get(0, F::K1), options.get(0, F::K2),
            options.get(0, F::K3)};
}

vorn::rgb24 cmmeasure::convert_LAB_to_RGB(const Lab& lab) const {
    diagn(".cmmeasure_convert_LAB_to_RGB() L:%f a:%f b:%f \n", lab.L, lab.a, lab.b);
    const Xyz xyz = labToXyz(lab);
    diagn(".cmmeasure_convert_LAB_to_RGB() X:%f Y:%f Z:%f \n", xyz.X, xyz.Y, xyz.Z);
    const vorn::rgb24 rgb = xyzToRgb(xyz);
    diagn(".cmmeasure_convert_LAB_to_RGB() R:%i G:%i B:%i \n", rgb.red, rgb.green, rgb.blue);
    return rgb;
}

void cmmeasure::sendLogData() {
    if (!logClient || !logBuffer)
        return;
    diagn(".cmmeasure_action_anarealdata() self->m_logctxt != NULL && self->m_logBuf != NULL\n");
    diagn(".cmmeasure_setLogData() \n");
    diagn(".cmmeasure_setLogData() QualityCnt: %i RefId: %s\n", int(logBadGrabs), refId);
    namespace L = tables::LogData;
    Mrcrd log(tables::rdfLogData(), 1);
    log[0]
        .set(L::RefId, refId)
        .set(L::QualityCnt, logBadGrabs)
        .set(L::Quality, lowestQuality)
        .set(L::CorRange, largestOffset);
    // Reset only after the row has taken the values. The quality restarts at 1.0 because
    // evaluateGrab replaces it only by something lower; starting from 0 would hide every later
    // grab.
    lowestQuality = 1.0;
    largestOffset = {};
    if (icmresult::Result* r = logBuffer.get())
        *r = {log, icmresult::Kind::Measured, inspect};
    spLog.cbResult(*logClient);
}

} // namespace colmeas
