/*
 * Takes the selected position through one verification run: read its data, start the process, move
 * the camera, fetch the former result, analyse, store. An entry function that needs another
 * component sends its request and returns, and a request refused at once becomes evFlt. camData,
 * prstChn and verifyData carry the run from step to step, so runGuard has to choose the preset
 * channel before enter_stConv uses it.
 */
#include "plugins/barcode_plugin/positions/bcsheet.hpp"

#include <algorithm>

namespace sheet {

namespace {

namespace Camera = iposdata::VlCamera;

// Gives -1 for a name that holds no position number.
int32_t numberOf(const Str& name) {
    return int32_t(automatic::positionNumber(name).value_or(-1));
}

} // namespace

void bcsheet::setStep(Step now) {
    step = now;
    BCPosStrIf.update();
}

/// A request that the port refuses at once is a negative answer.
void bcsheet::refused(int sent) {
    // No answer follows a refused request, so without this event the state machine would go on
    // waiting for one.
    if (sent < 0)
        fsm_event(evFlt);
}

void bcsheet::CopStop() {
    diagn(".bcsheet_CopStop\n");
    refused(scpCopCtrl.halt(process)); // else the halt's answer would be awaited in vain
}

void bcsheet::enter_stActivated() {
    posId = numberOf(selPos);
    diagn(".bcsheet_enter_stActivated posid: %i\n", posId);
    if (step != Activated)
        setStep(Activated);
    diagn(".bcsheet_enter_stActivated iposdata_query_data\n");
    // The empty check comes first, so without a selection no query is sent and the run ends in
    // evFlt.
    if (selPos.empty() || !query_data(posId))
        fsm_event(evFlt);
}

/// The first camera of the position that has a preset channel, and the process may run.
bool bcsheet::runGuard() {
    // This guard has a side effect: the channel it finds stays in prstChn for enter_stConv and
    // enter_stCancelPrst. Clearing it first keeps an earlier run's channel from being used when no
    // camera matches.
    prstChn = nullptr;
    for (const auto row : camData) {
        const Str key = row[Camera::SrcKey];
        const auto pair = std::ranges::find(*CamPrstAss, key, &vorn::Strpair::first);
        if (pair != CamPrstAss->end() && (prstChn = mcpPosPrst.find(pair->second)))
            break;
    }
    return prstChn && process.mayRun();
}

void bcsheet::enter_stCopRun() {
    diagn(".bcsheet_enter_stCopRun\n");
    // Set before the request, so checkStCopRun already holds when the answer or the refusal is
    // handled.
    step = CopRun;
    refused(scpCopCtrl.run(process, false));
}

// The camera goes to the stored position with the barcode iris; the analysis gets the position's rectangle.
void bcsheet::enter_stConv() {
    if (!camData.empty()) {
        iris = camData.get(0, Camera::SrcKey) == "camTop" ? *BCIrisTop : *BCIrisBot;
        // A negative setting keeps the iris stored with the position; with 405, row 0 of camData
        // gets 405 before it goes to the preset channel.
        if (iris < 0) {
            diagn(".bcsheet_enter_stConv Iris fuer Barcodeinspection vom Video uebernommen Iris: %le\n", iris);
        } else {
            camData.set(0, Camera::Iris, iris);
            diagn(".bcsheet_enter_stConv Iris fuer Barcodeinspection eingestellt Iris: %le\n", iris);
        }
        // Copied before toMachine is given camData to convert, so the analysis gets the rectangle
        // as it was stored.
        const vorn::Drect area = camData.get(0, Camera::CamRect);
        verifyData.Rect = area;
        diagn(".bcsheet_enter_stConv Area rect: l: %f t: %f r: %f b: %f\n", area.x0, area.y0, area.x1, area.y1);
    } else {
        diagn(".bcsheet_enter_stConv Iris fuer Barcodeinspection nicht eingestellt Iris: %le\n", iris);
        diagn(".bcsheet_enter_stConv clearing m_rect\n");
        verifyData.Rect = vorn::Drect{};
    }
    toMachine(camData);
    if (!prstChn || prstChn->set(camData, flashData, viewData, pictureData) < 0) {
        diagn(".bcsheet_enter_stConv iposprst_SetPos false\n");
        return fsm_event(evFlt);
    }
    diagn(".bcsheet_enter_stConv iposprst_SetPos ok\n");
}

void bcsheet::enter_stGetOrientation() {
    step = Orientation;
    diagn(".bcsheet_enter_stGetOrientation()\n");
    // A row left from an earlier run would pass for this position's former result;
    // enter_stStartAna takes an empty table to mean there is none.
    orientation.clear();
    refused(scpBCDataman.queryTrend(&orientation, numberOf(selPos), 1));
}

// Where the symbol was found last time is where the analysis looks first.
void bcsheet::enter_stStartAna() {
    step = StartAna;
    diagn(".bcsheet_enter_stStartAna()\n");
    diagn(".bcsheet_setCamPosToSelPos: %s\n", selPos);
    camPos = selPos;
    verifyData.PosId = numberOf(selPos);
    if (!orientation.empty()) {
        verifyData.Orientation = orientation.get(0, tables::BcTest::Orientation);
        verifyData.BcRect = orientation.get(0, tables::BcTest::BcRect);
    } else {
        // Keeps the symbol rectangle of the previous run from being used for a position without a
        // former result.
        verifyData.BcRect = vorn::Drect{};
    }
    diagn(".bcsheet_enter_stStartAna() Position: %i Orientation: %i\n", verifyData.PosId, verifyData.Orientation);
    // The analysis gets the address of the member, which outlives this call; enter_stAnalysed
    // hands the same record to the data manager.
    refused(scpAnalyse.verify(camData.empty() ? Str{} : camData.get(0, Camera::SrcKey), &verifyData));
}

void bcsheet::enter_stStartAnaWait() {
    step = Analysing;
    diagn(".bcsheet_enter_stStartAnaWait()\n");
}

void bcsheet::enter_stAnalysed() {
    verifyData.PosId = numberOf(selPos);
    diagn(".bcsheet_enter_stAnalysed posnbr: %ld\n", verifyData.PosId);
    if (scpBCDataman.writeResult(&verifyData) < 0) {
        diagn(".bcsheet_enter_stAnalysed ibcdataman_writeResult Aufruf fault\n");
        fsm_event(evFlt);
    }
}

void bcsheet::enter_stCancelAnaStandstill() {
    diagn(".bcsheet_enter_stCancelAnaStandstill ianalyse_cancel thrown\n");
    refused(scpAnalyse.cancel());
}

void bcsheet::enter_stCancelAna() {
    diagn(".bcsheet_enter_stCancelAna ianalyse_cancel thrown\n");
    refused(scpAnalyse.cancel());
}

void bcsheet::enter_stCancelPrst() {
    diagn(".bcsheet_enter_stCancelPrst iposprst_cancel thrown\n");
    // Without a channel there is nothing to cancel, and the -1 turns that into evFlt as a refusal
    // would.
    refused(prstChn ? prstChn->cancel() : -1);
}

void bcsheet::enter_stStandstill() {
    diagn(".bcsheet_enter_stStandstill\n");
    standstill = true;
    BCPosStrIf.update();
}

void bcsheet::leave_stStandstill() {
    standstill = false;
}

void bcsheet::enter_stCopHalt() {
    diagn(".bcsheet_enter_stCopHalt icopctrl_proc_halt thrown\n");
    refused(scpCopCtrl.halt(process));
}

} // namespace sheet
