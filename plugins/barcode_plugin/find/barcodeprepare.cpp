#include "plugins/barcode_plugin/find/barcodeprepare.hpp"

#include <algorithm>
#include <cmath>

namespace barcode {

BarcodePrepare::BarcodePrepare(int16_t black, int16_t white)
    : black_(std::max<int16_t>(black, 0)), white_(white > 0 ? white : int16_t(1)) {}

bool BarcodePrepare::Candidate::empty() const {
    return std::all_of(digits.begin(), digits.end(), [](int32_t d) { return d == 0; });
}

BarcodePrepare::Line BarcodePrepare::row(const ImageView& image, int y) {
    const int offset = image.bytesPerPixel == 3 ? 2 : 0;
    return {image.data + y * image.stride + offset, image.bytesPerPixel, image.width};
}

BarcodePrepare::Line BarcodePrepare::column(const ImageView& image, int x) {
    const int offset = image.bytesPerPixel == 3 ? 2 : 0;
    return {image.data + x * image.bytesPerPixel + offset, image.stride, image.height};
}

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
    return float((a + b) * 0.5f + 0.001f);
}

float BarcodePrepare::calcGThor(const uint8_t* first, int count, ptrdiff_t stride) const {
    return threshold({first, stride, count});
}

bool BarcodePrepare::widths(Line line, float t, DecodeData& data) const {
    if (line.stride == 0)
        return false;
    data.widths.fill(0.0f);
    auto sample = [&](int j) { return float(std::max(int(line.first[j * line.stride]) - black_, 0)); };
    int i = 0;
    bool bar = false;
    auto add = [&](bool toBar) {
        if (bar != toBar && i + 1 < maxElements) {
            ++i;
            bar = toBar;
        }
        data.widths[i] += 1.0f;
    };
    float a = line.count > 0 ? sample(0) : 0, b = line.count > 1 ? sample(1) : 0;
    for (int j = 0; j + 2 < line.count; ++j) {
        const float e2 = sample(j + 2);
        const bool aDark = a<t, bDark = b<t, aLight = a> t, bLight = b> t;
        if ((aDark && bDark) || (aDark && bLight && e2 < t))
            add(true);
        else if ((aLight && bLight) || (aLight && bDark && e2 > t))
            add(false);
        else if (a != b) {
            const float d = std::fabs(a - b);
            data.widths[i] += std::fabs(t - a) / d;
            data.widths[std::min(i + 1, maxElements - 1)] += std::fabs(t - b) / d;
        }
        a = b;
        b = e2;
    }
    return true;
}

bool BarcodePrepare::calcWths1hor(const uint8_t* first, int count, float t, DecodeData& data, ptrdiff_t stride) const {
    return widths({first, stride, count}, t, data);
}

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

bool BarcodePrepare::scan(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, bool columns, Search search,
                          int& first, int& last, int& count) {
    const int lines = columns ? image.width : image.height;
    for (int k = 0; k < lines; k += 2) {
        const Line line = columns ? column(image, k) : row(image, k);
        const float t = threshold(line);
        if (t == -1.0f)
            continue;
        widths(line, t, data);
        const bool read = search == Search::Vo ? decoder.DecodeLineAll(data, 0) : decoder.DecodeLine(data);
        if (read && std::any_of(data.digits.begin(), data.digits.end(), [](int32_t d) { return d != 0; }))
            vote(data, k);
        data.digits.fill(0);
    }
    if (candidates_[0].empty())
        return false;
    const Candidate* best = &candidates_[0];
    for (const Candidate& c : candidates_) {
        if (c.empty())
            break;
        if (c.count > best->count)
            best = &c;
    }
    first = best->first, last = best->last, count = best->count;
    return first != -1 && last != -1 && last - first >= 10;
}

float BarcodePrepare::calcStartPoint(const DecodeData& data) {
    float sum = 0;
    if (!data.reversed) {
        for (int i = 0; i < data.firstElem && i < maxElements; ++i)
            sum += data.widths[i];
        return sum;
    }
    int l = 0;
    if (data.widths[0] != 0.0f && data.widths[1] != 0.0f)
        while (l + 1 < maxElements && data.widths[l + 1] != 0.0f)
            ++l;
    for (int i = 0; i <= l - data.lastElem; ++i)
        sum += data.widths[i];
    return sum;
}

float BarcodePrepare::calcEndPoint(const DecodeData& data) {
    float sum = 0;
    if (!data.reversed) {
        for (int i = 0; i <= data.lastElem && i < maxElements; ++i)
            sum += data.widths[i];
        return sum;
    }
    int l = 0;
    if (data.widths[0] != 0.0f && data.widths[1] != 0.0f)
        while (l + 1 < maxElements && data.widths[l + 1] != 0.0f)
            ++l;
    for (int i = 0; i <= l - data.firstElem; ++i)
        sum += data.widths[i];
    return sum;
}

bool BarcodePrepare::calcScanPos(DecodeData& data, int first, int last) {
    if (last <= first)
        return true;
    const int span = last - first;
    if (span < 4)
        return false;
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
    data.scanPos[9] = p9;
    return true;
}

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
    calcScanPos(data, first, last);
    return true;
}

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
    if (t != -1.0f)
        decoder.DecodeLine(data);
    data.endLine = last;
    data.endPix = int(calcEndPoint(data));
    return calcScanPos(data, first, last);
}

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
    if (known == 0 || known == 1)
        data.scanDir = -1;
    return false;
}

bool BarcodePrepare::createData(uint8_t* profiles, const ImageView& image, const DecodeData& data) const {
    if (!image.readable())
        return true;
    const bool rows = data.scanDir == 0;
    const int length = rows ? image.width : image.height;
    const int across = rows ? image.height : image.width;
    if (length <= 2)
        return true;
    const float s = 0.1350611f * (rows ? resolutionX : resolutionY);
    const float r = std::clamp(s, 1.0f, 3.0f);
    const float w = (r - 1.0f) * 0.5f;
    auto pixel = [&](int along, int line) {
        line = std::clamp(line, 0, across - 1); // the scan line may lie on the picture's edge
        return float(rows ? image.at(along, line) : image.at(line, along));
    };
    for (int k = 0; k < 10; ++k) {
        uint8_t* out = profiles + size_t(k) * length;
        const int m = data.scanPos[k];
        for (int x = 2; x < length; ++x) {
            const float centre = pixel(x - 1, m);
            const float edges = pixel(x - 2, m) + pixel(x, m) + pixel(x - 1, m - 1) + pixel(x - 1, m + 1);
            const float corners = pixel(x - 2, m - 1) + pixel(x, m - 1) + pixel(x - 2, m + 1) + pixel(x, m + 1);
            const float value = (centre + w * edges + w * w * corners) / (r * r) + 0.5f;
            out[x - 2] = uint8_t(std::clamp(int(value) - black_, 0, 255));
        }
        // The last two samples repeat the last one computed, so that the grading never reads stale bytes.
        out[length - 2] = out[length - 1] = out[length - 3];
    }
    return true;
}

} // namespace barcode
