// One edit session of an edit tool: what the frame keeps of it beside the tool's own values.
#pragma once

#include "ifaces/jobman_ifc/ieditctrl.hpp"
#include "platform/vorn/objects/applobjct.hpp"

namespace edit {

/// How complete a session's data are; sent with `cbState`, given by a query and shown by `StateIf`.
enum StateWord : std::int16_t { stateInvalid = 0, stateInsufficient = 1, stateSufficient = 2, stateComplete = 3 };

/// "stateInvalid" ... "stateComplete"; "stateInvalid" for any other value.
std::string_view stateName(std::int16_t state);

/// The frame's part of a tool's process record. A tool's record derives from it and adds its values, usually as a
/// `current` and a `saved` copy (as last read or written) of one structure.
struct editproc {
    vorn::PanelKey sess = 0; ///< the panel session, which is also the key in the tool's registry
    vorn::cltpctxt ctxt;     ///< the client that started it
    std::int32_t tan = 0;    ///< the data manager's transaction of all reads and writes; 0 for a read-only start
    std::int16_t mode = ieditctrl::Mode::EditJob;
    vorn::Str dbname;                  ///< the job archive
    std::int16_t state = stateInvalid; ///< the word last sent
    bool modifyPend = false;           ///< another client has changed watched tables within `tan`
    bool modified = false;             ///< the operator has changed something; sent with `cbModified`

    bool readonly() const { return mode == ieditctrl::Mode::ReadOnly; }
    bool newJob() const { return mode == ieditctrl::Mode::NewJob; }
};

} // namespace edit
