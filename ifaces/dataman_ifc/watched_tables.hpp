// The tables of the data manager whose changes one client hears of.
//
//     WatchedTables watched;
//     watched.attach(scpData, {{job, "CMField"}});   // again with another job: the watch moves
//     watched.abort(scpData);                        // when the client's resources go
#pragma once

#include "ifaces/dataman_ifc/idatabase.hpp"

/// `attach` moves a client's watch from the tables it names as before to those it names as next, and the data manager
/// forgets the watch when the client aborts or its connection ends. So the tables named last are kept here and
/// dropped with the abort: after it they are attached anew, even when they are the same.
class WatchedTables {
public:
    /// Watches `next` in place of the tables watched so far. What the request gives: -1 when it cannot be sent.
    int attach(idatabase::Client& port, vorn::Mstrpair next);
    /// Gives up the port's request, if any, and its watch, also where the connection has already ended.
    void abort(idatabase::Client& port);

    const vorn::Mstrpair& tables() const { return tables_; }

private:
    vorn::Mstrpair tables_;
};
