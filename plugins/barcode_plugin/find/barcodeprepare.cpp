/*
 * Finds where a barcode lies in a picture and extracts the grey profiles by which it is graded. A
 * line of pixels, row or column, gets a threshold, is turned into element widths and goes to the
 * decoder; the lines that read give the range from which calcScanPos picks ten scan positions. The
 * Vo and NG searches let the lines vote on the digits, while findCode uses one threshold from the
 * picture's centre and looks for the outermost lines that read. createData then takes its profiles
 * at the positions and in the direction that a search has left in DecodeData.
 */
#include "plugins/barcode_plugin/find/barcodeprepare.hpp"

#include <algorithm>
#include <cmath>

namespace barcode {

// A white level of at least 1 and a black level of at least 0 are kept, whatever is passed in.
BarcodePrepare::BarcodePrepare(int16_t black, int16_t white)
    : black_(std::max<int16_t>(black, 0)), white_(white > 0 ? white : int16_t(1)) {}

// All digits zero marks a free slot, which is why scan lets no all-zero reading through to vote.
bool BarcodePrepare::Candidate::empty() const {
    return std::all_of(digits.begin(), digits.end(), [](int32_t d) { return d == 0; });
}

BarcodePrepare::Line BarcodePrepare::row(const ImageView& image, int y) {
    // Of three bytes to a pixel the third one is used; other formats are read from their first
    // byte.
    const int offset = image.bytesPerPixel == 3 ? 2 : 0;
    return {image.data + y * image.stride + offset, image.bytesPerPixel, image.width};
}

BarcodePrepare::Line BarcodePrepare::column(const ImageView& image, int x) {
    const int offset = image.bytesPerPixel == 3 ? 2 : 0;
    // Along a column the step from sample to sample is the image's stride, along a row the size of
    // a pixel.
    return {image.data + x * image.bytesPerPixel + offset, image.stride, image.height};
}

// The middle between the darkest and the brightest sample, both taken above the black level, or -1
// for a line that is empty or too flat. With black 10 and samples from 40 to 200, a = 30 and b =
// 190; 30 is not above 0.6 * 190 = 114, so the threshold is 110.001.
float BarcodePrepare::threshold(Line line) const {
    if (line.count <= 0)
        return -1.0f;
    int lo = 255, hi = 0;
    for (int j = 0; j < line.count; ++j) {
        const int v = line.first[j * line.stride];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const float a = float(std::max(lo - black_, 0)), b = float(std::max(hi - black_, 0));
    if (a > 0.6f * b)
        return -1.0f;
    // The samples are whole numbers and the middle is a whole or a half one, so the small addition
    // keeps every sample off the threshold: it is either dark or light.
    return float((a + b) * 0.5f + 0.001f);
}

float BarcodePrepare::calcGThor(const uint8_t* first, int count, ptrdiff_t stride) const {
    return threshold({first, stride, count});
}

namespace {

// The rules that turn samples into element widths: a pair of one colour adds a pixel to its element (a one-pixel
// spike counts as its surroundings), an edge splits the pair between its two elements at the threshold. `pairs`
// pairs are examined; a look-ahead at or beyond `count` is absent and so neither dark nor light.
template <class Sample>
void elementWidths(Sample sample, int count, int pairs, float t, DecodeData& data) {
    // Element 0 is a space, so even elements are spaces and odd ones bars. A line that begins dark
    // leaves element 0 at width 0.
    data.widths.fill(0.0f);
    int i = 0;
    bool bar = false;
    auto add = [&](bool toBar) {
        // Once the last element is reached, all further pixels are added to it instead of running
        // past the array.
        if (bar != toBar && i + 1 < maxElements) {
            ++i;
            bar = toBar;
        }
        data.widths[i] += 1.0f;
    };
    float a = count > 0 ? sample(0) : 0, b = count > 1 ? sample(1) : 0;
    for (int j = 0; j < pairs; ++j) {
        const bool ahead = j + 2 < count;
        const float e2 = ahead ? sample(j + 2) : 0.0f;
        const bool aDark = a<t, bDark = b<t, aLight = a> t, bLight = b> t;
        if ((aDark && bDark) || (aDark && bLight && ahead && e2 < t))
            add(true);
        else if ((aLight && bLight) || (aLight && bDark && ahead && e2 > t))
            add(false);
        else if (a != b) {
            // The threshold lies between a and b here, so the two shares add up to one pixel. With
            // a = 190, b = 30 and t = 70 the current element gets 120 / 160 = 0.75 and the next
            // one 0.25. The index does not move yet; the next pair of one colour does that.
            const float d = std::fabs(a - b);
            data.widths[i] += std::fabs(t - a) / d;
            data.widths[std::min(i + 1, maxElements - 1)] += std::fabs(t - b) / d;
        }
        a = b;
        b = e2;
    }
}

// The pixels that the first `count` elements span; there are no more than `maxElements`.
float leadingWidth(const DecodeData& data, int count) {
    float sum = 0;
    for (int i = 0; i < count && i < maxElements; ++i)
        sum += data.widths[i];
    return sum;
}

// The last element of the run of elements with a width from the front; 0 unless the first two have one.
int lastElement(const DecodeData& data) {
    int l = 0;
    if (data.widths[0] != 0.0f && data.widths[1] != 0.0f)
        while (l + 1 < maxElements && data.widths[l + 1] != 0.0f)
            ++l;
    return l;
}

} // namespace

bool BarcodePrepare::widths(Line line, float t, DecodeData& data) const {
    if (line.stride == 0)
        return false;
    // The black level is taken off as in threshold; the two have to agree, or the threshold would
    // not fit the samples.
    auto sample = [&](int j) { return float(std::max(int(line.first[j * line.stride]) - black_, 0)); };
    // Two pairs fewer than samples, so each pair examined has its look-ahead.
    elementWidths(sample, line.count, line.count - 2, t, data);
    return true;
}

// Works on the mean of two rows of single bytes, the fraction cut off: 101 and 104 give 102, which
// then goes through fitPix. One pair more is examined than in widths, and the last one has no
// look-ahead.
void BarcodePrepare::calcWths2(const uint8_t* row1, const uint8_t* row2, int count, float t, DecodeData& data) const {
    auto sample = [&](int j) { return float(fitPix(int(0.5f * float(row1[j] + row2[j])))); };
    elementWidths(sample, count, count - 1, t, data);
}

// Adds up the widths from the front until data.endsAt stops it or `count` is reached, and leaves
// the number of elements added in elementCount_. A reversed line gives 0 and leaves elementCount_
// alone.
int BarcodePrepare::get_PixNbr(const DecodeData& data, int count) {
    if (data.reversed)
        return 0;
    elementCount_ = 0;
    float sum = 0;
    for (int j = 0; j < std::min(count, maxElements); ++j) {
        if (data.endsAt(j))
            break;
        sum += data.widths[j];
        elementCount_ = int16_t(j + 1);
    }
    return int(sum);
}

bool BarcodePrepare::calcWths1hor(const uint8_t* first, int count, float t, DecodeData& data, ptrdiff_t stride) const {
    return widths({first, stride, count}, t, data);
}

// Slots fill from the front, so the first free one ends the search and takes the new digits. When
// all are taken by other digits, the reading is dropped.
void BarcodePrepare::vote(const DecodeData& data, int line) {
    for (Candidate& c : candidates_) {
        if (c.empty()) {
            c.digits = data.digits;
            c.first = c.last = line;
            c.count = 1;
            return;
        }
        if (c.digits == data.digits) {
            ++c.count;
            c.first = std::min(c.first, line);
            c.last = std::max(c.last, line);
            return;
        }
    }
}

// Reads every second line and lets each successful one vote. The digits with the most votes win,
// and their first and last line are the range found; it fails when that range spans fewer than 10
// lines.
bool BarcodePrepare::scan(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, bool columns, Search search,
                          int& first, int& last, int& count) {
    const int lines = columns ? image.width : image.height;
    for (int k = 0; k < lines; k += 2) {
        const Line line = columns ? column(image, k) : row(image, k);
        const float t = threshold(line);
        // A line without contrast cannot hold the code and is spared the decoding.
        if (t == -1.0f)
            continue;
        widths(line, t, data);
        const bool read = search == Search::Vo ? decoder.DecodeLineAll(data, 0) : decoder.DecodeLine(data);
        if (read && std::any_of(data.digits.begin(), data.digits.end(), [](int32_t d) { return d != 0; }))
            vote(data, k);
        // Cleared so that the digits of this line cannot be counted for a later one.
        data.digits.fill(0);
    }
    if (candidates_[0].empty())
        return false;
    const Candidate* best = &candidates_[0];
    for (const Candidate& c : candidates_) {
        if (c.empty())
            break;
        // On equal counts the digits seen earlier stay ahead.
        if (c.count > best->count)
            best = &c;
    }
    first = best->first, last = best->last, count = best->count;
    return first != -1 && last != -1 && last - first >= 10;
}

// A reversed line counts its elements from the end: the start lies `lastElem` elements before its last one.
float BarcodePrepare::calcStartPoint(const DecodeData& data) {
    if (!data.reversed)
        return leadingWidth(data, data.firstElem);
    return leadingWidth(data, lastElement(data) - data.lastElem + 1);
}

// Counts lastElem itself, so the result is the far edge of that element, whereas the start
// excludes firstElem.
float BarcodePrepare::calcEndPoint(const DecodeData& data) {
    if (!data.reversed)
        return leadingWidth(data, data.lastElem + 1);
    return leadingWidth(data, lastElement(data) - data.firstElem + 1);
}

// Spreads the ten scan lines evenly over the range, leaving a tenth free at either end. For 100
// ... 200 the first is 110, the last 190 and the step 80 / 9, which puts the second at 118 and the
// third at 127.
bool BarcodePrepare::calcScanPos(DecodeData& data, int first, int last) {
    // An empty range succeeds and leaves scanPos as it was.
    if (last <= first)
        return true;
    const int span = last - first;
    if (span < 4)
        return false;
    // Too narrow for ten separate lines: all of them share the middle one.
    if (span <= 9) {
        data.scanPos.fill(first + span / 2);
        return true;
    }
    const int d = span / 10;
    const int p0 = first + d, p9 = last - d;
    const double step = double(p9 - p0) / 9.0;
    data.scanPos[0] = p0;
    for (int k = 1; k < 9; ++k)
        data.scanPos[k] = int(double(p0) + k * step);
    // Set directly, since the sum of the steps could be cut down to the pixel before.
    data.scanPos[9] = p9;
    return true;
}

// Takes the start point from the first row that read and the end point from the last one, so a
// tilted code has its corners on different rows. Each row is measured and decoded anew, because
// scan leaves `data` as its last line left it.
bool BarcodePrepare::findHorVo(const ImageView& image, DecodeData& data, BarcodeDecode& decoder) {
    int first = -1, last = -1, count = 0;
    if (!scan(image, data, decoder, false, Search::Vo, first, last, count))
        return false;
    Line line = row(image, first);
    float t = threshold(line);
    if (t != -1.0f) {
        widths(line, t, data);
        if (!decoder.DecodeLineAll(data, 0))
            data.digits.fill(0);
    }
    data.startPix = int(calcStartPoint(data));
    data.startLine = first;
    line = row(image, last);
    t = threshold(line);
    if (t != -1.0f) {
        widths(line, t, data);
        decoder.DecodeLine(data);
    }
    data.endPix = int(calcEndPoint(data));
    data.endLine = last;
    // The result needs no check: scan has made sure of a span of at least 10.
    calcScanPos(data, first, last);
    return true;
}

// Stricter than the search by rows, with at least 10 votes required. Start and end point both come
// from the first column that read.
bool BarcodePrepare::findVerVo(const ImageView& image, DecodeData& data, BarcodeDecode& decoder) {
    int first = -1, last = -1, count = 0;
    if (!scan(image, data, decoder, true, Search::Vo, first, last, count) || count < 10)
        return false;
    const Line line = column(image, first);
    const float t = threshold(line);
    if (t != -1.0f) {
        widths(line, t, data);
        if (!decoder.DecodeLineAll(data, 0))
            data.digits.fill(0);
    }
    data.startLine = first;
    data.startPix = int(calcStartPoint(data));
    // Decodes the same widths again before the end point is taken, as calcEndPoint depends on the
    // element range in `data`.
    if (t != -1.0f)
        decoder.DecodeLine(data);
    data.endLine = last;
    data.endPix = int(calcEndPoint(data));
    return calcScanPos(data, first, last);
}

// Widens the range found to the height or width of the expected area, keeping it centred on the
// lines that read.
bool BarcodePrepare::findNG(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, bool columns,
                            const vorn::Drect& area) {
    int first = -1, last = -1, count = 0;
    if (!scan(image, data, decoder, columns, Search::NG, first, last, count))
        return false;
    const int span = last - first;
    const int n = columns ? image.width : image.height;
    const double lo = columns ? area.x0 : area.y0, hi = columns ? area.x1 : area.y1;
    const double h = hi - lo;
    if (h > 0 && h > span && int(hi) >= first && int(lo) <= last && last <= n - n / 20 && first >= n / 20) {
        const int centre = first + span / 2, half = int(h * 0.5);
        first = std::max(1, centre - half);
        last = std::min(n - 1, centre + half);
    }
    return calcScanPos(data, first, last);
}

// A known direction, 0 for rows and 1 for columns, is the only one tried. Otherwise rows come
// first, and the direction that succeeds is stored for the calls that follow.
bool BarcodePrepare::findCodeVo(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, BarcodeMain&) {
    if (!image.readable())
        return false;
    if (data.scanDir == 0)
        return findHorVo(image, data, decoder);
    if (data.scanDir == 1)
        return findVerVo(image, data, decoder);
    if (findHorVo(image, data, decoder)) {
        data.scanDir = 0;
        return true;
    }
    if (findVerVo(image, data, decoder)) {
        data.scanDir = 1;
        return true;
    }
    return false;
}

// Unlike findCodeVo, a known direction only decides which one is tried first; the other follows if
// it fails.
bool BarcodePrepare::findCodeNG(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, BarcodeMain&,
                                const vorn::Drect& area) {
    if (!image.readable())
        return false;
    const int known = data.scanDir;
    const bool columnsFirst = known == 1;
    for (bool columns : {columnsFirst, !columnsFirst})
        if (findNG(image, data, decoder, columns, area)) {
            data.scanDir = columns ? 1 : 0;
            return true;
        }
    // Neither direction read, so the stored one is given up and the next search starts without it.
    if (known == 0 || known == 1)
        data.scanDir = -1;
    return false;
}

// The 20 pixels across the centre of the middle row (or down the middle column): one threshold for every line, and
// only when the centre holds a symbol's contrast with its middle well inside the white level.
float BarcodePrepare::centreThreshold(const ImageView& image, int bytesPerPixel, bool columns) const {
    // The window begins 10 pixels before the centre, so a side of 20 pixels is the least that
    // holds it.
    if (!image.readable() || bytesPerPixel != image.bytesPerPixel || image.width <= 19 || image.height <= 19)
        return -1.0f;
    int lo = 255, hi = 0;
    for (int k = 0; k < 20; ++k) {
        const int v = columns ? image.at(image.width / 2, image.height / 2 - 10 + k)
                              : image.at(image.width / 2 - 10 + k, image.height / 2);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const float a = float(std::max(lo - black_, 0)), b = float(std::max(hi - black_, 0));
    const float middle = (a + b) * 0.5f;
    // With a white level of 200 the middle has to lie between 40 and 160.
    if (a > 0.6f * b || middle < 0.2f * float(white_) || middle > 0.8f * float(white_))
        return -1.0f;
    return middle + 0.001f;
}

float BarcodePrepare::middleGThor(const ImageView& image, int bytesPerPixel) const {
    return centreThreshold(image, bytesPerPixel, false);
}

float BarcodePrepare::middleGTver(const ImageView& image, int bytesPerPixel) const {
    return centreThreshold(image, bytesPerPixel, true);
}

// The first line from the front and the first from the back that read at the centre's threshold or up to two grey
// levels either side of it; the ten scan lines lie between them.
bool BarcodePrepare::findCentre(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, bool columns) {
    const float t = centreThreshold(image, image.bytesPerPixel, columns);
    if (t == -1.0f)
        return false;
    const int lines = columns ? image.width : image.height;
    auto reads = [&](int k) {
        const Line line = columns ? column(image, k) : row(image, k);
        // Stops at the first threshold that reads, and `data` keeps the widths and the reading
        // from that one.
        for (float offset : {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f}) {
            widths(line, t + offset, data);
            if (decoder.DecodeLine(data))
                return true;
        }
        return false;
    };
    int first = -1, last = -1;
    for (int k = 0; k < lines && first < 0; k += 2)
        if (reads(k))
            first = k;
    if (first < 0)
        return false;
    // Runs inwards from the far edge, so the first line that reads is the outermost on that side.
    for (int k = lines - 1; k >= 0 && last < 0; k -= 2)
        if (reads(k))
            last = k;
    if (last < 0) // the lines from the back never meet the first one that reads
        last = first;
    return calcScanPos(data, first, last);
}

bool BarcodePrepare::findCodeHor(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, BarcodeMain&) {
    return findCentre(image, data, decoder, false);
}

bool BarcodePrepare::findCodeVer(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, BarcodeMain&) {
    return findCentre(image, data, decoder, true);
}

// Chooses the direction as findCodeVo does, but by the centre's threshold instead of votes.
bool BarcodePrepare::findCode(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, BarcodeMain& grade) {
    if (data.scanDir == 0)
        return findCodeHor(image, data, decoder, grade);
    if (data.scanDir == 1)
        return findCodeVer(image, data, decoder, grade);
    if (findCodeHor(image, data, decoder, grade)) {
        data.scanDir = 0;
        return true;
    }
    if (findCodeVer(image, data, decoder, grade)) {
        data.scanDir = 1;
        return true;
    }
    return false;
}

// One profile of line `line`: sample j is the 3 x 3 neighbourhood centred on pixel j + 1 along the line, the centre
// weighted 1, the edges w and the corners w², over r², with r the aperture's side limited to 1 ... 3 pixels.
void BarcodePrepare::profile(uint8_t* out, const ImageView& image, bool rows, int line, float side) const {
    const int length = rows ? image.width : image.height;
    const int across = rows ? image.height : image.width;
    const float r = std::clamp(side, 1.0f, 3.0f);
    // The weights add up to 1 + 4w + 4w² = r², so an even area keeps its grey level. A side of 1
    // gives w = 0 and leaves just the centre pixel, a side of 3 gives w = 1 and the plain mean of
    // nine, and a side of 2 weighs the edges 0.5 and the corners 0.25.
    const float w = (r - 1.0f) * 0.5f;
    auto pixel = [&](int along, int l) {
        l = std::clamp(l, 0, across - 1); // the scan line may lie on the picture's edge
        return float(rows ? image.at(along, l) : image.at(l, along));
    };
    const int m = line;
    for (int x = 2; x < length; ++x) {
        const float centre = pixel(x - 1, m);
        const float edges = pixel(x - 2, m) + pixel(x, m) + pixel(x - 1, m - 1) + pixel(x - 1, m + 1);
        const float corners = pixel(x - 2, m - 1) + pixel(x, m - 1) + pixel(x - 2, m + 1) + pixel(x, m + 1);
        const float value = (centre + w * edges + w * w * corners) / (r * r) + 0.5f;
        // The black level comes off after rounding, and anything darker than it becomes 0.
        out[x - 2] = uint8_t(std::clamp(int(value) - black_, 0, 255));
    }
    // The last two samples repeat the last one computed, so that the grading never reads stale bytes.
    out[length - 2] = out[length - 1] = out[length - 3];
}

// Writes the ten profiles back to back, each as long as a line, so `profiles` must hold ten times
// the width for rows or the height for columns. An unreadable or too short picture writes nothing
// and still returns true.
bool BarcodePrepare::createData(uint8_t* profiles, const ImageView& image, const DecodeData& data) const {
    if (!image.readable())
        return true;
    const bool rows = data.scanDir == 0;
    const int length = rows ? image.width : image.height;
    if (length <= 2)
        return true;
    const float side = apertureSide(rows ? resolutionX : resolutionY);
    for (int k = 0; k < 10; ++k)
        profile(profiles + size_t(k) * length, image, rows, data.scanPos[k], side);
    return true;
}

// One profile of a chosen row, with or without the aperture. A row outside the picture or an `out`
// shorter than the row is refused before anything is written.
bool BarcodePrepare::calcScanProfileHor(bool aperture, const ImageView& image, std::span<uint8_t> out, int row) const {
    if (!image.readable() || image.width <= 2 || row < 0 || row >= image.height || out.size() < size_t(image.width))
        return false;
    profile(out.data(), image, true, row, aperture ? apertureSide(resolutionX) : 1.0f);
    return true;
}

// The counterpart for a column, where `out` must hold the picture's height and the vertical
// resolution sets the aperture.
bool BarcodePrepare::calcScanProfileVer(bool aperture, const ImageView& image, std::span<uint8_t> out,
                                        int column) const {
    if (!image.readable() || image.height <= 2 || column < 0 || column >= image.width ||
        out.size() < size_t(image.height))
        return false;
    profile(out.data(), image, false, column, aperture ? apertureSide(resolutionY) : 1.0f);
    return true;
}

namespace {

// The side in millimetres of the square with the area of a circle `diameter` mil across.
float apertureSideMm(float diameter) {
    // A diameter of 6 mil has an area of 28.27 square mil, a side of 5.32 mil and so 0.135 mm, at
    // 0.0254 mm to the mil.
    const float area = diameter * diameter * 3.1416f * 0.25f;
    return std::sqrt(area) * 0.0254f;
}

} // namespace

// Millimetres times resolution give pixels: 0.135 mm at 10 pixels per millimetre is 1.35. The
// aperture is never smaller than one pixel.
float BarcodePrepare::calcAperturSizeHor(float diameter) const {
    return std::max(apertureSideMm(diameter) * resolutionX, 1.0f);
}

float BarcodePrepare::calcAperturSizeVer(float diameter) const {
    return std::max(apertureSideMm(diameter) * resolutionY, 1.0f);
}

} // namespace barcode
