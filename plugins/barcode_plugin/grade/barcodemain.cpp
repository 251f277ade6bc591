/*
 * Measures ten grey-value profiles and condenses them into one record of digits, parameters,
 * grades and positions. checkParam first looks for a reference line, then measureLine fills the
 * per-line arrays, and IntToExt combines those arrays, so it must run after checkParam. DecodeData
 * is shared scratch space: calcWths1 refills the widths, the decoder interprets them, and the
 * module width, start, end and quiet zones are then derived from what that decode left. These
 * steps must therefore stay in this order for each line.
 */
#include "plugins/barcode_plugin/grade/barcodemain.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace barcode {

namespace {

// Widths add up from sample 0, so the sum is the position where element `end` begins: widths 10,
// 2, 3 put element 2 at 12. An `end` of 0 or less gives 0.
float sumBefore(const DecodeData& data, int end) {
    float sum = 0;
    for (int i = 0; i < std::min(end, maxElements); ++i)
        sum += data.widths[i];
    return sum;
}

// The symbol in profile order: its first and last data element and the guard and quiet zone on each side.
struct ProfileSpan {
    int first, last;
    int guardLeft, guardRight;
    float zoneLeft, zoneRight; ///< modules
};

} // namespace

float BarcodeMain::decodeWidth(const DecodeData& data, int i) {
    if (i < 0 || i >= maxElements)
        return 0.0f;
    if (!data.reversed)
        return data.widths[i];
    const int n = data.length();
    // The widths stay in profile order even for a reversed symbol, so with n = 61 decode element 0
    // is read from widths[60].
    return i < n ? data.widths[n - 1 - i] : 0.0f;
}

// The negative default becomes V = -1000 in measureLine and grades 0, so a symbology without its
// own decodability cannot pass.
float BarcodeMain::calcV(DecodeData&, BarcodeDecode&) {
    return -1.0f;
}
float BarcodeMain::calcBWthSquare(DecodeData&) {
    return 0.0f;
}
float BarcodeMain::calcModWthSquare(DecodeData&) {
    return 0.0f;
}
float BarcodeMain::getLeftHzWth(DecodeData&) {
    return 0.0f;
}
float BarcodeMain::getRightHzWth(DecodeData&) {
    return 0.0f;
}
// This number serves twice: calcQzonePos and quietZoneCheck skip that many elements, while
// startPoint and endPoint count it as modules. Both agree only for guard elements one module wide.
int BarcodeMain::getLeftTzMod(DecodeData&) {
    return 3;
}
int BarcodeMain::getRightTzMod(DecodeData&) {
    return 3;
}

float BarcodeMain::calcStartPoint(DecodeData& data, float x) {
    return startPoint(data, x, 1.0f);
}
float BarcodeMain::calcEndPoint(DecodeData& data, float x, int length) {
    return endPoint(data, x, length, 1.0f);
}
int BarcodeMain::checkQuietZones(DecodeData& data, float x) {
    return quietZoneCheck(data, x);
}

namespace {

// firstElem and lastElem count in decode order. For a reversed symbol they are mirrored and the
// sides swap: with n = 63, elements 4 to 55 become 7 to 58, and the right guard and zone move to
// the left.
ProfileSpan profileSpan(DecodeData& data, float hzL, float hzR, int tzL, int tzR) {
    if (!data.reversed)
        return {data.firstElem, data.lastElem, tzL, tzR, hzL, hzR};
    const int n = data.length();
    return {n - 1 - data.lastElem, n - 1 - data.firstElem, tzR, tzL, hzR, hzL};
}

} // namespace

float BarcodeMain::startPoint(DecodeData& data, float x, float margin) {
    const ProfileSpan s =
        profileSpan(data, getLeftHzWth(data), getRightHzWth(data), getLeftTzMod(data), getRightTzMod(data));
    // With data beginning at 100, a zone of 11, a margin of 1, a guard of 3 and x = 2, the start
    // is 100 - 15 * 2 = 70.
    return std::max(0.0f, sumBefore(data, s.first) - (s.zoneLeft + margin + float(s.guardLeft)) * x);
}

