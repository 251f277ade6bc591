// The results of the barcode verifications of one job, per barcode position: the latest ones, oldest first, up to a
// limit per position. Kept in memory only; a new job empties it.
#pragma once

#include "plugins/barcode_plugin/verify/verify_data.hpp"

#include "platform/vorn/values/record.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <map>

namespace barcode {

/// One stored verification; parameters per mille, `Overall` in tenths.
struct dataStorage {
    int16_t SC = 0, Rmin = 0, ECmin = 0, V = 0, Def = 0, D = 0, Mod = 0, Overall = 0, Orientation = 0;
    std::array<int16_t, 13> HRI{};
    vorn::Drect Rect{};
    vorn::Drect BcRect{};
};

/// The stored result of a verification record.
dataStorage VeryStrToStruct(const verify_data& record);
/// The stored result of row 0 of a record with the fields of a trend row; the digits are not read.
dataStorage ConDataToStruct(const vorn::Mrcrd& record);

class BarcodeData {
public:
    /// Values below 1 keep the limit.
    void setMaxConLen(int16_t length);
    int32_t maxConLen() const { return maxLength_; }

    /// Keeps the record under its `PosId`; a record without a barcode rectangle keeps the position's last one.
    void setVerifyData(const verify_data& record);
    /// The 13 digits of the latest test as rows of `HRI`: 1, or 0 and no rows when there is none.
    int getHRI(vorn::Mrcrd& record, int32_t position);
    /// The newest `count` tests, oldest first, as trend rows: 1, or 0 and no rows when there is none.
    int getParam(vorn::Mrcrd& record, int16_t count, int32_t position);
    /// The latest test in one row: 1, or 0 and a row of zeros.
    int getVerifyData(vorn::Mrcrd& record, int32_t position);
    void delPos(int32_t position) { history_.erase(position); }
    void eraseStorage() { history_.clear(); }
    /// Appends `count` made-up tests to a position, beyond the limit.
    void setTestData(int32_t position, int16_t count);

    std::size_t tests(int32_t position) const;

private:
    /// The results of a position, read without adding the position to the store.
    const std::deque<dataStorage>& stored(int32_t position) const;

    std::map<int32_t, std::deque<dataStorage>> history_;
    int32_t maxLength_ = 100;
};

} // namespace barcode
