// One view of the combined live view: its geometry, the clients that watch it, and its image, which is put together
// from the deliveries of the image-processing processes.
#pragma once

#include "platform/vorn/values/record.hpp"
#include "zel/src/ccm/multiliveview/partial_view.hpp"
#include "zel/src/ccm/multiliveview/src_view_dscr.hpp"

namespace zel::ccm::multiliveview {

class ViewDscr;

/// A client that has enabled views.
struct CltRep {
    /// Composed anew since the client's last refresh.
    std::vector<const ViewDscr*> m_ValidViews;

    void addValidView(const ViewDscr& view);
};

/// One row of the interface's view record.
struct ViewOrder {
    vorn::Drect rect;
    vorn::Lpnt size; ///< the image fits into this, with the aspect of `rect`
    int16_t quality = 0;
    int16_t repeat = 0;

    void appendTo(vorn::Mrcrd& views, const std::string& id) const;
};

class ViewDscr {
public:
    ViewDscr(std::string id, const ViewOrder& order);
    ViewDscr(const ViewDscr&) = delete;
    ViewDscr& operator=(const ViewDscr&) = delete;

    const std::string& id() const { return m_Id; }
    /// As the client asked for it.
    const ViewOrder& nominal() const { return m_Order; }
    /// With the rectangle that the image really covers: a whole number of pixels around the same centre.
    ViewOrder working() const { return {m_ViewRect, m_Order.size, m_Order.quality, m_Order.repeat}; }
    WholeView whole() const;
    const vorn::image& image() const { return m_Image; }
    int32_t format() const { return m_Format; }

    /// Returns whether the view has changed.
    bool update(const ViewOrder& order);

    /// Returns whether it is the first client.
    bool addClt(CltRep& client);
    /// Returns whether it was the last client.
    bool remClt(CltRep& client);

    /// Stores a delivery, and composes the view if that completes its format.
    void refreshSvrData(const std::string& server, Imgdata delivery);
    /// Null until the server has delivered.
    SrcViewDscr* findSvr(const std::string& server);
    /// If every active source has a stable delivery of the format: draws the image anew and queues it to the clients.
    bool compose(int32_t format);
    /// Composes a changed view from the format that it showed last.
    void setRefrUpd();

private:
    void resizeImage();
    void logGeometry(const char* operation) const;
    bool canFit(int32_t format);
    void fitAll();
    /// Where the source's image went; empty if nowhere.
    vorn::Lrect fit(const SrcViewDscr& source);
    /// Fills the column that two side by side parts leave between them.
    void closeSeams(std::vector<vorn::Lrect> parts);

    const std::string m_Id;
    ViewOrder m_Order;
    vorn::Drect m_ViewRect;
    std::vector<CltRep*> m_Clients;
    std::vector<SrcViewDscr> m_SrcViews;
    bool m_RefreshPending = false;
    vorn::image m_Image;
    int32_t m_Format = Imgdata::noFormat;
    double m_Scale = 1.0; ///< pixels per mm
};

} // namespace zel::ccm::multiliveview
