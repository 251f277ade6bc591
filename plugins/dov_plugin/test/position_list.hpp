// The web video's list of position numbers as a test plays it: it keeps the mirror of the client that registered and
// tells it of a change.
#pragma once

#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "platform/vorn/objects/testing/script.hpp"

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

} // namespace test