float BarcodeMain::endPoint(DecodeData& data, float x, int length, float margin) {
    const ProfileSpan s =
        profileSpan(data, getLeftHzWth(data), getRightHzWth(data), getLeftTzMod(data), getRightTzMod(data));
    // The limit is one past the last sample, not the last sample itself; measureLine steps back
    // from it.
    return std::min(float(length), sumBefore(data, s.last + 1) + (s.zoneRight + margin + float(s.guardRight)) * x);
}

QuietZones BarcodeMain::calcQzonePos(DecodeData& data, float x) {
    const ProfileSpan s =
        profileSpan(data, getLeftHzWth(data), getRightHzWth(data), getLeftTzMod(data), getRightTzMod(data));
    QuietZones z;
    // The guard is skipped by its measured widths here, not by nominal modules as in startPoint,
    // so the two can differ slightly. The outer ends are not limited to the profile, and leftStart
    // can be negative.
    z.leftEnd = sumBefore(data, s.first - s.guardLeft);
    z.leftStart = z.leftEnd - (s.zoneLeft + 1.0f) * x;
    z.rightStart = sumBefore(data, s.last + s.guardRight + 1);
    z.rightEnd = z.rightStart + (s.zoneRight + 1.0f) * x;
    return z;
}

// The quiet zones are the elements just beyond the guards, in decode order.
int BarcodeMain::quietZoneCheck(DecodeData& data, float x) {
    const int left = data.firstElem - getLeftTzMod(data) - 1;
    const int right = data.lastElem + getRightTzMod(data) + 1;
    int verdict = 0;
    // One sample of shortfall is tolerated: a zone of 11 modules at x = 2 needs 22 but passes from
    // 21. A negative index means that no element precedes the guard.
    if (left < 0 || decodeWidth(data, left) < getLeftHzWth(data) * x - 1.0f)
        verdict |= 1;
    const float r = decodeWidth(data, right);
    if (r == 0.0f || r < getRightHzWth(data) * x - 1.0f)
        verdict |= 2;
    return verdict;
}

// Elements alternate from a light element 0, so light ones have even and dark ones odd indices; a
// profile that starts dark leaves element 0 without whole samples. Once the list is full, further
// samples collect in the last element.
void BarcodeMain::calcWths1(const uint8_t* p, int length, float t, DecodeData& data) {
    data.widths.fill(0.0f);
    int i = 0;
    bool dark = false;
    auto add = [&](bool toDark) {
        if (dark != toDark && i + 1 < maxElements) {
            ++i;
            dark = toDark;
        }
        data.widths[i] += 1.0f;
    };
    for (int j = 0; j < length; ++j) {
        const float a = p[j];
        // Past the end the last sample is repeated, so the final sample counts whole unless it
        // equals the threshold.
        const float b = j + 1 < length ? p[j + 1] : a;
        const float c = j + 2 < length ? p[j + 2] : b;
        if (a < t && b < t) {
            add(true);
            continue;
        }
        if (a > t && b > t) {
            add(false);
            continue;
        }
        const bool aDark = a < t;
        // The sample after next is back on this side, so b is a lone crossing; a counts whole for
        // its own side instead of being divided as an edge.
        if ((c < t) == aDark && c != t) {
            add(aDark);
            continue;
        }
        // Equal samples get this far only when both lie on the threshold; the division below would
        // be by zero, so this one adds to no element.
        if (a == b)
            continue;
        // The edge sample is shared out in proportion: a = 180, b = 60, t = 100 gives 0.67 to the
        // current element and 0.33 to the next. The index moves on only when add meets the new
        // side.
        const float d = std::fabs(b - a);
        data.widths[i] += std::fabs(a - t) / d;
        data.widths[std::min(i + 1, maxElements - 1)] += std::fabs(b - t) / d;
    }
}

