/*
 * Shows the images of one chosen view in a window, driven by a state machine. Entering stRscReady
 * opens the window through init(); stCheck then looks for mViewId in the view list and goes to
 * stEnable, or to stWaitEnable if it is absent. stEnable requests the view and moves to stIdle on
 * the response; from stWaitEnable and stIdle a new view list leads back to stCheck. Images take a
 * path of their own: cbRefresh() picks the row, and show() converts it into mImage, adds the
 * overlay and hands it to mScreen.
 */
#include "zel/src/zel/display/display_component.hpp"

#include "platform/vorn/loop/loop.hpp"
#include "zel/src/frmw/fsm.hpp"
#include "zel/src/pixkit/img_convert.hpp"

namespace zel::display {

using namespace frmw::fsm;

namespace {

struct evViewlist : sc::event<evViewlist> {};
struct evRespond : sc::event<evRespond> {};

/// In blue near the top-left corner, if it fits.
void drawOverlay(::pixkit::Font& font, const std::string& text, const boost::gil::bgr8_view_t& target) {
    constexpr int fontHeight = 20;
    constexpr int margin = 10;
    const std::vector<::pixkit::Glyph> glyphs = font.render(text, fontHeight);

    int width = 0, height = 0;
    for (const ::pixkit::Glyph& glyph : glyphs) {
        // Each glyph but the last counts with its step to the next one, the last with its own
        // width. Steps of 12 and 12 and a width of 10 give 34, so the target must be at least 45
        // wide.
        width += &glyph == &glyphs.back() ? glyph.width : glyph.kerning + glyph.advance;
        height = std::max(height, glyph.height);
    }
    if (target.width() <= width + margin || target.height() <= height + margin)
        return;

    int pen = margin;
    for (const ::pixkit::Glyph& glyph : glyphs) {
        pen += glyph.kerning;
        // Sets the glyphs on one baseline: at a height of 15, a top of 15 starts at row 10 and a
        // top of 11 at row 14. The colour is in BGR order.
        draw_glyph(glyph, target, pen, margin + height - glyph.top, {255, 0, 0});
        pen += glyph.advance;
    }
}

} // namespace

struct DisplayComponent::stRscReady : State<stRscReady, DisplayComponent, stCheck> {
    using reactions = ReadyReactions<stRscReady>;

