/*
 * Sharpens pictures of three bytes per pixel, and applies or undoes the colour tables of a
 * monitor. Filter owns one kernel from makeKernel: setLevel turns a level into lookup tables, and
 * calc then adds up table values of a pixel and its neighbours, so no neighbour needs a
 * multiplication. The rows of table values come from LineRings, which keeps the last few of each
 * table. A new kernel starts at level 0, so setLevel has to follow init. The output pass, its
 * inverse, the repacking of BMP rows and the drawing of short texts work without a kernel.
 */
#include "imgserver/filter.hpp"

#include "imgserver/trace.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imgserver {
namespace {

// The most tables a kernel may have (Sharpen3 uses all four); it sizes tags_, Rows and the
// kernels' table arrays.
constexpr int32_t maxTables = 4;
constexpr int32_t ringLines = 8; // more than the five lines of the largest kernel, so rows never collide
constexpr int32_t border = 2;    // pixels on either side of an expanded line

using Table = std::array<int32_t, 256>;

// Level 0 gives 100 and level 20 gives 80; from 99 upwards the result stays 1, so the builders can
// divide by it.
int32_t divisorOf(int32_t level) {
    return std::max(100 - level, 1);
}

uint8_t clampByte(int64_t value) {
    return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

/// Expanded lines: source rows mapped through a table, one int32 per byte, with `border` pixels on either side that
/// repeat the first and the last pixel; rows above and below the picture repeat its first and last row. Each table
/// keeps a ring of the rows asked for last.
class LineRings {
public:
    /// Keeps its memory when the picture shrinks, so that equal frames allocate nothing.
    void prepare(int32_t width, int32_t tables) {
        stride_ = (width + 2 * border) * 3;
        const std::size_t needed = std::size_t(tables) * ringLines * stride_;
        if (memory_.size() < needed)
            memory_.resize(needed);
        // A tag holds a row number alone, so rows of the previous picture, or of tables since
        // rebuilt by setLevel, would pass as current. That is why calc has to call prepare before
        // it asks for its first row.
        for (auto& table : tags_)
            table.fill(-1);
    }

    /// The expanded row (clamped into the picture), pointing at its first real pixel.
    const int32_t* row(int32_t table, int32_t y, const Table& lut, const uint8_t* source, int32_t width,
                       int32_t height) {
        y = std::clamp(y, 0, height - 1);
        // Eight successive rows get eight different slots: around y = 9, rows 7 to 11 land in 7,
        // 0, 1, 2 and 3. A returned pointer is good until a row with the same slot is asked for in
        // that table.
        const int32_t slot = y % ringLines;
        int32_t* line = memory_.data() + (std::size_t(table) * ringLines + slot) * stride_;
        if (tags_[table][slot] != y) {
            tags_[table][slot] = y;
            expand(line, lut, source + std::size_t(y) * width * 3, width);
        }
        return line + border * 3;
    }

private:
    static void expand(int32_t* line, const Table& lut, const uint8_t* row, int32_t width) {
        for (int32_t x = -border; x < width + border; ++x) {
            const uint8_t* pixel = row + std::clamp(x, 0, width - 1) * 3;
            int32_t* out = line + (x + border) * 3;
            out[0] = lut[pixel[0]];
            out[1] = lut[pixel[1]];
            out[2] = lut[pixel[2]];
        }
    }

    std::vector<int32_t> memory_;
    std::array<std::array<int32_t, ringLines>, maxTables> tags_{};
    int32_t stride_ = 0;
};

/// Rows of each table around the present line: rows[t][radius + dy].
template <int Radius>
using Rows = std::array<std::array<const int32_t*, 2 * Radius + 1>, maxTables>;

// The taps of each kernel: the tables it builds, how far each table reaches vertically, and the sum at one byte.

struct Sharpen1 {
    static constexpr const char* name = "sharpen1";
    static constexpr int radius = 1, tables = 2;
    static constexpr int reach[tables] = {1, 0};
    static void build(std::array<Table, maxTables>& t, int32_t d, int64_t&) {
        for (int32_t v = 0; v < 256; ++v) {
            // With d = 80 and v = 100, t[1] is 1000 and t[0] is 204 >> 3 = 25. On a flat area eval
            // gets (1000 - 8 * 25 + 4) >> 3 = 100, so flat areas keep their value. With d = 100,
            // t[0] is 0 throughout and the picture comes out unchanged.
            t[1][v] = 800 * v / d;
            t[0][v] = (t[1][v] + 4 - 8 * v) >> 3;
        }
    }
    // i counts bytes, so i - 3 and i + 3 are the same colour channel of the pixels to the left and
    // right.
    static uint8_t eval(const Rows<1>& r, int32_t i, int64_t) {
        const int32_t* up = r[0][0];
        const int32_t* mid = r[0][1];
        const int32_t* down = r[0][2];
        const int32_t ring =
            up[i - 3] + up[i] + up[i + 3] + mid[i - 3] + mid[i + 3] + down[i - 3] + down[i] + down[i + 3];
        return clampByte((r[1][1][i] - ring + 4) >> 3);
    }
};

/// The 16 pixels of the outer ring of a 5 x 5 square.
int64_t outerRing(const Rows<2>& r, int32_t table, int32_t i) {
    int64_t sum = 0;
    for (int dx = -2; dx <= 2; ++dx)
        sum += r[table][0][i + dx * 3] + r[table][4][i + dx * 3];
    for (int dy = 1; dy <= 3; ++dy)
        sum += r[table][dy][i - 6] + r[table][dy][i + 6];
    return sum;
}

int64_t sides(const Rows<2>& r, int32_t table, int32_t i) {
    return r[table][1][i] + r[table][3][i] + r[table][2][i - 3] + r[table][2][i + 3];
}

int64_t diagonals(const Rows<2>& r, int32_t table, int32_t i) {
    return r[table][1][i - 3] + r[table][1][i + 3] + r[table][3][i - 3] + r[table][3][i + 3];
}

// Brings a sum back to 0-255, taking the kernel's sum for flat white as full scale; with a zero
// denominator the sum is only clamped.
uint8_t scaled(int64_t sum, int64_t denominator) {
    return denominator == 0 ? clampByte(sum) : clampByte(sum * 255 / denominator);
}

struct Sharpen2 {
    static constexpr const char* name = "sharpen2";
    static constexpr int radius = 2, tables = 3;
    static constexpr int reach[tables] = {2, 1, 0};
    static void build(std::array<Table, maxTables>& t, int32_t d, int64_t& denominator) {
        for (int32_t v = 0; v < 256; ++v) {
            const int32_t u = 800 * v / d;
            t[2][v] = u;
            t[1][v] = (2 * u + 4 - 16 * v) >> 3;
            t[0][v] = (u + 4 - 8 * v) >> 3;
        }
        // What eval sums when all 25 pixels are 255: the centre, plus eight neighbours, less the
        // sixteen of the outer ring. Dividing by it keeps flat white at 255 despite the rounding
        // in the tables. With d = 80 it is 2550 + 8 * (128 - 2 * 64) = 2550; a flat 100 sums to
        // 1000 and gives 1000 * 255 / 2550 = 100.
        denominator = t[2][255] + 8 * (int64_t(t[1][255]) - 2 * t[0][255]);
    }
    static uint8_t eval(const Rows<2>& r, int32_t i, int64_t denominator) {
        const int64_t s = r[2][2][i] + sides(r, 1, i) + diagonals(r, 1, i) - outerRing(r, 0, i);
        return scaled(s, denominator);
    }
};

struct Sharpen3 {
    static constexpr const char* name = "sharpen3";
    static constexpr int radius = 2, tables = 4;
    static constexpr int reach[tables] = {2, 1, 1, 0};
    static void build(std::array<Table, maxTables>& t, int32_t d, int64_t& denominator) {
        for (int32_t v = 0; v < 256; ++v) {
            const int32_t u = 1300 * v / d;
            t[3][v] = u;
            // The excess u - 13 * v is shared out in thirteenths: 4 for each side, 3 for each
            // diagonal, and 1 for each pixel of the outer ring, which eval subtracts. With d = 100
            // the excess is 0, and 6 / 13 truncates to 0 in all three tables.
            t[2][v] = (4 * (u - 13 * v) + 6) / 13;
            t[1][v] = (3 * (u - 13 * v) + 6) / 13;
            t[0][v] = (u - 13 * v + 6) / 13;
        }
        denominator = 4 * (int64_t(t[2][255]) + t[1][255] - 4 * t[0][255]) + t[3][255];
    }
    static uint8_t eval(const Rows<2>& r, int32_t i, int64_t denominator) {
        const int64_t s = r[3][2][i] + sides(r, 2, i) + diagonals(r, 1, i) - outerRing(r, 0, i);
        return scaled(s, denominator);
    }
};

struct Sharpen5 {
    static constexpr const char* name = "sharpen5";
    static constexpr int radius = 2, tables = 3;
    static constexpr int reach[tables] = {2, 1, 0};
    static void build(std::array<Table, maxTables>& t, int32_t d, int64_t& denominator) {
        for (int32_t v = 0; v < 256; ++v) {
            const int32_t u = 1600 * v / d;
            t[2][v] = u;
            // A side takes an eighth of the excess, a pixel at distance 2 a sixteenth. As 4 / 8 +
            // 8 / 16 = 1, eval takes the whole excess off a flat area, leaving about 16 * v.
            t[1][v] = (u - 16 * v + 4) / 8;
            t[0][v] = (u - 16 * v + 8) / 16;
        }
        denominator = t[2][255] - 4 * int64_t(t[1][255]) - 8 * int64_t(t[0][255]);
    }
    static uint8_t eval(const Rows<2>& r, int32_t i, int64_t denominator) {
        // city-block distance 2: the four at two steps straight, the four at one step diagonally
        const int64_t distance2 = r[0][0][i] + r[0][4][i] + r[0][2][i - 6] + r[0][2][i + 6] + diagonals(r, 0, i);
        const int64_t s = r[2][2][i] - sides(r, 1, i) - distance2;
        return scaled(s, denominator);
    }
};

/// The one skeleton of the kernels that sum table taps over expanded lines.
template <class Taps>
class TapKernel final : public Kernel {
public:
    TapKernel() { setLevel(0); }

    int setLevel(int32_t level) override {
        Taps::build(tables_, divisorOf(level), denominator_);
        return 0;
    }

    int calc(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height) override {
        constexpr int radius = Taps::radius;
        if (width <= 2 * radius || height <= 2 * radius) {
            trace::print("{}_calc():  ERROR image size", Taps::name);
            return -1;
        }
        rings_.prepare(width, Taps::tables);
        // Entries beyond a table's reach stay null, so eval may use a table only within its reach:
        // Sharpen2 has no rows[1][0] or rows[1][4].
        Rows<radius> rows{};
        for (int32_t y = 0; y < height; ++y) {
            // The pointers are fetched anew for each line, but the ring still holds the rows of
            // the line before, so at most one row per table is expanded after the first line.
            for (int32_t t = 0; t < Taps::tables; ++t)
                for (int dy = -Taps::reach[t]; dy <= Taps::reach[t]; ++dy)
                    rows[t][radius + dy] = rings_.row(t, y + dy, tables_[t], source, width, height);
            uint8_t* out = destination + std::size_t(y) * width * 3;
            for (int32_t i = 0; i < width * 3; ++i)
                out[i] = Taps::eval(rows, i, denominator_);
        }
        return 0;
    }

private:
    std::array<Table, maxTables> tables_{};
    int64_t denominator_ = 0;
    LineRings rings_;
};

/// The 5 x 5 box: the centre's table value less the box sum of the other table, scaled in single precision.
class BoxKernel final : public Kernel {
public:
    BoxKernel() { setLevel(0); }

    int setLevel(int32_t level) override {
        const int32_t d = divisorOf(level);
        t0_[0] = t1_[0] = 0;
        for (int32_t v = 1; v < 256; ++v) {
            t1_[v] = 4900 * v / d;
            t0_[v] = (t1_[v] - 49 * v + 24) / 49;
        }
        // Maps flat white to 255; the box counts the centre too, hence 25. With d = 80 the scale
        // is 255 / (15618 - 25 * 64) = 255 / 14018, and a flat 100 gives (6125 - 25 * 25) * scale
        // = 100.05, rounded to 100.
        scale_ = static_cast<float>(255.0 / (double(t1_[255]) - 25.0 * t0_[255]));
        return 0;
    }

    int calc(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height) override {
        if (width <= 4 || height <= 4) {
            trace::print("sharpen4_calc():  ERROR image size");
            return -1;
        }
        rings_.prepare(width, 2);
        const int32_t count = (width + 2 * border) * 3;
        columns_.assign(count, 0);
        // running column sums over five rows, counted from the first expanded element
        const auto addRow = [&](int32_t y, int32_t sign) {
            const int32_t* line = rings_.row(0, y, t0_, source, width, height) - border * 3;
            for (int32_t i = 0; i < count; ++i)
                columns_[i] += sign * line[i];
        };
        for (int32_t dy = -2; dy <= 2; ++dy)
            addRow(dy, 1);
        for (int32_t y = 0; y < height; ++y) {
            if (y > 0) {
                // Row y - 3 leaves the window and row y + 2 enters. Both are clamped just as when
                // they were added, so the sums stay exact: at y = 1 one of the three copies of row
                // 0 goes and row 3 comes. The leaving row is still in the ring, as the two are
                // only five apart.
                addRow(y - 3, -1);
                addRow(y + 2, 1);
            }
            const int32_t* centre = rings_.row(1, y, t1_, source, width, height);
            uint8_t* out = destination + std::size_t(y) * width * 3;
            for (int32_t i = 0; i < width * 3; ++i) {
                const int32_t* c = columns_.data() + i; // element i - 6 of the expanded line
                // Steps of 3 stay in one channel; c[6] is the column of the pixel itself.
                const int32_t box = c[0] + c[3] + c[6] + c[9] + c[12];
                const float value = std::min(std::max(float(centre[i] - box) * scale_, 0.0f), 255.0f);
                out[i] = static_cast<uint8_t>(std::nearbyint(value));
            }
        }
        return 0;
    }

private:
    Table t0_{}, t1_{};
    float scale_ = 1;
    LineRings rings_;
    std::vector<int32_t> columns_;
};

class CopyKernel final : public Kernel {
public:
    int setLevel(int32_t) override { return 0; }
    int calc(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height) override {
        std::memcpy(destination, source, std::size_t(width) * height * 3);
        return 0;
    }
};

} // namespace

std::unique_ptr<Kernel> makeKernel(int32_t mode) {
    switch (mode) {
    case 0: return std::make_unique<CopyKernel>();
    case 1: return std::make_unique<TapKernel<Sharpen1>>();
    case 2: return std::make_unique<TapKernel<Sharpen2>>();
    case 3: return std::make_unique<TapKernel<Sharpen3>>();
    case 4: return std::make_unique<BoxKernel>();
    case 5: return std::make_unique<TapKernel<Sharpen5>>();
    default: return nullptr;
    }
}

Filter::Filter() {
    // Identity tables, so pictures keep their colours until setLut is called.
    for (auto& table : tables_)
        for (int v = 0; v < 256; ++v)
            table[v] = uint8_t(v);
    inverse_ = tables_;
}

int Filter::init(int32_t mode) {
    kernel_ = makeKernel(mode);
    return kernel_ ? 0 : -1;
}

int Filter::setLevel(int32_t level) {
    level_ = level;
    return kernel_ ? kernel_->setLevel(level) : -1;
}

int Filter::calc(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height) {
    return kernel_ ? kernel_->calc(source, destination, width, height) : -1;
}

void Filter::setLut(const zurovo::zurovo_lut& lut) {
    for (int t = 0; t < 3; ++t) {
        std::memcpy(tables_[t].data(), lut.table[t], 256);
        inverse_[t] = invertTable(tables_[t]);
    }
}

void Filter::rotateImg(uint8_t* picture, int32_t width, int32_t height) const {
    const std::size_t n = std::size_t(width) * height;
    const auto map = [&](uint8_t* p) {
        p[0] = tables_[0][p[0]];
        p[1] = tables_[1][p[1]];
        p[2] = tables_[2][p[2]];
    };
    if (!rotation_) {
        for (std::size_t i = 0; i < n; ++i)
            map(picture + i * 3);
        return;
    }
    // Reversing the order of all packed pixels is a half turn; each pair is swapped and mapped
    // together, so no byte passes its table twice.
    for (std::size_t i = 0, j = n - 1; i < j; ++i, --j) {
        uint8_t* a = picture + i * 3;
        uint8_t* b = picture + j * 3;
        for (int k = 0; k < 3; ++k)
            std::swap(a[k], b[k]);
        map(a);
        map(b);
    }
    // An odd count leaves a middle pixel without a partner: of 9 pixels, number 4 keeps its place
    // but still needs its table.
    if (n % 2 == 1)
        map(picture + (n / 2) * 3);
}

void Filter::removeGamma(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                         int32_t bpl) const {
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = source + std::size_t(y) * bpl;
        // Rows may end in padding, so the turn mirrors row and column separately: in a 4 x 3
        // picture the pixel at 0, 0 goes to 3, 2.
        const int32_t targetRow = rotation_ ? height - 1 - y : y;
        uint8_t* outRow = destination + std::size_t(targetRow) * bpl;
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* out = outRow + (rotation_ ? width - 1 - x : x) * 3;
            const uint8_t* p = in + x * 3;
            // Blue comes first here while its table is the last, so the table index runs against
            // the byte index; the byte order itself is kept.
            out[0] = inverse_[2][p[0]];
            out[1] = inverse_[1][p[1]];
            out[2] = inverse_[0][p[2]];
        }
    }
}

