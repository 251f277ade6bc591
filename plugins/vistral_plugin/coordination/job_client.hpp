// What an object needs that moves or stores camera positions inside a job of the positioning coordinator: the port,
// whether each job is available, and the job it holds or asks for.
#pragma once

#include "ifaces/vistral_ifc/iposcoord.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/port_attributes.hpp"
#include "plugins/vistral_plugin/coordination/reply.hpp"

namespace vistral {

class JobClient : public vorn::applobjct {
protected:
    enum CoordEvent { evCoordRsp = 200, evGranted, evFault };
    static constexpr std::int16_t storeJob = 0;
    static constexpr std::int16_t gotoJob = 1;

    JobClient();

    /// The coordinator asks the holder of `requested` to give it back.
    virtual void releaseRequested(std::int16_t requested) = 0;

    /// Reads the availability of both jobs again.
    void set_jobstate();
    /// Asks for `which` by force; the answer posts `evCoordRsp`, a grant `evGranted`, a loss `evFault`.
    void acquire(std::int16_t which);
    void releaseJob();
    bool check_coordrsp_fail() const { return coordReply.failed(); }
    void reset_coord() { job = 0; }
    void abortCoord() { scpCoord.abort(); }

    std::int16_t job = 0; ///< held or asked for
    bool gotoAvailable = false, storeAvailable = false;

private:
    Reply coordReply{*this, evCoordRsp, "scpCoord"};
    Port<iposcoord::Client> scpCoord;
};

} // namespace vistral