// Light elements take even slots and dark ones odd slots, as in calcWths1. Unfilled slots keep
// 999, so a window that starts dark or has fewer than 35 elements returns 999, which grades 0.
float BarcodeMain::chkDef(const uint8_t* w, int count, int sc, float t) {
    std::array<float, 61> slots;
    slots.fill(999.0f);
    int index = 0;
    bool dark = false, started = false;
    int extreme = 0, local = 0; // minimum and peak of a dark element, maximum and valley of a light one
    auto close = [&] {
        if (index > 60)
            return;
        const bool none = dark ? local == 0 : local == 999;
        // An element without an inner peak or valley has no defect. A light one with maximum 200
        // and valley 170 gives 30 / 150 * 100 = 20 percent at a contrast of 150.
        slots[index] = none || sc == 0 ? 0.0f : float(std::abs(local - extreme)) / float(sc) * 100.0f;
    };
    auto open = [&](bool toDark) {
        dark = toDark;
        extreme = toDark ? 999 : -1;
        local = toDark ? 0 : 999;
    };
    for (int j = 0; j < count; ++j) {
        const int v = w[j];
        const bool d = float(v) < t;
        if (!started) {
            started = true;
            open(d);
            if (d)
                index = 1;
        } else if (d != dark) {
            close();
            if (++index > 60)
                break;
            open(d);
        }
        // A peak (or valley) is a local one: a sample on the edge into or out of its element is neither, else every
        // symbol whose edges take more than one sample would show half its contrast as a defect.
        const int next = j + 1 < count ? w[j + 1] : v;
        const int previous = j > 0 ? w[j - 1] : v;
        if (dark) {
            extreme = std::min(extreme, v);
            if (v >= next && v >= previous && v > local)
                local = v;
        } else {
            extreme = std::max(extreme, v);
            if (v <= next && v <= previous && v < local)
                local = v;
        }
    }
    // No crossing follows the last element, so it is closed here.
    if (started && index <= 60)
        close();
    return *std::max_element(slots.begin(), slots.begin() + 35);
}

int BarcodeMain::gradeRmin(int rmin, int rmax) {
    // The halving is in integers: an rmax of 901 allows an rmin of up to 450.
    return rmin <= rmax / 2 ? 4 : 0;
}
int BarcodeMain::gradeSC(int v) {
    return v >= 700 ? 4 : v >= 550 ? 3 : v >= 400 ? 2 : v >= 200 ? 1 : 0;
}
int BarcodeMain::gradeECmin(int v) {
    return v >= 150 ? 4 : 0;
}
int BarcodeMain::gradeMod(int v) {
    return v >= 700 ? 4 : v >= 600 ? 3 : v >= 500 ? 2 : v >= 400 ? 1 : 0;
}
int BarcodeMain::gradeDef(int v) {
    return v <= 150 ? 4 : v <= 200 ? 3 : v <= 250 ? 2 : v <= 300 ? 1 : 0;
}
int BarcodeMain::gradeV(int v) {
    return v >= 620 ? 4 : v >= 500 ? 3 : v >= 370 ? 2 : v >= 250 ? 1 : 0;
}
int BarcodeMain::gradeD(int v) {
    return v >= 1 ? 4 : 0;
}

int16_t BarcodeMain::gradeOverall(int rmax, const LineRecord& l) {
    const int g = std::min({gradeRmin(l.Rmin, rmax), gradeSC(l.SC), gradeECmin(l.ECmin), gradeMod(l.Mod),
                            gradeDef(l.Def), gradeV(l.V), gradeD(l.D)});
    // Tenths keep the average in IntToExt finer than a whole grade.
    return int16_t(g * 10);
}

// Tries the threshold at the middle of the 50 samples around the profile's centre and four neighbours.
bool BarcodeMain::decodeAtCentre(const uint8_t* p, int length, DecodeData& data, BarcodeDecode& decoder) {
    const int from = std::max(0, length / 2 - 25), to = std::min(length, from + 50);
    if (from >= to)
        return false;
    const auto [lo, hi] = std::minmax_element(p + from, p + to);
    const float t = float(int(*lo) + int(*hi)) * 0.5f;
    for (float step : {-4.0f, -2.0f, 0.0f, 2.0f, 4.0f}) {
        // The steps apply only above 4, which keeps the threshold positive; at or below 4 the five
        // tries are identical.
        calcWths1(p, length, t > 4.0f ? t + step : t, data);
        // The widths and the decode of the first threshold that reads stay in `data` for the
        // caller; after a failure it holds the last try.
        if (decoder.DecodeLineAll(data, 1))
            return true;
    }
    return false;
}

