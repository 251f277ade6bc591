#include "ifaces/dataman_ifc/watched_tables.hpp"

#include <utility>

int WatchedTables::attach(idatabase::Client& port, vorn::Mstrpair next) {
    const int sent = port.attach(tables_, next);
    if (sent >= 0) // else the data manager still watches the tables as they were
        tables_ = std::move(next);
    return sent;
}

void WatchedTables::abort(idatabase::Client& port) {
    port.abort();
    tables_.clear();
}