std::array<uint8_t, 256> invertTable(const std::array<uint8_t, 256>& table) {
    std::array<int, 256> inverse;
    inverse.fill(-1);
    // Going upwards lets the last input win: if 6 and 7 both map to 3, inverse[3] is 7.
    for (int i = 0; i < 256; ++i)
        inverse[table[i]] = i;
    // With both ends set, the search for b stops at 255 at the latest, and each gap has a known
    // entry on either side.
    if (inverse[0] < 0)
        inverse[0] = 0;
    if (inverse[255] < 0)
        inverse[255] = 255;
    for (int a = 0; a < 255;) {
        int b = a + 1;
        while (inverse[b] < 0)
            ++b;
        // With inverse[10] = 20 and inverse[14] = 28, entry 12 becomes 20 + 2 * 8 / 4 = 24.
        for (int k = 1; k < b - a; ++k)
            inverse[a + k] = inverse[a] + k * (inverse[b] - inverse[a]) / (b - a);
        a = b;
    }
    std::array<uint8_t, 256> result;
    std::ranges::transform(inverse, result.begin(), [](int v) { return uint8_t(v); });
    return result;
}

void convFromBmp(uint8_t* buffer, int32_t width, int32_t height, int32_t bpl) {
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = buffer + std::size_t(y) * bpl;
        // Working forwards in place needs bpl to be at least width * 3, so that writing does not
        // overtake reading: for width 3 and bpl 12, row 1 is read at 12 and written at 9.
        uint8_t* out = buffer + std::size_t(y) * width * 3;
        for (int32_t x = 0; x < width; ++x) {
            // All three bytes are read before one is written, because in row 0 both pointers are
            // the same.
            const uint8_t b = in[x * 3], g = in[x * 3 + 1], r = in[x * 3 + 2];
            out[x * 3] = r;
            out[x * 3 + 1] = g;
            out[x * 3 + 2] = b;
        }
    }
}