// Two passes are needed because a line that does not decode borrows its extent from the reference,
// which may lie further down the list.
bool BarcodeMain::checkParam(const ImageView& image, DecodeData& data, BarcodeDecode& decoder, const uint8_t* profiles,
                             int16_t span) {
    vertical_ = data.scanDir == 1;
    const int length = vertical_ ? image.height : image.width;
    // Nothing may remain from an earlier call: if no profile decodes at its centre, these zeros
    // give each undecoded line an empty window and thereby grade 0.
    refStart_ = refEnd_ = 0;
    refZones_ = {};
    for (int k = 0; k < 10; ++k) {
        if (!decodeAtCentre(profiles + size_t(k) * length, length, data, decoder))
            continue;
        const float x = calcModWthSquare(data);
        refStart_ = calcStartPoint(data, x);
        refEnd_ = calcEndPoint(data, x, length);
        refZones_ = calcQzonePos(data, x);
        break;
    }
    bool last = false;
    for (int k = 0; k < 10; ++k) {
        lineCoord_[k] = data.scanPos[k];
        measureLine(k, profiles + size_t(k) * length, length, data, decoder, span);
        last = lines_[k].D > 0;
    }
    return last;
}

namespace {

struct Window {
    int from, count;
};

// The lowest and highest grey values of the elements that the window's samples form on each side of `t`, and the
// smallest contrast between completed neighbours: 999 when no two were completed, -1 when there were too many.
int edgeContrast(const uint8_t* p, Window w, float t) {
    std::array<int, 66> values;
    values.fill(999);
    int index = 0, ec = 999;
    bool dark = false, started = false;
    for (int j = 0; j < w.count; ++j) {
        const int v = p[w.from + j];
        const bool d = float(v) < t;
        if (!started) {
            started = true;
            dark = d;
            index = d ? 1 : 0;
        } else if (d != dark) {
            dark = d;
            if (++index > 64)
                return -1;
            // Only now are both neighbours complete; the window's last element is never compared.
            // If the window starts dark, slot 0 is still 999, and its difference of at least 744
            // cannot undercut a real contrast of at most 255.
            if (index >= 2)
                ec = std::min(ec, std::abs(values[index - 1] - values[index - 2]));
        }
        int& slot = values[index];
        // A light element is represented by its highest sample and a dark one by its lowest; 999
        // marks an empty slot.
        slot = slot == 999 ? v : dark ? std::min(slot, v) : std::max(slot, v);
    }
    return ec;
}

} // namespace

