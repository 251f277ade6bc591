/*
 * Listens for analysed barcode pictures, scales each one to the display size, draws the findings
 * over it and serves the result through an overlay port and a display interface. The state machine
 * first registers for the record; once that is answered, each change runs bcimage_updateImage,
 * which builds the new picture and decides whether it replaces `shown`. Both outputs read `shown`,
 * so it has to be set before either is told of a change. A picture with a bad result starts a
 * timer, and until that ends or is released good pictures are built but not shown.
 */
#include "ifaces/vistral_ifc/iimagesvr.hpp"
#include "ifaces/vistral_ifc/ircrdlisten.hpp"
#include "platform/vorn/images/drawing.hpp"
#include "platform/vorn/images/geometry.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/bmp.hpp"
#include "plugins/barcode_plugin/classes.hpp"
#include "plugins/barcode_plugin/display/overlay.hpp"
#include "plugins/barcode_plugin/tables.hpp"

namespace {

using vorn::image;
using vorn::Lpnt;
using vorn::Lrect;
using vorn::Mrcrd;
using vorn::Str;
namespace B = tables::BcImgData;

// Grey pictures become colour by repeating the one byte of each pixel in all three channels, since
// the overlays are drawn in colour. Colour pictures come back as they are.
image asColour(const image& picture) {
    if (picture.kind() == vorn::ImageKind::Bgr)
        return picture;
    image colour(vorn::ImageKind::Bgr, picture.width(), picture.height());
    for (int32_t y = 0; y < picture.height(); ++y)
        for (int32_t x = 0; x < picture.width(); ++x) {
            const uint8_t g = picture.row(y)[size_t(x)];
            colour.setPixel(x, y, vorn::rgb(g, g, g));
        }
    return colour;
}

/// Shows the last analysed barcode picture small, with its rectangle, scan lines and quiet zones drawn on it, good
/// parts and bad ones in their colours. A bad picture stays for `Holding` seconds against good ones that follow.
class bcimage : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stFieldChgReg, stOperational, stIdle };
    enum Event { evUpdAttr = vorn::firstClassEvent, evFieldRsp, evImgChg, evTimeout };

    // The picture is handed out together with an empty source key.
    Port<iimagesvr::Server> spOverlay{
        this, "spOverlay", {.getImage = [this] { return shown; }, .getSrckey = [] { return Str(); }}};
    Port<ircrdlisten::Client> scpImgChg{
        this,
        "scpImgChg",
        required,
        {.cbRespond = on(&bcimage::scpImgChg_cbRespond), .cbChg = on(&bcimage::scpImgChg_cbChg)}};
    vorn::Display DisplayIf{this, "DisplayIf", {.onGetValue = [this] { return shown; }}};
    Attr<Str> JobDataBase{this, "JobDataBase"};
    Attr<int32_t> ImageWidth{this, "ImageWidth", {.init = 100, .min = 0, .max = 1000}};
    Attr<int32_t> ImageHeight{this, "ImageHeight", {.init = 75, .min = 0, .max = 1000}};
    Attr<double> ErrTol{this, "ErrTol", {.init = 2.5, .min = 0.0, .max = 100.0}};
    Attr<int32_t> Holding{this, "Holding", {.init = 10, .min = 1, .max = 1000}}; // s
    Attr<vorn::rgb24> ColRect{this, "ColRect", {.init = vorn::rgb(0, 0, 255)}};
    Attr<vorn::rgb24> ColGoodQZ{this, "ColGoodQZ", {.init = vorn::rgb(0, 255, 0)}};
    Attr<vorn::rgb24> ColBadQZ{this, "ColBadQZ", {.init = vorn::rgb(255, 0, 0)}};
    Attr<vorn::rgb24> ColGoodSL{this, "ColGoodSL", {.init = vorn::rgb(0, 255, 0)}};
    Attr<vorn::rgb24> ColBadSL{this, "ColBadSL", {.init = vorn::rgb(255, 0, 0)}};
    /// 1: every picture shown is also written to "temp/bc_sampleview.bmp".
    Attr<int16_t> TestOn{this, "TestOn", {.init = 0, .min = 0, .max = 1}};

    // Filled through the registration. Row 0 carries the picture, the area and the overall result;
    // the rows as a whole are the scan lines.
    Mrcrd listened;
    image shown;
    // True from a bad picture until release_hold; it alone keeps good pictures from replacing
    // `shown`.
    bool holding = false;
    // The last registration status; negative means refused. It must be set before evFieldRsp is
    // raised, because registration_ok reads it when that event is handled.
    int16_t registered = 0;
    vorn::Timer hold{[this] { fsm_event(evTimeout); }};

    void scpImgChg_cbRespond(int16_t status) {
        registered = status;
        fsm_event(evFieldRsp);
    }
    void scpImgChg_cbChg() {
        // An empty record has no row 0 to read, so the change is dropped here.
        if (!listened.empty())
            fsm_event(evImgChg);
    }

    bool registration_ok() const { return registered >= 0; }

    void enter_stFieldChgReg() {
        // A call that fails at once gets no answer to wait for, so the same event is raised here
        // with a negative status. Both kinds of failure then take the one path to stRscFault.
        if (scpImgChg.register_(&listened) < 0) {
            diagn(".bcimage_enter_stFieldChgReg Error scpResult -1\n");
            registered = -1;
            fsm_event(evFieldRsp);
        }
    }

    template <class Op>
    void draw(Op& op, image& picture) {
        // The operation writes to a second picture, which replaces the first only on success. A
        // drawing that fails therefore leaves the picture as it was, with the earlier overlays
        // intact.
        image out;
        if (vorn::image_filter(op, picture, std::nullopt, out, std::nullopt) >= 0)
            picture = std::move(out);
    }

    void bcimage_updateImage() {
        diagn(".bcimage_updateImage \n");
        if (listened.empty() || !listened.descriptor().contains(B::Picture))
            return;
        const image picture = asColour(listened.get(0, B::Picture));
        // One decodable scan line is enough to have the overlays drawn.
        bool decodable = false;
        for (size_t i = 0; i < listened.size(); ++i)
            decodable |= listened.get(i, B::LineDecodable) > 0;
        if (picture.width() != 1280 || picture.height() != 1024)
            diagn(".bcimage_updateImage ACHTUNG!!! image wurde gescaled Verzerrungen moeglich\n");
        const Lpnt display{*ImageWidth, *ImageHeight};
        image built(vorn::ImageKind::Bgr, display.x, display.y);
        vorn::rgbzoomop zoom;
        // A display width or height of 0 is allowed by the attributes and skips the zoom.
        const bool zoomed = !picture.empty() && display.x > 0 && display.y > 0 &&
                            vorn::image_filter(zoom, picture, picture.rect(), built, built.rect()) >= 0;
        // Without the zoom the picture keeps its own size, and no overlay is drawn, because the
        // overlay coordinates are in display pixels.
        if (!zoomed)
            built = picture;
        // Coordinates are the picture's; they are scaled with it.
        const barcode::DisplayScale scale(picture.size(), display);
        if (zoomed && decodable) {
            // Already in display pixels, as are the lines below, which are moved inside it so that
            // they do not cover the rectangle.
            const Lrect area = scale.rect(listened.get(0, B::Area), display);
            vorn::rgbrectop rect;
            rect.config(area, ColRect);
            draw(rect, built);
            for (size_t i = 0; i < listened.size(); ++i) {
                vorn::rgblineop line;
                // Results are better the higher they are: one equal to ErrTol still counts as bad,
                // for a line here and for the whole picture below.
                const bool bad = listened.get(i, B::ScanlineResult) <= ErrTol;
                line.config(barcode::inside(scale.point(listened.get(i, B::ScanlineStart)), area),
                            barcode::inside(scale.point(listened.get(i, B::ScanlineEnd)), area),
                            bad ? *ColBadSL : *ColGoodSL);
                draw(line, built);
            }
            if (listened.get(0, B::HriOk) > 0)
                quietZones(built, scale, area);
        }
        // Written ahead of the decision on holding, so a good picture that is kept from the
        // display is written too.
        if (*TestOn == 1)
            vorn::writeBmp("temp/bc_sampleview.bmp", built); // a sample only: a failure does not matter
        const double result = listened.get(0, B::Result);
        diagn(".bcimage_updateImage result: %f\n", result);
        // A further bad picture replaces the one held and arms the timer again, so the holding
        // time counts from the latest bad one. Holding is in seconds and the timer gets a thousand
        // times that: the default of 10 becomes 10000.
        if (result <= ErrTol) {
            shown = built;
            hold.arm(int64_t(Holding) * 1000);
            holding = true;
            DisplayIf.update();
        } else if (!holding) {
            shown = built;
            DisplayIf.update();
        }
        // Called even when `shown` has stayed the same.
        spOverlay.cbImage();
    }

    // Collects the quiet-zone segments of all scan lines in one record and draws them in a single
    // operation, two rows to a scan line, left before right.
    void quietZones(image& built, const barcode::DisplayScale& scale, const Lrect& area) {
        // The names and types in this description must match the three fields declared below,
        // through which the rows are filled.
        Mrcrd lines(vorn::Rcrddscr("Start:lpnt,End:lpnt,Color:rgb24"));
        const vorn::Field<Lpnt> start{"Start"}, end{"End"};
        const vorn::Field<vorn::rgb24> colour{"Color"};
        for (size_t i = 0; i < listened.size(); ++i) {
            const int16_t verdict = listened.get(i, B::Quietzone);
            if (listened.get(i, B::LineDecodable) == 0) {
                // An undecodable line has no quiet zones; two segments without length keep the
                // count of two rows to a line.
                lines.append().set(start, Lpnt{}).set(end, Lpnt{}).set(colour, *ColGoodQZ);
                lines.append().set(start, Lpnt{}).set(end, Lpnt{}).set(colour, *ColGoodQZ);
                continue;
            }
            auto segment = [&](vorn::Field<Lpnt> from, vorn::Field<Lpnt> to, bool bad) {
                Lpnt a = barcode::inside(scale.point(listened.get(i, from)), area);
                Lpnt b = barcode::inside(scale.point(listened.get(i, to)), area);
                // Both ends must already lie inside the area, because the clipping only moves ends
                // outwards to the edges.
                barcode::clipFromInside(a, b, area);
                lines.append().set(start, a).set(end, b).set(colour, bad ? *ColBadQZ : *ColGoodQZ);
            };
            // The verdict names the failing side: 1 left, 2 right, 3 both. Any other value gives
            // two good segments.
            segment(B::LeftQuietzoneStart, B::LeftQuietzoneEnd, verdict == 1 || verdict == 3);
            segment(B::RightQuietzoneStart, B::RightQuietzoneEnd, verdict == 2 || verdict == 3);
        }
        vorn::rgblineop op;
        if (op.config(lines) >= 0)
            draw(op, built);
    }

    // Ends the holding but changes nothing on the display. Good pictures withheld meanwhile were
    // not stored, so the bad one stays until the next picture arrives.
    void release_hold() {
        hold.disarm();
        holding = false;
    }

    void attr_postupd() override {
        // The running time was armed with the old value; the new one applies from the next bad
        // picture.
        if (Holding.changed())
            release_hold();
        if (JobDataBase.changed())
            rsc_change();
    }

    void enter_stOperational() {
        svrp_open();
        // Each registration starts with no holding and an empty picture, so nothing from an
        // earlier one is left on the display.
        release_hold();
        shown.clear();
        DisplayIf.update();
    }
    void leave_stOperational() {
        scpImgChg.abort();
        svrp_close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = bcimage;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stFieldChgReg}), rowsOf<S>({
            {stFieldChgReg, stRscReady, leaf,                   &T::enter_stFieldChgReg},
            {stOperational, stRscReady, initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,                &T::run,                 &T::halt},
        }));
        // evFieldRsp leads to stOperational when the status is not negative and to stRscFault
        // otherwise. Picture changes and the timeout are handled in stIdle, and a resource change
        // while operational goes back through the registration.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,     evUpdAttr,   stRscReady},
            {stFieldChgReg,  evFieldRsp,  stOperational, when(&T::registration_ok)},
            {stFieldChgReg,  evFieldRsp,  stRscFault},
            {stOperational,  evRscChange, stFieldChgReg},
            {stIdle,         evImgChg,    stIdle,        then(&T::bcimage_updateImage)},
            {stIdle,         evTimeout,   stIdle,        then(&T::release_hold)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_bcimage = vorn::applclass<bcimage>("bcimage");