namespace {

constexpr int glyphWidth = 7, glyphHeight = 14;

// One byte per glyph line, with the leftmost pixel in bit 0x80. glyphOf relies on the order:
// blank, X, then 0 to 9.
constexpr uint8_t fontdata_7x14[12][glyphHeight] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x84, 0xCC, 0x48, 0x30, 0x30, 0x30, 0x30, 0x48, 0xCC, 0x84, 0x00, 0x00, 0x00},
    {0x00, 0x30, 0x78, 0xCC, 0xCC, 0xDC, 0xEC, 0xCC, 0xCC, 0x78, 0x30, 0x00, 0x00, 0x00},
    {0x00, 0x18, 0x38, 0x78, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x7C, 0x00, 0x00, 0x00},
    {0x00, 0x78, 0xCC, 0x0C, 0x18, 0x18, 0x30, 0x60, 0xC0, 0xCC, 0xFC, 0x00, 0x00, 0x00},
    {0x00, 0x78, 0xCC, 0x0C, 0x0C, 0x38, 0x0C, 0x0C, 0x0C, 0xCC, 0x78, 0x00, 0x00, 0x00},
    {0x00, 0x0C, 0x1C, 0x3C, 0x6C, 0xCC, 0xFE, 0x0C, 0x0C, 0x0C, 0x0C, 0x00, 0x00, 0x00},
    {0x00, 0xFC, 0xC0, 0xC0, 0xC0, 0xF8, 0x0C, 0x0C, 0x0C, 0xCC, 0x78, 0x00, 0x00, 0x00},
    {0x00, 0x30, 0x60, 0xC0, 0xC0, 0xF8, 0xCC, 0xCC, 0xCC, 0xCC, 0x78, 0x00, 0x00, 0x00},
    {0x00, 0xFC, 0xCC, 0x0C, 0x0C, 0x18, 0x18, 0x30, 0x30, 0x30, 0x30, 0x00, 0x00, 0x00},
    {0x00, 0x78, 0xCC, 0xCC, 0xCC, 0x78, 0xCC, 0xCC, 0xCC, 0xCC, 0x78, 0x00, 0x00, 0x00},
    {0x00, 0x78, 0xCC, 0xCC, 0xCC, 0x7C, 0x0C, 0x0C, 0x0C, 0x18, 0x70, 0x00, 0x00, 0x00},
};

