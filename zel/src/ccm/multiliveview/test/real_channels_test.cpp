// The combined live view in front of the live views and format buffers of two channels.
#include "zel/src/ccm/common/testing/layout.hpp"
#include "zel/src/ccm/multiliveview/multi_live_view.hpp"
#include "zel/src/ipm/formatbuffer/testing/producer.hpp"
#include "zel/src/ipm/liveview/live_view.hpp"

#include <gtest/gtest.h>

namespace zel::ccm::multiliveview {
namespace {

using namespace iimgview;
using namespace zel::testing;

/// Its formats are a ruler: red is half the distance from the left edge of the web in mm, green the format number.
struct Channel {
    // `offset` is the distance of the channel's left edge from the left edge of the web in mm: 0
    // for ipm1 and 235 for ipm2.
    Channel(Rig& rig, const std::string& id, double offset) : producer(rig), left(offset) {
        auto& live = rig.construct<ipm::liveview::LiveView>("liveview");
        live.connect(producer.buffer.mFormatDataSvrPort);
        frmw::ZelAttributes attributes{{"FormatLength", 100.0},       {"ResV", 1.0},     {"IpmId", id},
                                       {"IpmMapping", twoChannels()}, {"spImgView", id}, {"BufferedLines", 800u}};
        rig.start(live, attributes);
        rig.start(producer.buffer, attributes);
    }

    void publish() {
        producer.publish([this](const boost::gil::bgr8_view_t& view) {
            // A pixel is 0.125 mm wide, so column 800 of ipm2 lies at 335 mm and gets red 167, cut
            // down from 167.5. Halving keeps the web's 470 mm within a byte.
            for (int y = 0; y < view.height(); ++y)
                for (int x = 0; x < view.width(); ++x)
                    view(x, y) = boost::gil::bgr8_pixel_t(0, producer.lastId, (left + x * 0.125) / 2);
        });
    }

    FormatProducer producer;
    double left;
};

TEST(MultiLiveViewOfRealChannels, ShowsOneFormatAtItsPlaceWhereverTheViewMoves) {
    Rig rig;
    Channel ipm1(rig, "ipm1", 0), ipm2(rig, "ipm2", 235);
    rig.create<MultiLiveView>("multiliveview", {{"spLiveimgOut", "out"},
                                                {"mcpLiveimgIn", vorn::Mstrpair{{"ipm1", "ipm1"}, {"ipm2", "ipm2"}}},
                                                {"FormatLength", 100.0},
                                                {"IpmMapping", twoChannels()}});
    // Declared before the client, whose callback writes to it.
    Refresh last;
    Client viewer({.cbRefresh = [&](const Refresh& refresh) { last = refresh; }});
    viewer.attach("out");
    test::settle();

    int format = 0;
    // The view crosses the seam at -100, -30 and -150, lies wholly on ipm1 at -220 and wholly on
    // ipm2 at 20. It thus enters and leaves both strips.
    for (const double left : {-100, -30, -220, 20, -150}) {
        vorn::Mrcrd views(rdfView());
        // 200 by 50 mm in 200 by 200 pixels give 200 by 50, one pixel per mm, so column x shows
        // the position `left + x`.
        ViewOrder{{left, -25, left + 200, 25}, {200, 200}, Quality::Bilinear, 1}.appendTo(views, "v");
        ASSERT_EQ(answer(viewer, viewer.update(views)), 0);
        ASSERT_EQ(answer(viewer, viewer.enable({}, {"v"})), 0);
        ipm1.publish();
        ipm2.publish();
        // Must keep step with the producers, which both publish once per round. Waiting for this
        // number passes over a refresh left from the round before.
        ++format;
        ASSERT_TRUE(test::runUntil([&] { return last.Format == format; })) << left;

        const vorn::image image = last.Views.get(0, ViewImage::Image);
        ASSERT_EQ(image.size(), (vorn::Lpnt{200, 50}));
        for (int x = 0; x < image.width(); ++x) {
            if (left + x == 0)
                continue; // the seam
            ASSERT_EQ(image.pixel(x, 25).green, format) << left << ' ' << x;
            // The web begins at -235 mm. Column 0 of the first view is therefore 135 mm from its
            // edge, which makes 67.5, while the ruler holds whole numbers; hence the tolerance.
            ASSERT_NEAR(image.pixel(x, 25).red, (235 + left + x) / 2, 1) << left << ' ' << x;
        }
    }
}

} // namespace
} // namespace zel::ccm::multiliveview