// The first decode only supplies an estimate of the extent. The global threshold then comes from
// the symbol and its quiet zones alone, and the decode with that threshold is the one that counts.
void BarcodeMain::measureLine(int k, const uint8_t* p, int length, DecodeData& data, BarcodeDecode& decoder,
                              int16_t span) {
    decodeAtCentre(p, length, data, decoder);
    float x = calcModWthSquare(data);
    float start = calcStartPoint(data, x), end = calcEndPoint(data, x, length);
    const int s0 = std::clamp(int(start), 0, std::max(0, length - 1));
    const int n = int(end - float(s0));
    // At least one sample must remain, since minmax_element on an empty range would return
    // iterators that cannot be read.
    const int m = std::clamp(n, 1, length - s0);
    const auto [lo, hi] = std::minmax_element(p + s0, p + s0 + m);
    const float gt = float(int(*lo) + int(*hi)) * 0.5f;

    calcWths1(p, length, gt, data);
    const bool decoded = decoder.DecodeLineAll(data, 1);
    decodable_[k] = decoded;
    // The widths were refilled at the new threshold, so the module width and the positions are
    // derived again.
    x = calcModWthSquare(data);
    QuietZones zones = refZones_;
    if (decoded) {
        start = calcStartPoint(data, x);
        end = calcEndPoint(data, x, length);
        zones = calcQzonePos(data, x);
    } else {
        start = refStart_;
        end = refEnd_;
    }
    // The end point may be one past the last sample; the record has to name an existing pixel.
    if (int(end) == length)
        end -= 1.0f;
    zones_[k] = zones;
    LineRecord& line = lines_[k];
    const int c = lineCoord_[k];
    const int16_t a = int16_t(int(start)), b = int16_t(int(end));
    line.startX = vertical_ ? int16_t(c) : a;
    line.startY = vertical_ ? a : int16_t(c);
    line.endX = vertical_ ? int16_t(c) : b;
    line.endY = vertical_ ? b : int16_t(c);

    verdict_[k] = checkQuietZones(data, x);
    const bool valid = decoded && verdict_[k] == 0;

    const int from = std::clamp(int(start), 0, length);
    // Start 70.6 and end 300.2 give 229 samples from 70. The limits keep the window inside the
    // profile even with borrowed positions.
    const Window win{from, std::clamp(int(end - start), 0, length - from)};
    int rmin = 0, rmax = 0;
    if (win.count > 0) {
        const auto [wl, wh] = std::minmax_element(p + win.from, p + win.from + win.count);
        rmin = *wl, rmax = *wh;
    }
    const int sc = rmax - rmin;
    const int ec = edgeContrast(p, win, gt);
    int ecmin = 0, mod = 0;
    // Too many elements: a contrast of -1 goes through the usual scaling, and both values grade 0.
    if (ec < 0) {
        ecmin = -1000 / span;
        mod = sc > 0 ? -1000 / sc : -1000;
    } else {
        ecmin = ec * 1000 / span;
        // Without two completed neighbours, ec is still 999 and says nothing about contrast, so
        // Mod is set to a failing value. Otherwise ec = 90 with sc = 150 gives 600.
        mod = ec == 999 || sc == 0 ? -1000 : int(1000.0f * float(ec) / float(sc));
    }
    line.Rmin = int16_t(rmin * 1000 / span);
    line.SC = int16_t(sc * 1000 / span);
    line.ECmin = int16_t(ecmin);
    line.Mod = int16_t(mod);
    line.V = int16_t(int(calcV(data, decoder) * 1000.0f));
    // Percent times ten is per mille, the unit of the other parameters: 12.5 becomes 125.
    line.Def = int16_t(int(chkDef(p + win.from, win.count, sc, gt) * 10.0f));
    line.D = valid ? 1000 : 0;
    for (int i = 0; i < 13; ++i)
        line.digits[i] = decoded ? int16_t(data.digits[i]) : int16_t(-1);
    line.grade = gradeOverall(rmax * 1000 / span, line);
}

// Orientation, search rectangle, zoom factors and the per-line arrays are left as they are, which
// the callers in analyse.cpp rely on.
void BarcodeMain::clearBuffer(verify_data& r) {
    std::fill(std::begin(r.Digits), std::end(r.Digits), int16_t(-1));
    r.Rmin = r.SC = r.ECmin = r.Mod = r.Def = r.V = r.D = r.Overall = 0;
    r.StartX = r.StartY = r.EndX = r.EndY = 0;
}

namespace {

// An all-zero line counts as blank, because that is how a LineRecord starts out. Single unknown
// digits are accepted here but not by allKnown.
bool holdsDigits(const LineRecord& l) {
    const bool allUnknown = std::all_of(l.digits.begin(), l.digits.end(), [](int16_t d) { return d == -1; });
    const bool allZero = std::all_of(l.digits.begin(), l.digits.end(), [](int16_t d) { return d == 0; });
    return !allUnknown && !allZero;
}

bool allKnown(const LineRecord& l) {
    return std::none_of(l.digits.begin(), l.digits.end(), [](int16_t d) { return d == -1; }) &&
           !std::all_of(l.digits.begin(), l.digits.end(), [](int16_t d) { return d == 0; });
}

} // namespace