const uint8_t* glyphOf(char c) {
    if (c == 'X')
        return fontdata_7x14[1];
    if (c >= '0' && c <= '9')
        return fontdata_7x14[2 + (c - '0')];
    return fontdata_7x14[0];
}

} // namespace

void imageidDraw(uint8_t* picture, std::string_view text, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t bpl, int bitsPerPixel, uint32_t foreground, uint32_t background) {
    const int bytes = bitsPerPixel == 32 ? 4 : 3;
    const auto put = [&](uint8_t* p, uint32_t colour) {
        // The most significant byte goes first, whatever the machine's byte order; at 24 bits the
        // top eight bits of the colour are dropped.
        if (bytes == 3) {
            p[0] = uint8_t(colour >> 16);
            p[1] = uint8_t(colour >> 8);
            p[2] = uint8_t(colour);
        } else {
            p[0] = uint8_t(colour >> 24);
            p[1] = uint8_t(colour >> 16);
            p[2] = uint8_t(colour >> 8);
            p[3] = uint8_t(colour);
        }
    };
    for (std::size_t n = 0; n < text.size(); ++n) {
        const uint8_t* glyph = glyphOf(text[n]);
        for (int line = 0; line < glyphHeight; ++line) {
            const int64_t py = int64_t(y) + line;
            if (py < 0 || py >= height)
                continue;
            for (int column = 0; column < glyphWidth; ++column) {
                // With x = 10 the third character covers columns 24 to 30; 64 bits keep the sum
                // from overflowing before the range check.
                const int64_t px = int64_t(x) + int64_t(n) * glyphWidth + column;
                if (px < 0 || px >= width)
                    continue;
                const bool set = glyph[line] & (0x80 >> column);
                // Clear bits are painted as well, so a character covers its whole cell.
                put(picture + py * bpl + px * bytes, set ? foreground : background);
            }
        }
    }
}

} // namespace imgserver
