// The selected defect image and the learned reference of the same section take turns on the display.
#include "plugins/zel_plugin/browsers/zeldefectbrws.hpp"

vorn::image zeldefectbrws::ImgDspIf_onGetValue() const {
    if (dspImage.empty())
        diagn(".ImgDspIf_onGetValue() leeres Image\n");
    return dspImage;
}

void zeldefectbrws::ShowRefActIf_onActivate() {
    toggleTimer.disarm();
    switchImage();
}

void zeldefectbrws::toggle() {
    if (switchImage())
        toggleTimer.arm(showRef ? *RefShowTime : *DefShowTime);
}

/// False if the reference has to be asked for first; its answer starts the timer.
bool zeldefectbrws::switchImage() {
    showRef = !showRef;
    const bool atHand = !showRef || !refImage.empty();
    if (atHand)
        dspImage = showRef ? refImage : selImage;
    else
        fsm_event(evShowRef);
    ImgDspIf.update();
    ShowRefDspIf.update();
    return atHand;
}

vorn::Drect zeldefectbrws::selectedSection() const {
    const Sighting* cell = defects.cell(selection.m_selitem);
    return cell ? cell->imgRect : vorn::Drect{};
}

void zeldefectbrws::enter_stQueryRef() {
    const Mrcrd refInfo = scpInspect.getReferenceInfo().value_or(Mrcrd{});
    scpInspect.refimage_query(refInfo.column(izelinspect::ReferenceInfo::Strategy), selectedSection(), dspImage.size());
}

void zeldefectbrws::showref() {
    // The panel may have gone meanwhile, and the selection with it.
    if (!showRef)
        return;
    const Mrcrd refResult = scpInspect.refimage_query_readres();
    refImage = refResult.get(0, izelinspect::RefimageRes::Image);
    if (!refResult.empty())
        dspImage = refImage;
    ImgDspIf.update();
    ShowRefDspIf.update();
    toggleTimer.arm(*RefShowTime);
}
