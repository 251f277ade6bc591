// What every server of position lists keeps of its clients: the list that each has registered as its mirror, which
// the server keeps equal to its own, and the client's iterator.
#pragma once

#include "ifaces/vistral_ifc/ilistdata.hpp"

#include <map>
#include <optional>

/// One attached client of a list server.
struct listmanclt {
    vorn::Buffer<vorn::Mrcrd> mirror; ///< none until `register_`
    std::int32_t iterator = 0;        ///< a position counted from 0; may stand outside the list

    /// 0 when `list` becomes the mirror (a first registration clears it) or already is; -1 when another one is.
    /// The iterator goes back to 0 in every case.
    int register_(const vorn::Buffer<vorn::Mrcrd>& list);
    /// -1 when nothing is registered.
    int unregister();
};

/// The client records of one served port, in the order of attachment.
class ListClients {
public:
    listmanclt& attach(const vorn::cltpctxt& client) { return clients_[client]; }
    void detach(const vorn::cltpctxt& client) { clients_.erase(client); }
    /// The record of an attached client; one is made for a client whose attach was not seen.
    listmanclt& of(const vorn::cltpctxt& client) { return clients_[client]; }

    /// Copies `list` into every registered mirror and calls each such client back, in the order of attachment.
    void announce(const vorn::Mrcrd& list, ilistdata::Server& port);
    /// Copies `list` into the mirror of `client`, if it has registered one.
    void fill(const vorn::cltpctxt& client, const vorn::Mrcrd& list);

    void setIterators(std::int32_t position);
    /// Each iterator at `position` or beyond moves by `step`, but not below 0.
    void moveIterators(std::int32_t position, std::int32_t step);

    auto begin() { return clients_.begin(); }
    auto end() { return clients_.end(); }

private:
    std::map<vorn::cltpctxt, listmanclt> clients_;
};

/// The element list in the order of the list, as `IdxValList` rows.
vorn::Mrcrd idxValList();

/// Replaces the rows of `mirror` by those of `list`, column by column; a mirror without columns takes the list's.
void copyList(vorn::Mrcrd& mirror, const vorn::Mrcrd& list);

/// The iterator requests over a whole list of `count` elements, as the plain list servers answer them.
namespace list_iterator {
bool first(listmanclt& client, std::size_t count);
bool next(listmanclt& client, std::size_t count);
bool last(listmanclt& client, std::size_t count);
/// The element at the iterator: (`Idx`, `Value`); nothing outside the list.
std::optional<std::pair<std::int32_t, std::int32_t>> get(const listmanclt& client, const vorn::Mrcrd& list);
} // namespace list_iterator
