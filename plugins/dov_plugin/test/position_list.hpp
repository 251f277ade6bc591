// The web video's positions as a test plays them: the list of position numbers, which keeps the mirror of the client
// that registered and tells it of a change, and the position data, one camera rectangle per position.
#pragma once

#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "platform/vorn/objects/testing/script.hpp"

#include <map>
#include <vector>

namespace test {

class PositionList {
public:
    explicit PositionList(const vorn::Str& address, std::vector<int32_t> values = {}) : values_(std::move(values)) {
        serveAt(server_, address);
    }

    /// Replaces the list and tells the registered client.
    void change(std::vector<int32_t> values) {
        values_ = std::move(values);
        mirror();
        server_.cbListChange();
    }

private:
    void mirror() {
        vorn::Mrcrd* rows = mirror_.get();
        if (!rows)
            return;
        rows->clear();
        for (size_t i = 0; i < values_.size(); ++i)
            rows->append().set(ilistdata::IdxValList::Idx, int32_t(i)).set(ilistdata::IdxValList::Value, values_[i]);
    }

    std::vector<int32_t> values_;
    vorn::Buffer<vorn::Mrcrd> mirror_;
    ilistdata::Server server_{
        {.register_ = [this](const vorn::cltpctxt& client, const vorn::Buffer<vorn::Mrcrd>& buffer) {
            mirror_ = buffer;
            mirror();
            client.respond(0);
        }}};
};

/// A position without a rectangle has no camera data.
class PositionData {
public:
    explicit PositionData(const vorn::Str& address) { serveAt(server_, address); }

    std::map<int32_t, vorn::Drect> rectangles;
    vorn::Str srcKey = "camTop";
    Script script;

private:
    iposdata::Server server_{{.query_data = [this](const vorn::cltpctxt& client, int32_t posId,
                                                   const vorn::Out<vorn::Mrcrd>& cameras, const vorn::Out<vorn::Mrcrd>&,
                                                   const vorn::Out<vorn::Mrcrd>&, const vorn::Out<vorn::Mrcrd>&,
                                                   const vorn::Out<vorn::Mrcrd>&, const vorn::Out<vorn::Mrcrd>&) {
        if (const auto rect = rectangles.find(posId); rect != rectangles.end())
            cameras->append().set(iposdata::VlCamera::SrcKey, srcKey).set(iposdata::VlCamera::CamRect, rect->second);
        script.serve(client, "query_data", {}, posId);
    }}};
};

} // namespace test
