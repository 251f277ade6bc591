// The monitor windows' drawing and read-back, whatever toolkit shows them.
#include "imgserver/composition.hpp"
#include "imgserver/trace.hpp"
#include "platform/vorn/loop/loop.hpp"

#include <algorithm>
#include <utility>

namespace imgserver {

// Clears the flag that a posted read-back checks, since its closure holds a plain pointer to this
// window and may run after the window is gone.
MonitorWindow::~MonitorWindow() {
    trace::diagn(1, "gcobj_destruct({})\n", id_);
    *alive_ = false;
    if (reading_) // the read that was asked ends here, failed, so that the next one may start
        std::exchange(readDone_, {})(false);
}

// Returns -1 when the screen yields no surface; the drawing and read-back methods test for that
// and then leave the pixels alone.
int MonitorWindow::set(Screen& screen, const MonitorRecord& record) {
    trace::diagn(1, "gcobj_set({})   mon={}   {}\n", id_, record.id, static_cast<const void*>(this));
    record_ = record;
    surface_ = screen.open(record, [this] { drawn(); });
    if (!surface_) {
        trace::diagn(0, "gcobj_set({})  ERROR Wrong screen number.\n", id_);
        return -1;
    }
    trace::diagn(1, "gcobj_set(): monrect {},{} / {},{}\n", record.x, record.y, record.x + record.width,
                 record.y + record.height);
    // The view is the whole monitor until clipView() narrows it.
    viewRect_ = {0, 0, record.width, record.height};
    return 0;
}

void MonitorWindow::drawn() {
    trace::diagn(1, "gcobj_expose_event({})\n", id_);
    if (realised_)
        return; // the toolkit paints the surface itself
    // Set before the call, so that a further expose, even one from within it, does not report the
    // window again.
    realised_ = true;
    icu_.gcRealized();
}

// Centres a clip smaller than the monitor and limits a larger one to the monitor, each axis on its
// own. On a monitor 800 wide, a clip of 600 gives ox = 100 and the columns 100 to 700; a clip of
// 900 gives 0 to 800.
void MonitorWindow::clipView(const vorn::Lrect& monitorClip) {
    const int32_t w = monitorClip.width(), h = monitorClip.height();
    const int32_t W = record_.width, H = record_.height;
    const int32_t ox = w < W ? (W - w) / 2 : 0;
    const int32_t oy = h < H ? (H - h) / 2 : 0;
    viewRect_ = {ox, oy, w < W ? w + ox : W, h < H ? h + oy : H};
    trace::diagn(4, "gcobj_clip({}): viewrect {},{} / {},{}\n", id_, viewRect_.x0, viewRect_.y0, viewRect_.x1,
                 viewRect_.y1);
}

void MonitorWindow::trnsp(const SourceImage& source, const Transfer& t) {
    if (!surface_ || !source.data)
        return;
    // target = source + offset; what lies outside the source as it is now, or outside the window, is left out
    const int32_t ox = t.targetX - t.sourceX, oy = t.targetY - t.sourceY;
    // Clipped in source coordinates first, then shifted and clipped to the window, so that the
    // area left is valid on both sides. With sourceX 100 and targetX 20, ox is -80, and target
    // column 20 reads source column 20 + 80 = 100.
    const vorn::Lrect inSource =
        vorn::clip(vorn::Lrect{t.sourceX, t.sourceY, t.sourceX + t.width, t.sourceY + t.height},
                   {0, 0, source.width, source.height});
    const vorn::Lrect target =
        vorn::clip(vorn::Lrect{inSource.x0 + ox, inSource.y0 + oy, inSource.x1 + ox, inSource.y1 + oy},
                   {0, 0, record_.width, record_.height});
    if (target.empty())
        return;
    trace::diagn(4, "gcobj_trnsp({})  {},{}  {}-{}\n", id_, target.x0, target.y0, target.width(), target.height());
    const int32_t dx = -ox, dy = -oy;
    uint32_t* pixels = surface_->pixels();
    const int32_t stride = surface_->stride();
    for (int32_t y = target.y0; y < target.y1; ++y) {
        // Source pixels take three bytes and rows lie bpl bytes apart, while the surface counts
        // its stride in 32-bit pixels. The first source byte lands in bits 16 to 23.
        const uint8_t* in = source.data + std::size_t(y + dy) * source.bpl + std::size_t(target.x0 + dx) * 3;
        uint32_t* out = pixels + std::size_t(y) * stride + target.x0;
        for (int32_t x = 0; x < target.width(); ++x, in += 3)
            out[x] = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
    }
}

void MonitorWindow::background(const vorn::Lrect& area) {
    if (!surface_)
        return;
    const vorn::Lrect inside = vorn::clip(area, {0, 0, record_.width, record_.height});
    trace::diagn(4, "gcobj_background({})  {},{}  {}-{}\n", id_, inside.x0, inside.y0, inside.width(), inside.height());
    // Keeps the low 24 bits, the same layout that trnsp() writes.
    const uint32_t colour = uint32_t(record_.background) & 0xFFFFFF;
    for (int32_t y = inside.y0; y < inside.y1; ++y)
        std::fill_n(surface_->pixels() + std::size_t(y) * surface_->stride() + inside.x0, inside.width(), colour);
}

void MonitorWindow::blit() {
    trace::diagn(3, "gcobj_blit({})   {}-{}\n", id_, record_.width, record_.height);
    if (surface_)
        surface_->blit();
}

// Posts the work to the loop and returns before it is done, so `buffer` must stay alive until
// `done` is called. One read runs at a time: a second gets -1 and its `done` is dropped uncalled.
int MonitorWindow::read(std::vector<uint8_t>& buffer, int32_t xShrink, int32_t yShrink,
                        std::function<void(bool)> done) {
    trace::diagn(1, "gcobj_readcmd({})  reading={}\n", id_, reading_);
    if (reading_)
        return -1;
    reading_ = true;
    readDone_ = std::move(done);
    vorn::loop().post([this, alive = alive_, &buffer, xShrink, yShrink] {
        if (!*alive)
            return;
        const bool ok = readBack(buffer, xShrink, yShrink);
        // The flag and the stored callback are cleared before the callback runs, so it may start
        // the next read itself.
        reading_ = false;
        std::exchange(readDone_, {})(ok);
    });
    return 0;
}

// Averages each block of xShrink by yShrink pixels into one. Columns and rows that fill no whole
// block are dropped: 101 columns shrunk by 2 give 50.
bool MonitorWindow::readBack(std::vector<uint8_t>& buffer, int32_t xShrink, int32_t yShrink) {
    if (!monitor_) {
        trace::print("gcobj_ReadCb(): ERROR assoc_empty");
        return false;
    }
    if (!surface_ || xShrink < 1 || yShrink < 1)
        return false;
    const vorn::Lrect area = vorn::clip(viewRect_, {0, 0, record_.width, record_.height});
    const int32_t width = area.width() / xShrink, height = area.height() / yShrink;
    // Rounds a row up to a multiple of four bytes: 5 pixels need 15 bytes and take 16. The padding
    // stays zero from the assign below.
    const int32_t bpl = (3 * width + 3) & ~3;
    buffer.assign(std::size_t(height) * bpl, 0);
    const uint32_t* pixels = surface_->pixels();
    const int32_t stride = surface_->stride();
    const uint32_t cells = uint32_t(xShrink) * uint32_t(yShrink);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = buffer.data() + std::size_t(y) * bpl;
        for (int32_t x = 0; x < width; ++x, out += 3) {
            uint64_t sums[3] = {};
            for (int32_t j = 0; j < yShrink; ++j) {
                const uint32_t* row = pixels + std::size_t(area.y0 + y * yShrink + j) * stride + area.x0;
                for (int32_t i = 0; i < xShrink; ++i) {
                    const uint32_t p = row[x * xShrink + i];
                    // The low byte comes out first, the reverse of the byte order that trnsp()
                    // reads.
                    sums[0] += p & 0xFF;
                    sums[1] += p >> 8 & 0xFF;
                    sums[2] += p >> 16 & 0xFF;
                }
            }
            for (int k = 0; k < 3; ++k)
                out[k] = uint8_t(sums[k] / cells);
        }
    }
    // Stored only on success, so a failed read leaves the sizes of the last good one.
    readWidth_ = width;
    readHeight_ = height;
    readBpl_ = bpl;
    return true;
}

} // namespace imgserver