    explicit stRscReady(my_context c) : State(c) {
        try {
            comp().init();
        } catch (...) {
            // A display without a window is of no use. The port would only log this; from the loop it ends the program.
            vorn::loop().post([error = std::current_exception()] { std::rethrow_exception(error); });
            throw;
        }
    }
    ~stRscReady() override { comp().scpImgview.abort(); }
};

struct DisplayComponent::stCheck : choice_point<stCheck, stRscReady> {
    using choice_point::choice_point;
    // Defined further down, because transit needs stEnable and stWaitEnable as complete types.
    sc::result react(const evMakeChoice&);
};

struct DisplayComponent::stWaitEnable : State<stWaitEnable, stRscReady> {
    using reactions = sc::transition<evViewlist, stCheck>;
    using State::State;
};

struct DisplayComponent::stEnable : State<stEnable, stRscReady> {
    using reactions = sc::transition<evRespond, stIdle>;
    explicit stEnable(my_context c) : State(c) { comp().enableView(); }
};

struct DisplayComponent::stIdle : State<stIdle, stRscReady> {
    using reactions = sc::transition<evViewlist, stCheck>;
    using State::State;
};

sc::result DisplayComponent::stCheck::react(const evMakeChoice&) {
    return comp().isViewAvailable() ? transit<stEnable>() : transit<stWaitEnable>();
}

DisplayComponent::DisplayComponent(const std::string& name) : ZelComp(name) {
    if (!mFont.isOpen())
        ZEL_LOG(WARNING) << name << " cannot open " << ::pixkit::officeSansFontFile << " and will show no overlay";
    initiate<stRscReady>();
}

DisplayComponent::~DisplayComponent() {
    // Must happen while the members still exist: leaving stRscReady calls scpImgview.abort().
    terminate();
    ZEL_LOG(INFO) << name() << ".destructor";
}

bool DisplayComponent::checkAttributesWorkable(const frmw::ZelAttributes& attributes) const {
    // in() reads from the given set, so that cbAttributes() can judge old and new values alike.
    const bool workable = mWidth.in(attributes) > 0 && mHeight.in(attributes) > 0 && !mTitle.in(attributes).empty() &&
                          !mIcon.in(attributes).empty();
    ZEL_LOG(DEBUG) << name() << ".checkAttributesWorkable() " << attributes << " returns " << std::boolalpha
                   << workable;
    return workable;
}

void DisplayComponent::cbAttributes(const frmw::ZelAttributes& previous) {
    const bool wasReady = isRscOk();
    const bool wasWorkable = checkAttributesWorkable(previous);
    const bool workable = checkAttributesWorkable(attributes());
    // These are the attributes that init() uses. mOverlay, mFlipH, mFlipV and mDsplDir are read
    // afresh for each image, so a change of them needs no init().
    const bool changed = anyChanged(previous, mPosX, mPosY, mWidth, mHeight, mNoFrame, mGamma, mTitle, mIcon);
    ZEL_LOG(DEBUG) << name() << ".cbAttributes()" << std::boolalpha << " old_state=" << wasReady
                   << " old_attr=" << wasWorkable << " new_attr=" << workable << " attr_chg=" << changed;

    if (workable) {
        acceptAttributes(changed, "no change");
        return;
    }
    ZEL_LOG(DEBUG1) << name() << (wasReady ? ".cbAttributes() fault" : ".cbAttributes() no change");
    faultAttributes();
}

// Only cbRespond and cbViewlist feed the state machine; cbRefresh passes images on without it.
iimgview::Client::Handlers DisplayComponent::makeHandlers() {
    return {.cbOpen = [this] { ZEL_LOG(DEBUG) << name() << ".cbOpen()"; },
            .cbClose = [this] { ZEL_LOG(DEBUG) << name() << ".cbClose()"; },
            .cbRespond =
                [this] {
                    ZEL_LOG(DEBUG) << name() << ".cbRespond()";
                    process_event(evRespond());
                },
            .cbViewlist =
                [this] {
                    ZEL_LOG(DEBUG) << name() << ".cbViewlist()";
                    process_event(evViewlist());
                },
            .cbUpdate = [this] { ZEL_LOG(DEBUG) << name() << ".cbUpdate()"; },
            .cbRefresh = vorn::method(this, &DisplayComponent::cbRefresh)};
}

void DisplayComponent::init() {
    ZEL_LOG(DEBUG) << name() << ".init()";
    // Also sets the largest image that cbRefresh() accepts.
    mImage.recreate(*mWidth, *mHeight);
    mScreen.initScreen({*mPosX, *mPosY, *mWidth, *mHeight, *mNoFrame, *mTitle, *mIcon});
    mScreen.setGamma(*mGamma);
}

bool DisplayComponent::isViewAvailable() const {
    ZEL_LOG(DEBUG) << name() << ".isViewAvailable() ViewId=" << *mViewId;
    return std::ranges::count(viewlist(), *mViewId) > 0;
}

void DisplayComponent::enableView() {
    ZEL_LOG(DEBUG) << name() << ".enableView() ViewId=" << *mViewId;
    vorn::Mstr off, on;
    // With views a, b, c and mViewId b, off receives a and c, and on receives b.
    for (const vorn::Str& id : viewlist())
        (id == *mViewId ? on : off).push_back(id);
    scpImgview.enable(off, on);
}

void DisplayComponent::cbRefresh(const iimgview::Refresh& refresh) {
    ZEL_LOG(DEBUG) << name() << ".cbRefresh() formatID=" << refresh.Format;
    for (const auto row : refresh.Views) {
        ZEL_LOG(DEBUG2) << name() << ".cbRefresh() Id:" << row[iimgview::ViewImage::Id];
        if (row[iimgview::ViewImage::Id] != *mViewId)
            continue;
        const vorn::image& image = row[iimgview::ViewImage::Image];
        ZEL_LOG(DEBUG2) << name() << ".cbRefresh() Image width:" << image.width() << " height:" << image.height();
        // show() cuts its target out of mImage, so a larger image would reach past the end. An
        // image that does not fit ends the whole refresh.
        if (image.empty() || image.width() > mImage.width() || image.height() > mImage.height())
            return;
        show(image, refresh.Format);
    }
}

/// Throws for an image that is not in colour; the port logs that and goes on.
void DisplayComponent::show(const vorn::image& image, int32_t format) {
    const auto target = subimage_view(view(mImage), 0, 0, image.width(), image.height());
    // Converts into mImage first, so that the overlay is not drawn into the received image.
    pixkit::copy_and_convert_from_vorn_bgrImage(image, target);
    if (*mOverlay)
        drawOverlay(mFont, std::to_string(format), target);
    const bool turned = *mDsplDir < 0;
    // A turn by 180 degrees equals both flips, and flipping twice cancels out. With mFlipH set,
    // mFlipV clear and mDsplDir at -1, only topBottom is true. The overlay is already part of
    // target and is flipped along.
    mScreen.copyBlitView(target, {.leftRight = *mFlipH != turned, .topBottom = *mFlipV != turned});
}

} // namespace zel::display
