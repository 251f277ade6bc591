// What the web video camera shows: cam1's picture grabbed as the measuring functions grab it, once the camera has
// come to rest, and compared with what the print holds at the camera's place and at other places.

#include "examples/press/pressclient/commands.hpp"
#include "examples/press/pressclient/panel.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/pixkit/correlation.hpp"
#include "platform/pixkit/png.hpp"
#include "platform/pixkit/resize.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace pressclient {
namespace {

constexpr const char* grabPort = "press.cam1.grab"; // the image driver's captures of cam1
constexpr double still = 0.95;                      // correlation of two pictures of a camera at rest
constexpr int looks = 5;                            // pictures grabbed at most until two agree, at patience 1
constexpr double wanderAcross = 1, wanderAlong = 8; // mm that a picture may lie from the print's place

/// One picture of cam1 at a time, as the barcode and colour functions grab it.
class Grabber {
public:
    Grabber()
        : port_({.cbRespond = [this](std::int16_t status) { refused_ = status < 0; },
                 .cbDone = [this](const vorn::image&) { picture_ = port_.read_image(); },
                 .cbFault = [this] { refused_ = true; }}) {
        port_.attach(grabPort);
        await(fmt::format("the captures of cam1 at {}", grabPort), [&] { return port_.isopen(); });
    }

    /// The next picture that the camera sends.
    vorn::image grab() {
        picture_.clear();
        refused_ = false;
        if (port_.grab() < 0)
            throw Refused("cam1 refuses to grab");
        await("cam1's picture", [&] { return !picture_.empty() || refused_; });
        if (refused_)
            throw Refused("cam1 grabbed no picture");
        return picture_;
    }

private:
    iimgcpt::Client port_;
    vorn::image picture_;
    bool refused_ = false;
};

/// Calls `use` with the picture's pixels as a view of its kind.
template <class Use>
auto withView(const vorn::image& picture, Use use) {
    const auto* pixels = picture.bytes().data();
    if (picture.kind() == vorn::ImageKind::Grey)
        return use(boost::gil::interleaved_view(picture.width(), picture.height(),
                                                reinterpret_cast<const boost::gil::gray8_pixel_t*>(pixels),
                                                picture.bytesPerRow()));
    return use(boost::gil::interleaved_view(picture.width(), picture.height(),
                                            reinterpret_cast<const boost::gil::bgr8_pixel_t*>(pixels),
                                            picture.bytesPerRow()));
}

pixkit::ConstPlane planeOf(const vorn::image& picture) {
    return withView(picture, [](const auto& view) { return pixkit::ConstPlane(view); });
}

void save(const vorn::image& picture, const std::filesystem::path& file) {
    try {
        withView(picture, [&](const auto& view) { pixkit::write_png(file, view); });
    } catch (const std::exception& error) {
        throw Refused(error.what());
    }
}

/// The normalised cross-correlation of two pictures of one size and kind: 1 alike, 0 unrelated.
double correlation(const vorn::image& a, const vorn::image& b) {
    const int x = a.width() / 2, y = a.height() / 2;
    return pixkit::correlate(planeOf(a), planeOf(b), {x, y, x + 1, y + 1}).front();
}

/// The best correlation of `picture` with `cut`, which is `reach` pixels larger on each side, and the shift of that
/// best place from the middle, in pixels.
std::pair<double, vorn::Lpnt> bestCorrelation(const vorn::image& cut, const vorn::image& picture, vorn::Lpnt reach) {
    const int x = picture.width() / 2, y = picture.height() / 2;
    const std::vector<float> map =
        pixkit::correlate(planeOf(cut), planeOf(picture), {x, y, x + 2 * reach.x + 1, y + 2 * reach.y + 1});
    const auto best = std::ranges::max_element(map) - map.begin();
    const int width = 2 * reach.x + 1;
    return {*std::ranges::max_element(map),
            {std::int32_t(best % width) - reach.x, std::int32_t(best / width) - reach.y}};
}

/// The live view can still send a picture or two of the way to the place after the camera has stopped: the picture
/// that the next one repeats. A press that runs slower sends more of them, so the looks grow with the patience.
vorn::image pictureAtRest(Grabber& camera) {
    const int most = int(std::min(std::ceil(looks * patience()), 1e6));
    vorn::image seen = camera.grab();
    for (int look = 2; look <= most; ++look) {
        vorn::image next = camera.grab();
        if (next.size() == seen.size() && next.kind() == seen.kind() && correlation(seen, next) >= still)
            return next;
        seen = std::move(next);
    }
    throw Refused(fmt::format("cam1's pictures still change after {} looks", most));
}

/// The print's pixels in `rect` (mm from the print's centre, across and along the web), scaled to the size and kind
/// of `like`, and `reach` pixels of that scale further on each side.
vorn::image printAt(const pixkit::bgr8_image_t& print, double mmPerPixel, const vorn::Drect& rect,
                    const vorn::image& like, vorn::Lpnt reach) {
    const double cx = print.width() / 2.0, cy = print.height() / 2.0;
    const double mx = rect.width() / like.width() * reach.x, my = rect.height() / like.height() * reach.y;
    const pixkit::SourceRect source{cx + (rect.x0 - mx) / mmPerPixel, cy + (rect.y0 - my) / mmPerPixel,
                                    cx + (rect.x1 + mx) / mmPerPixel, cy + (rect.y1 + my) / mmPerPixel};
    const int width = like.width() + 2 * reach.x, height = like.height() + 2 * reach.y;
    pixkit::bgr8_image_t scaled(width, height);
    pixkit::ResizeTP_wrap(1, "pressclient").run(boost::gil::const_view(print), source, boost::gil::view(scaled));
    vorn::image cut(like.kind(), width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto& pixel = boost::gil::const_view(scaled)(x, y);
            cut.setPixel(x, y, {.blue = pixel[0], .green = pixel[1], .red = pixel[2]});
        }
    return cut;
}

/// "ACROSS:ALONG" in mm; "ACROSS" alone lies at `along`.
vorn::Dpnt place(const std::string& text, double along) {
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return {number(text, "the place across"), along};
    return {number(text.substr(0, colon), "the place across"), number(text.substr(colon + 1), "the place along")};
}

std::string shown(const vorn::Drect& rect) {
    return fmt::format("{:.2f}:{:.2f}:{:.2f}:{:.2f}", rect.x0, rect.y0, rect.x1, rect.y1);
}

} // namespace

