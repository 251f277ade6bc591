/*
 * Keeps the latest verification results of each barcode position and writes them into records on
 * request. A verification record is converted, appended to the deque of its position and may push
 * out the oldest entries there; the getters read from the end, where the newest lies.
 * `getVerifyData` and `getParam` share the row layout of `writeRow`, and `ConDataToStruct` reads
 * the same fields back.
 */
#include "plugins/barcode_plugin/store/barcodedata.hpp"

#include "plugins/barcode_plugin/tables.hpp"

#include <algorithm>

namespace barcode {

namespace {

namespace T = tables::BcTest;

void writeRow(vorn::Mrcrd& r, std::size_t row, const dataStorage& d) {
    r.set(row, T::Rmin, d.Rmin);
    r.set(row, T::SC, d.SC);
    r.set(row, T::ECmin, d.ECmin);
    r.set(row, T::Mod, d.Mod);
    r.set(row, T::Def, d.Def);
    r.set(row, T::V, d.V);
    r.set(row, T::D, d.D);
    r.set(row, T::Overall, d.Overall);
    r.set(row, T::Orientation, d.Orientation);
    r.set(row, T::Rect, d.Rect);
    r.set(row, T::BcRect, d.BcRect);
}

bool emptyRect(const vorn::Drect& r) {
    return r.width() == 0 || r.height() == 0;
}

} // namespace

dataStorage VeryStrToStruct(const verify_data& v) {
    dataStorage d;
    d.SC = v.SC, d.Rmin = v.Rmin, d.ECmin = v.ECmin, d.Mod = v.Mod, d.Def = v.Def, d.V = v.V, d.D = v.D;
    d.Overall = v.Overall, d.Orientation = v.Orientation;
    std::copy(std::begin(v.Digits), std::end(v.Digits), d.HRI.begin());
    d.Rect = v.Rect;
    d.BcRect = v.BcRect;
    return d;
}

dataStorage ConDataToStruct(const vorn::Mrcrd& r) {
    dataStorage d;
    if (r.empty())
        return d;
    // A field that cannot be read becomes 0 or an empty rectangle instead of failing the
    // conversion.
    d.Rmin = r.tryGet(0, T::Rmin).value_or(0);
    d.SC = r.tryGet(0, T::SC).value_or(0);
    d.ECmin = r.tryGet(0, T::ECmin).value_or(0);
    d.Mod = r.tryGet(0, T::Mod).value_or(0);
    d.Def = r.tryGet(0, T::Def).value_or(0);
    d.V = r.tryGet(0, T::V).value_or(0);
    d.D = r.tryGet(0, T::D).value_or(0);
    d.Overall = r.tryGet(0, T::Overall).value_or(0);
    d.Orientation = r.tryGet(0, T::Orientation).value_or(0);
    d.Rect = r.tryGet(0, T::Rect).value_or(vorn::Drect{});
    d.BcRect = r.tryGet(0, T::BcRect).value_or(vorn::Drect{});
    return d;
}

const std::deque<dataStorage>& BarcodeData::stored(int32_t position) const {
    // Static because the function returns a reference, which has to outlive the call.
    static const std::deque<dataStorage> none;
    const auto it = history_.find(position);
    return it == history_.end() ? none : it->second;
}

void BarcodeData::setMaxConLen(int16_t length) {
    // A lower limit doesn't shorten stored results at once; the next `setVerifyData` of a position
    // does.
    if (length >= 1)
        maxLength_ = length;
}

void BarcodeData::setVerifyData(const verify_data& record) {
    dataStorage test = VeryStrToStruct(record);
    auto& tests = history_[record.PosId];
    // Done before old tests are dropped: with a limit of 1 the loop below empties the deque, and
    // the last rectangle would be gone.
    if (emptyRect(test.BcRect) && !tests.empty())
        test.BcRect = tests.back().BcRect;
    // A loop, since a lowered limit or `setTestData` can leave more than one test too many. It
    // stops one below the limit to make room for the new one.
    while (!tests.empty() && tests.size() >= std::size_t(maxLength_))
        tests.pop_front();
    tests.push_back(test);
}

int BarcodeData::getHRI(vorn::Mrcrd& record, int32_t position) {
    const auto& tests = stored(position);
    if (tests.empty()) {
        record.resize(0);
        return 0;
    }
    if (!record.resize(13))
        return 0;
    for (std::size_t i = 0; i < 13; ++i)
        record.set(i, tables::BcHri::HRI, tests.back().HRI[i]);
    return 1;
}

int BarcodeData::getVerifyData(vorn::Mrcrd& record, int32_t position) {
    const auto& tests = stored(position);
    if (!record.resize(1))
        return 0;
    writeRow(record, 0, tests.empty() ? dataStorage{} : tests.back());
    return tests.empty() ? 0 : 1;
}

int BarcodeData::getParam(vorn::Mrcrd& record, int16_t count, int32_t position) {
    const auto& tests = stored(position);
    const std::size_t kept = tests.size();
    if (kept == 0 || count <= 0) {
        record.resize(0);
        return 0;
    }
    const std::size_t n = std::min(kept, std::size_t(count));
    if (!record.resize(n))
        return 0;
    // Starts at the first of the newest `n`: with 5 kept and 3 wanted, indexes 2, 3 and 4 are
    // written, oldest first.
    for (std::size_t i = 0; i < n; ++i)
        writeRow(record, i, tests[kept - n + i]);
    return 1;
}

void BarcodeData::setTestData(int32_t position, int16_t count) {
    auto& tests = history_[position];
    for (int16_t i = 0; i < count; ++i) {
        dataStorage d;
        d.SC = int16_t(880 + i), d.Rmin = int16_t(60 + i), d.ECmin = int16_t(770 + i), d.V = int16_t(950 + i);
        d.Def = int16_t(40 + i), d.D = 1000, d.Mod = int16_t(660 + i), d.Overall = int16_t(32 + i);
        tests.push_back(d);
    }
}

std::size_t BarcodeData::tests(int32_t position) const {
    const auto it = history_.find(position);
    return it == history_.end() ? 0 : it->second.size();
}

} // namespace barcode
