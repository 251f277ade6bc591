// What one image-processing process has lately delivered for one view. Three deliveries are kept, because the
// processes run apart by a format or two and only images of the same format are put together.
#pragma once

#include "platform/vorn/values/image.hpp"

#include <array>

namespace zel::ccm::multiliveview {

/// One partial image. Overlays are not kept, because the combined view sends none.
struct Imgdata {
    static constexpr int32_t noFormat = -1;

    int32_t mFormat = noFormat;
    vorn::image mImage;
    vorn::Drect mWorkarea; ///< the server's frame
    vorn::Drect mWorkrect; ///< what the image covers
    /// False if the view has changed since, or was changing: the image may then not show `mWorkrect`.
    bool mStable = false;
};

class SrcViewDscr {
public:
    explicit SrcViewDscr(std::string server) : m_Svr(std::move(server)) {}

    const std::string& server() const { return m_Svr; }
    /// The composition waits only for active sources.
    bool isActive() const { return m_Active; }
    /// The selected delivery has been painted over, and is drawn although the source is not active.
    bool isInvalid() const { return m_Invalid; }
    const Imgdata& selected() const { return m_Data[m_Sel]; }
    const Imgdata& latest() const { return m_Data[m_Cur]; }

    /// Takes the place of the oldest delivery, supersedes one of the same format and makes the source active.
    void refresh(Imgdata delivery);
    /// Selects the stable delivery of that format, if there is one.
    bool hasFormat(int32_t format);

    void startUpdating(bool activate);
    void stopUpdating(bool markLatestStable);
    void deactivate(vorn::rgb24 colour);
    void clearInvalid() { m_Invalid = false; }

private:
    static constexpr size_t ringSize = 3;

    std::string m_Svr;
    std::array<Imgdata, ringSize> m_Data;
    size_t m_Sel = 0;
    size_t m_Cur = ringSize - 1;
    bool m_Active = true;
    bool m_Invalid = false;
    bool m_Updating = false;
};

} // namespace zel::ccm::multiliveview
