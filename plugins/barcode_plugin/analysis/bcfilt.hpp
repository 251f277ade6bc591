// The image operator that finds and grades the symbol of a picture into a verification record.
#pragma once

#include "platform/vorn/images/operator.hpp"
#include "plugins/barcode_plugin/find/imageview.hpp"
#include "plugins/barcode_plugin/verify/verify_data.hpp"

namespace barcode {

/// A view of a framework picture as the finder reads it.
ImageView viewOf(const vorn::image& picture);

class bcfilt : public vorn::img1op {
public:
    explicit bcfilt(vorn::ImageKind kind = vorn::ImageKind::Bgr) : img1op(kind) {}
    void config(int8_t type, int16_t white, int16_t black, float quietZoneOffset, verify_data* result);
    /// Always 0; the outcome is in the record, and `outcome()` tells what the grading answered.
    int32_t exec(const vorn::image& picture, const vorn::Lrect& area) override;
    int outcome() const { return outcome_; }

private:
    int8_t type_ = 0;
    int16_t white_ = 0, black_ = 0;
    float quietZoneOffset_ = 1.0f;
    verify_data* result_ = nullptr;
    int outcome_ = -1;
};

/// The image operator that only finds the symbol: its orientation and area go into the record.
class bcfindfilt : public vorn::img1op {
public:
    explicit bcfindfilt(vorn::ImageKind kind = vorn::ImageKind::Bgr) : img1op(kind) {}
    void config(int8_t type, int16_t white, int16_t black, verify_data* result);
    /// 1 when found, -1 otherwise.
    int32_t exec(const vorn::image& picture, const vorn::Lrect& area) override;

private:
    int8_t type_ = 0;
    int16_t white_ = 0, black_ = 0;
    verify_data* result_ = nullptr;
};

} // namespace barcode
