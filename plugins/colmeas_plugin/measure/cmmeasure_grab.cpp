/*
 * Takes the pictures of a measurement one after another, checks each against the loaded
 * reference's pattern and merges the good ones into one picture for the analysis. beginGrab resets
 * the counts and requests the first grab; nextGrab evaluates the picture in currentGrab and
 * requests another; finalGrab evaluates the last one, combines and raises evCombined. Both rely on
 * evaluateGrab, which collects good pictures in goodGrabs, counts the others in badGrabs and
 * updates the log figures.
 */
#include "platform/vorn/images/drawing.hpp"
#include "plugins/colmeas_plugin/measure/cmmeasure.hpp"
#include "plugins/colmeas_plugin/tables.hpp"

#include <cmath>

namespace colmeas {

using vorn::Mrcrd;
using vorn::Str;

void cmmeasure::beginGrab() {
    // Numbers the grab being requested, not those finished, so evaluateGrab sees 1 for the first
    // picture.
    grabCounter = 1;
    badGrabs = 0;
    goodGrabs.clear();
    images.resize(1);
    fields.resize(size_t(fieldCount));
    if (!sendGrab())
        faultMeasurement();
}

// Sends the grab on the channel of the source key; false when there is none or it refuses at once.
bool cmmeasure::sendGrab() {
    grabCh = mcpCMGrab.find(sourceKey);
    if (!grabCh) {
        diagn(".->channel not found!\n");
        return false;
    }
    // Cleared before the request, so that the failure status of an earlier grab is not taken for
    // this one's.
    grabStatus = 0;
    return grabCh->grab() >= 0;
}

void cmmeasure::evaluateGrab() {
    diagn(".cmmeasure_action_grab() \n");
    vorn::Correlation correlation(correlationParameters);
    vorn::Dpnt offset{};
    double quality = 0;
    bool good = true;
    // Without a pattern the grab counts as good with a zero offset, so it is combined unshifted
    // and enters the log with quality 0.
    if (!model.defined()) {
        diagn(".cmmeasure_action_grab() No Correlation-Modul found\n");
    } else if (correlation.setModel(model) < 0) {
        diagn(".cmmeasure_action_grab() Model failed\n");
        good = false;
    } else if (const auto found = correlation.correlate(currentGrab); !found) {
        diagn(".cmmeasure_action_grab() Correlation failed\n");
        good = false;
    } else if (found->quality < *MinCorr) {
        diagn(".cmmeasure_action_grab() Correlation Bad:%i Quality:%f \n", badGrabs + 1, found->quality);
        quality = found->quality;
        offset = found->offset;
        good = false;
    } else {
        quality = found->quality;
        offset = found->offset;
        diagn(".cmmeasure_action_grab() Offset:%f:%f Quality:%f \n", offset.x, offset.y, quality);
    }

    if (!good) {
        ++badGrabs;
        images.resize(1);
        fields.resize(size_t(fieldCount));
        overlayShift = {};
    } else {
        // The first good grab fixes the window for the whole measurement; every good grab is
        // stored with that window moved by its own offset, which lines the pictures up when they
        // are combined.
        if (goodGrabs.empty()) {
            firstGrab = currentGrab;
            window = evaluationWindow(*PictDim, *BmpViewDim, currentGrab.size());
        }
        goodGrabs.push_back({currentGrab, shiftedWindow(window, offset)});
        diagn(".cmmeasure_action_grab ImgWith = %i ImgHeight = %i\n", currentGrab.width(), currentGrab.height());
        // Half the size difference to the reference, rounded down: widths 640 and 600 give 20, 599
        // and 600 give -1.
        overlayShift = {int32_t(std::floor((currentGrab.width() - refPicture.width()) / 2.0)),
                        int32_t(std::floor((currentGrab.height() - refPicture.height()) / 2.0))};
    }
    lastOffset = good ? offset : vorn::Dpnt{};

    if (quality < lowestQuality)
        lowestQuality = quality;
    if (offset.x > largestOffset.x || offset.y > largestOffset.y)
        largestOffset = offset;
    logBadGrabs = badGrabs;

    diagn(".cmmeasure_check_moreGrab() grab:%i maxgrab:%i\n", grabCounter, grabsPerMeasurement);
    if (grabCounter < grabsPerMeasurement)
        return;
    if (*OverlayMode && badGrabs <= *MaxRefImg) {
        drawOverlay();
        spCmOverlay.cbImage();
    }
}

void cmmeasure::nextGrab() {
    // Must run before the increment, because evaluateGrab compares grabCounter with the total to
    // tell whether its picture is the last.
    evaluateGrab();
    ++grabCounter;
    if (!sendGrab())
        faultMeasurement();
}

void cmmeasure::finalGrab() {
    evaluateGrab();
    grabCh = nullptr;
    diagn(".cmmeasure_action_finalgrab() \n");
    if (goodGrabs.empty()) {
        // Not one grab found the pattern: nothing to measure.
        sendResults(false);
        fault();
        return;
    }
    diagn(".cmmeasure_buildResultPict start\n");
    diagn(".BufSize = %d \n", int(goodGrabs.size()));
    combineAligned(goodGrabs, firstGrab, window, resultPicture);
    goodGrabs.clear();

    namespace A = tables::DataAreaDef;
    images.resize(1);
    images.set(0, tables::ImagesDef::PictId, "pic_1");
    images.set(0, tables::ImagesDef::Picture, resultPicture);
    fields = Mrcrd(tables::rdfFieldsDef());
    for (size_t row = 0; row < areaRows.size(); ++row)
        if (areaRows.get(row, A::RefId) == refId)
            fields.append()
                .set(tables::FieldsDef::FieldId, areaRows.get(row, A::FieldId))
                .set(tables::FieldsDef::Area, areaRows.get(row, A::Area))
                .set(tables::FieldsDef::PictId, "pic_1");
    fsm_event(evCombined);
}

void cmmeasure::drawOverlay() {
    diagn(".cmmeasure_draw_overlay_pic() \n");
    vorn::image drawn = currentGrab;
    if (markPos.x < 1 && markPos.y < 1) {
        diagn(".cmmeasure_draw_overlay_pic() no correlation mark\n");
        overlay = drawn;
        return;
    }
    // With the mark at (100, 80), an offset of (2.9, -1.2) and CorrSize 10, the shift is (2, -1)
    // and the red square runs from (92, 69) to (112, 89).
    const auto tx = int32_t(lastOffset.x), ty = int32_t(lastOffset.y); // truncated toward zero
    const int32_t s = CorrSize;
    vorn::rgbrectop rect;
    rect.config({markPos.x + tx - s, markPos.y + ty - s, markPos.x + tx + s, markPos.y + ty + s}, vorn::rgb(255, 0, 0));
    int32_t status = vorn::image_filter(rect, drawn, {}, drawn);
    namespace A = tables::DataAreaDef;
    for (size_t row = 0; row < areaRows.size() && status >= 0; ++row) {
        if (areaRows.get(row, A::RefId) != refId)
            continue;
        const vorn::Lrect a = areaRows.get(row, A::Area);
        const int32_t dx = tx + overlayShift.x, dy = ty + overlayShift.y;
        rect.config({a.x0 + dx, a.y0 + dy, a.x1 + dx, a.y1 + dy}, vorn::rgb(0, 255, 0));
        status = vorn::image_filter(rect, drawn, {}, drawn);
    }
    if (status < 0) {
        diagn(".cmmeasure_draw_overlay_pic() err\n");
        return;
    }
    overlay = drawn;
}

} // namespace colmeas