void look(Arguments arguments) {
    const std::filesystem::path printed = arguments[0], saved = arguments[3];
    const double mmPerPixel = number(arguments[1], "the print's mm per pixel");
    const vorn::Dpnt viewSize = place(arguments[2], 0);
    if (mmPerPixel <= 0 || viewSize.x <= 0 || viewSize.y <= 0)
        throw Refused("the print's mm per pixel and the view's size must lie above 0");
    pixkit::bgr8_image_t print;
    try {
        print = pixkit::read_png(printed);
    } catch (const std::exception& error) {
        throw Refused(error.what());
    }
    test::Operator panel;
    selectCamera(panel);
    const auto across = positionOf(panel, "travctrl"), along = positionOf(panel, "trigctrl");
    const auto zoom = positionOf(panel, "zoomctrl");
    if (!across || !along || !zoom || *zoom <= 0)
        throw Refused("the panel shows no position of cam1");
    Grabber camera;
    const vorn::image picture = pictureAtRest(camera);
    if (picture.empty() || picture.kind() == vorn::ImageKind::None)
        throw Refused("cam1's picture is empty");
    save(picture, saved);
    line({"picture", saved.string(), std::to_string(picture.width()), std::to_string(picture.height())});
    const auto viewAt = [&](vorn::Dpnt centre) {
        const double w = viewSize.x / *zoom / 2, h = viewSize.y / *zoom / 2;
        return vorn::Drect{centre.x - w, centre.y - h, centre.x + w, centre.y + h};
    };
    // The live view cuts its picture out of the newest format, whose first line can lie a few mm from the print's
    // along the web; across, the print keeps its place.
    const double pixelsPerMm = picture.height() / (viewSize.y / *zoom);
    const vorn::Lpnt reach{std::int32_t(std::ceil(wanderAcross * pixelsPerMm)),
                           std::int32_t(std::ceil(wanderAlong * pixelsPerMm))};
    const auto compare = [&](const vorn::Drect& rect) {
        const auto [value, shift] = bestCorrelation(printAt(print, mmPerPixel, rect, picture, reach), picture, reach);
        return std::vector<std::string>{fmt::format("{:.4f}", value), text(std::round(shift.x / pixelsPerMm * 10) / 10),
                                        text(std::round(shift.y / pixelsPerMm * 10) / 10)};
    };
    const vorn::Drect here = viewAt({*across, *along});
    std::vector<std::string> seen{"view", text(*across), text(*along), text(*zoom), shown(here)};
    std::ranges::copy(compare(here), std::back_inserter(seen));
    line(seen);
    for (const std::string& other : arguments.subspan(4)) {
        const vorn::Drect there = viewAt(place(other, *along));
        std::vector<std::string> elsewhere{"elsewhere", other, shown(there)};
        std::ranges::copy(compare(there), std::back_inserter(elsewhere));
        line(elsewhere);
    }
}

} // namespace pressclient
