/*
 * Feeds the defects of each result to a StrongestDefect, from which two panel displays read when
 * asked. The start-up query supplies the first pick; a later result may replace it, and one
 * without defects leaves it standing. Stopping clears the pick before the displays are updated.
 */
#include "platform/vorn/panel/elements.hpp"
#include "plugins/zel_plugin/classes.hpp"
#include "plugins/zel_plugin/results/result_consumer.hpp"
#include "plugins/zel_plugin/results/strongest_defect.hpp"

namespace {

/// Shows the most recent significant defect: its image, and when and where it was seen.
class zeldefectview : public ResultConsumer {
    Attr<vorn::Lpnt> ImageSize{this, "ImageSize", {.init = {0, 99999}}, restarts};
    vorn::Display DefectimgDspIf{this, "DefectimgDspIf", {.onGetValue = [this] { return shown.pictured().image; }}};
    // The text describes the latest pick even if that had no image, so it can belong to a newer
    // defect than the picture does.
    vorn::StrDisplay DefectinfoDspIf{
        this, "DefectinfoDspIf", {.onGetValue = [this] { return shown.info(shown.pickedClass()); }}};

    StrongestDefect shown{this};

    vorn::Lpnt imageSize() const override { return *ImageSize; }

    void querydefect(const vorn::Mrcrd& open) override {
        if (open.empty())
            return;
        // Only the last row counts, even if it holds weaker defects than the earlier ones.
        const auto latest = open[open.size() - 1];
        shown.findimage(latest[izelresult::QueryRes::Defect], latest[izelresult::QueryRes::Format], formatSize().y);
    }

    void scpResult_cbResult(const izelresult::Result& result) override {
        diagn(".zeldefectview_getimage m_format: %d\n", result.Format);
        shown.findimage(result, formatSize().y);
        updateDisplays();
    }

    void startShowing() override { DefectinfoDspIf.enable(true); }

    void stopShowing() override {
        shown.clear();
        DefectinfoDspIf.enable(false);
        updateDisplays();
    }

    void updateDisplays() {
        DefectimgDspIf.update();
        DefectinfoDspIf.update();
    }
};

} // namespace

const vorn::ApplClass class_zeldefectview = vorn::applclass<zeldefectview>("zeldefectview");
