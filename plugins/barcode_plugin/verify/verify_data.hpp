// The record of one barcode verification, 576 bytes in every process: the client fills the request part (position,
// camera rectangle, search rectangle, orientation), the analysis adds the image scale, and the grading writes the
// digits, the grades and the geometry of the scan lines and quiet zones. Parameters are per mille of the
// reflectance span, grades tenths (0 ... 40 for F ... A).
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

/// A rectangle as the record keeps it, on a 4-byte bound where its doubles would want 8: it is read and written
/// whole, by value, never through a reference to its doubles.
struct RecordRect {
    unsigned char bytes[sizeof(vorn::Drect)];

    operator vorn::Drect() const {
        vorn::Drect r;
        std::memcpy(&r, bytes, sizeof r);
        return r;
    }
    RecordRect& operator=(const vorn::Drect& r) {
        std::memcpy(bytes, &r, sizeof r);
        return *this;
    }
};

#pragma pack(push, 4)
struct verify_data {
    int16_t Digits[13];        ///< 0 ... 9 in code order, -1 not read
    int16_t LineDecodable[10]; ///< per scan line: 1 decoded
    uint8_t reserved0[6];
    int16_t Rmin;
    int16_t SC;
    int16_t ECmin;
    int16_t Mod;
    int16_t Def;
    int16_t V;
    int16_t D; ///< 1000 decoded with valid quiet zones, else 0
    int16_t Overall;
    int16_t Orientation; ///< -1 unknown, 0 rows (bars upright), 1 columns (bars lying)
    uint8_t reserved1[2];
    int32_t ResultValid; ///< set once the record holds a finished verification; only such records are kept
    uint8_t reserved2[4];
    double ZoomFakX; ///< pixels per mm along the rows
    double ZoomFakY; ///< pixels per mm along the columns
    int16_t StartX, StartY, EndX, EndY;
    int32_t PosId;
    RecordRect Rect;              ///< the camera rectangle of the position
    RecordRect BcRect;            ///< the search area in, the found area out
    int16_t QuietzoneQuality[10]; ///< 0 both wide enough, 1 left too narrow, 2 right, 3 both
    int32_t ScanlinePos[10];      ///< the row (upright bars) or column (lying bars) of each scan line
    int16_t ScanlineQuality[10];  ///< tenths
    int32_t LeftQzStartX[10];
    int32_t LeftQzEndX[10];
    int32_t RightQzStartX[10];
    int32_t RightQzEndX[10];
    int32_t LeftQzStartY[10];
    int32_t LeftQzEndY[10];
    int32_t RightQzStartY[10];
    int32_t RightQzEndY[10];
    int32_t reserved3;
};
#pragma pack(pop)

static_assert(sizeof(verify_data) == 576);
static_assert(offsetof(verify_data, Rmin) == 52 && offsetof(verify_data, Overall) == 66);
static_assert(offsetof(verify_data, ResultValid) == 72 && offsetof(verify_data, ZoomFakX) == 80);
static_assert(offsetof(verify_data, StartX) == 96 && offsetof(verify_data, PosId) == 104);
static_assert(offsetof(verify_data, Rect) == 108 && offsetof(verify_data, BcRect) == 140);
static_assert(offsetof(verify_data, QuietzoneQuality) == 172 && offsetof(verify_data, ScanlinePos) == 192);
static_assert(offsetof(verify_data, ScanlineQuality) == 232 && offsetof(verify_data, LeftQzStartX) == 252);
static_assert(offsetof(verify_data, RightQzEndY) == 532);