void BarcodeMain::IntToExt(verify_data& r) const {
    const LineRecord* chosen = nullptr;
    for (const LineRecord& l : lines_)
        if (!chosen && l.D > 0)
            chosen = &l;
    for (const LineRecord& l : lines_)
        if (!chosen && allKnown(l))
            chosen = &l;
    if (!chosen)
        chosen = &lines_[0];
    bool consistent = true;
    for (int k = 1; k < 10; ++k)
        if (holdsDigits(lines_[k]) && lines_[k].digits != chosen->digits)
            consistent = false;
    for (int i = 0; i < 13; ++i)
        r.Digits[i] = consistent ? chosen->digits[i] : int16_t(-1);

    // The limits let the first line replace them. The worst value of each parameter is kept, so
    // the reported set can come from different lines and need not match the overall grade.
    r.Rmin = r.Def = std::numeric_limits<int16_t>::min();
    r.SC = r.ECmin = r.Mod = r.V = r.D = std::numeric_limits<int16_t>::max();
    int grades = 0;
    for (const LineRecord& l : lines_) {
        r.Rmin = std::max(r.Rmin, l.Rmin);
        r.Def = std::max(r.Def, l.Def);
        r.SC = std::min(r.SC, l.SC);
        r.ECmin = std::min(r.ECmin, l.ECmin);
        r.Mod = std::min(r.Mod, l.Mod);
        r.V = std::min(r.V, l.V);
        r.D = std::min(r.D, l.D);
        grades += l.grade;
    }
    // Nine lines at 40 and one at 30 give 390 / 10 = 39, a grade of 3.9.
    r.Overall = consistent ? int16_t(grades / 10) : int16_t(0);

    int x0 = lines_[0].startX, x1 = lines_[0].endX, y0 = lines_[0].startY, y1 = lines_[9].startY;
    for (const LineRecord& l : lines_) {
        x0 = std::min<int>(x0, l.startX);
        x1 = std::max<int>(x1, l.endX);
    }
    if (r.Orientation == 0) {
        // The rectangle grows on both sides by an eighth of the distance between the first and
        // last line: 100 to 180 becomes 90 to 190.
        const int grow = (y1 - y0) / 8;
        y0 = std::max(0, y0 - grow);
        y1 += grow;
    } else if (r.Orientation == 1) {
        y0 = lines_[0].startY, y1 = lines_[0].endY;
        for (const LineRecord& l : lines_) {
            y0 = std::min<int>(y0, l.startY);
            y1 = std::max<int>(y1, l.endY);
        }
        const int grow = (x1 - x0) / 8;
        x0 -= grow;
        x1 += grow;
    }
    r.StartX = int16_t(x0), r.StartY = int16_t(y0), r.EndX = int16_t(x1), r.EndY = int16_t(y1);
    // analyseImage reads this field as its search area, so a record passed in again searches where
    // the symbol was found.
    r.BcRect = vorn::Drect{double(x0), double(y0), double(x1), double(y1)};

    for (int k = 0; k < 10; ++k) {
        r.LineDecodable[k] = decodable_[k] ? 1 : 0;
        r.QuietzoneQuality[k] = int16_t(verdict_[k]);
        r.ScanlinePos[k] = lineCoord_[k];
        r.ScanlineQuality[k] = lines_[k].grade;
        const QuietZones& z = zones_[k];
        const int c = lineCoord_[k];
        // The position along the profile goes to x for rows and to y for columns, and the line's
        // own coordinate fills the other. Fractions are cut off, and negative zone starts are
        // passed on.
        auto along = [&](float v, int32_t* xs, int32_t* ys) {
            (vertical_ ? ys : xs)[k] = int32_t(v);
            (vertical_ ? xs : ys)[k] = c;
        };
        along(z.leftStart, r.LeftQzStartX, r.LeftQzStartY);
        along(z.leftEnd, r.LeftQzEndX, r.LeftQzEndY);
        along(z.rightStart, r.RightQzStartX, r.RightQzStartY);
        along(z.rightEnd, r.RightQzEndX, r.RightQzEndY);
    }
}

} // namespace barcode
