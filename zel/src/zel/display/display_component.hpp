// Shows one view of an image-view server in a window. It enables the view once the server lists it; defining the
// view is another client's matter.
#pragma once

#include "ifaces/vistral_ifc/iimgview.hpp"
#include "platform/pixkit/text/font.hpp"
#include "zel/src/frmw/ports.hpp"
#include "zel/src/zel/display/display_sdl.hpp"

namespace zel::display {

class DisplayComponent : public frmw::ZelComp {
public:
    explicit DisplayComponent(const std::string& name);
    ~DisplayComponent() override;

private:
    struct stRscReady;
    struct stCheck;
    struct stWaitEnable;
    struct stEnable;
    struct stIdle;

    bool checkAttributesWorkable(const frmw::ZelAttributes& attributes) const;
    void cbAttributes(const frmw::ZelAttributes& previous) override;

    iimgview::Client::Handlers makeHandlers();
    void init();
    vorn::Mstr viewlist() const { return scpImgview.getViewlist().value_or(vorn::Mstr{}); }
    bool isViewAvailable() const;
    void enableView();
    void cbRefresh(const iimgview::Refresh& refresh);
    void show(const vorn::image& image, int32_t format);

    // A change of these sets the window up again.
    frmw::Attr<int16_t> mPosX{this, "PosX", 0};
    frmw::Attr<int16_t> mPosY{this, "PosY", 0};
    frmw::Attr<int16_t> mWidth{this, "Width", 0};
    frmw::Attr<int16_t> mHeight{this, "Height", 0};
    frmw::Attr<bool> mNoFrame{this, "NoFrame", false};
    frmw::Attr<double> mGamma{this, "Gamma", 1.0};
    frmw::Attr<vorn::Str> mTitle{this, "Title"};
    frmw::Attr<vorn::Str> mIcon{this, "Icon"};
    // These are read for every picture.
    frmw::Attr<bool> mFlipH{this, "FlipH", false};
    frmw::Attr<bool> mFlipV{this, "FlipV", false};
    frmw::Attr<int16_t> mDsplDir{this, "DsplDir", 1};
    frmw::Attr<vorn::Str> mViewId{this, "ViewId"};
    frmw::Attr<bool> mOverlay{this, "Overlay", true};

    frmw::ClientPort<iimgview::Client> scpImgview{this, "scpImgview", frmw::required, makeHandlers()};
    DisplaySDL mScreen;
    boost::gil::bgr8_image_t mImage; ///< of the window's size; the picture gets its text here
    ::pixkit::Font mFont{"c:/windows/fonts/arial.ttf", ::pixkit::officeSansFontFile};
};

} // namespace zel::display
