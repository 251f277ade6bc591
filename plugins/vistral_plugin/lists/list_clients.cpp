#include "plugins/vistral_plugin/lists/list_clients.hpp"

using vorn::Mrcrd;
namespace Element = ilistdata::IdxValList;

int listmanclt::register_(const vorn::Buffer<Mrcrd>& list) {
    iterator = 0;
    if (!mirror) {
        mirror = list;
        if (Mrcrd* rows = mirror.get())
            rows->clear();
        return 0;
    }
    return mirror == list ? 0 : -1;
}

int listmanclt::unregister() {
    if (!mirror)
        return -1;
    mirror = {};
    iterator = 0;
    return 0;
}

void ListClients::announce(const Mrcrd& list, ilistdata::Server& port) {
    for (auto& [client, record] : clients_) {
        if (Mrcrd* mirror = record.mirror.get()) {
            copyList(*mirror, list);
            port.cbListChange(client);
        }
    }
}

void ListClients::fill(const vorn::cltpctxt& client, const Mrcrd& list) {
    if (Mrcrd* mirror = of(client).mirror.get())
        copyList(*mirror, list);
}

void ListClients::setIterators(std::int32_t position) {
    for (auto& [client, record] : clients_)
        record.iterator = position;
}

void ListClients::moveIterators(std::int32_t position, std::int32_t step) {
    for (auto& [client, record] : clients_)
        if (record.iterator >= position)
            record.iterator = std::max(0, record.iterator + step);
}

Mrcrd idxValList() {
    return Mrcrd(ilistdata::rdfIdxValList());
}

void copyList(Mrcrd& mirror, const Mrcrd& list) {
    if (mirror.descriptor().empty()) {
        mirror = list;
        return;
    }
    mirror.clear();
    mirror.appendAll(list);
}

namespace list_iterator {

bool first(listmanclt& client, std::size_t count) {
    client.iterator = 0;
    return count != 0;
}

bool next(listmanclt& client, std::size_t count) {
    ++client.iterator;
    return client.iterator >= 0 && std::size_t(client.iterator) < count;
}

bool last(listmanclt& client, std::size_t count) {
    client.iterator = count == 0 ? 0 : std::int32_t(count - 1);
    return count != 0;
}

std::optional<std::pair<std::int32_t, std::int32_t>> get(const listmanclt& client, const Mrcrd& list) {
    if (client.iterator < 0 || std::size_t(client.iterator) >= list.size())
        return std::nullopt;
    const auto element = list[client.iterator];
    return std::pair{element[Element::Idx], element[Element::Value]};
}

} // namespace list_iterator
