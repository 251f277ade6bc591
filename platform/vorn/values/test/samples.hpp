// Awkward values of every column type, for the tests of the text and wire forms.
#pragma once

#include "platform/vorn/values/record.hpp"

namespace vorn::samples {

/// An image whose bytes count up from 1.
inline image ramp(ImageKind kind, int32_t width, int32_t height) {
    image picture(kind, width, height);
    uint8_t next = 0;
    for (uint8_t& byte : picture.writableBytes())
        byte = ++next;
    return picture;
}

inline Mrcrd nested(int depth) {
    Mrcrd list(Rcrddscr("Inner:mrcrd"), 1);
    if (depth > 2)
        list.set(0, "Inner", nested(depth - 1));
    return list;
}

/// The zero of each type, extremes and texts full of separators, and a list that holds them all.
inline std::vector<Value> all() {
    const Str awkward = "a,b:c\\{d}\\";
    // clang-format off
    std::vector<Value> values{
        true, int8_t(-128), int16_t(-32768), INT32_MIN, uint8_t(255), uint16_t(65535), UINT32_MAX, UINT64_MAX,
        0.1 + 0.2, -0.0, 5e-324, 1.7976931348623157e308, -HUGE_VAL,
        awkward, Str("nul\0\xff", 5), Strpair{awkward, awkward},
        rgb(1, 2, 255), Lpnt{-1, 2}, Lrect{INT32_MIN, 2, 3, INT32_MAX}, Dpnt{1e-7, 1e22}, Drect{-0.5, 1.0 / 3, 2, 3},
        ymddate{2024, 2, 29}, hmstime{23, 59, 8},
        Mstr{""}, Mstr{"", ""}, Mstr{"\\e"}, Mstr{awkward, "", "x"}, Mstrpair{{"", ""}}, Mstrpair{{awkward, ""}, {"k", "v"}},
        ramp(ImageKind::Grey, 3, 2), ramp(ImageKind::Bgr, 2, 3), image(ImageKind::Bgr, 0, 7),
        Mrcrd(Rcrddscr(), 2), Mrcrd(Rcrddscr("Only:string"), 2), nested(Mrcrd::maxNesting - 1)};
    // clang-format on
    for (size_t type = 0; type < fieldTypeCount; ++type)
        values.push_back(zeroValue(FieldType(type)));

    std::vector<Column> columns;
    for (const Value& value : values)
        columns.emplace_back(awkward + std::to_string(columns.size()), typeOf(value));
    Mrcrd everything(Rcrddscr(columns), 3);
    for (size_t column = 0; column < values.size(); ++column)
        everything.setValue(1, column, values[column]);
    values.push_back(everything);
    return values;
}

} // namespace vorn::samples
