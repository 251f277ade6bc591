// The shape that every converter shares. A converter carries one group of a job's settings into the machine
// configuration archive (`SysArch`): `exec` on `spCtrl` names an open transaction of the data manager and the job's
// archive; the converter reads its tables in one access within that transaction, prepares the rows to write and writes
// them in a second access within it, then answers 0, or -1 when a step failed. It never commits or cancels: the caller
// does. A class gives its read list, as data, and its preparation, which turns the rows read into the write access.
//
//     class convillum : public convert::converter {
//         std::span<const convert::Read> reads() const override;   // {"IllumDscr", columns}
//         bool prepwrite(const dbacccont& found, dbacccont& writes) override;
//     };
//
// Everything runs on the main thread. The object is halted outside `stIdle`, so a second `exec` waits in the request
// queue until the first has been answered.
#pragma once

#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/jobman_ifc/iarchacc.hpp"
#include "platform/vorn/objects/applobjct.hpp"

#include <span>

namespace convert {

/// The archive that a table is read from.
enum class From { Job, Sel, Sys };

/// One table of the read list.
struct Read {
    const char* table;
    vorn::Rcrddscr columns;
    From from = From::Job;
    vorn::Str selection = idatabase::AllRows;
};

class converter : public vorn::applobjct {
protected:
    /// `className` begins the trace lines of the preparation.
    explicit converter(std::string_view className) : className_(className) {}

    /// The tables read, in the order of the access; the answer's queries come in the same order.
    virtual std::span<const Read> reads() const = 0;
    /// Turns the rows read into the accesses that write `SysArch`; false fails the conversion, with nothing written.
    virtual bool prepwrite(const dbacccont& found, dbacccont& writes) = 0;

    /// A table of the machine configuration archive.
    vorn::Strpair sys(const char* table) const { return {*SysArch, table}; }
    const vorn::Str& className() const { return className_; }

    Attr<vorn::Str> SysArch{this, "SysArch"};
    Attr<vorn::Str> SelArch{this, "SelArch"};

private:
    enum State { stIni, stFault, stReady, stOperational, stIdle, stReadData, stWriteData };
    enum Event { evDatRsp, evConvert };

    void spCtrl_exec(const vorn::cltpctxt& client, std::int32_t tan, const vorn::Str& archive);
    void scpData_cbRespond(std::int16_t status);

    void enter_stOperational();
    void leave_stOperational();
    void read_cdata();
    void write_cdata();
    bool prepare_fails();
    void do_rsp_ok() { respond(0); }
    void do_rsp_fail() { respond(-1); }
    void respond(int status);

    vorn::Tables tables() override;

    Port<idatabase::Client> scpData{this, "scpData", required, {.cbRespond = on(&converter::scpData_cbRespond)}};
    Port<iarchacc::Server> spCtrl{this, "spCtrl", {.exec = on(&converter::spCtrl_exec)}};

    vorn::Str className_;
    vorn::cltpctxt request_; ///< the `exec` being served; empty while none is
    vorn::Str archive_;
    std::int32_t tan_ = 0;
    dbacccont access_; ///< the read list, then the write list; unchanged until the answer
};

/// The words in which a converter writes its read list and its preparation: `using namespace convert::words;`.
namespace words {
using convert::From;
using convert::Read;
using vorn::Dpnt;
using vorn::Field;
using vorn::Mrcrd;
using vorn::Rcrddscr;
using vorn::Str;
} // namespace words

} // namespace convert
