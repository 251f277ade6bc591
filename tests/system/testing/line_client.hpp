// The client of a whole line: it takes the ports of ccmproc from the start to combined results, as the operator's
// plug-ins do.
#pragma once

#include "ifaces/zel_ifc/izelctrl.hpp"
#include "ifaces/zel_ifc/izelinspect.hpp"
#include "ifaces/zel_ifc/izelresult.hpp"
#include "ifaces/zel_ifc/izelsenspara.hpp"

namespace zel::testing {

/// Runs the loop until `done` holds; throws, naming `what`, if it never does.
void await(const std::string& what, const std::function<bool()>& done);

/// Every step throws if it is refused or does not end.
class LineClient {
public:
    static constexpr vorn::Lpnt imageSize{640, 480};
    static constexpr const char* strategy = "pixcomp";

    /// Attaches to the addresses of examples/press/ccm.cfg.
    LineClient();

    /// Until the ports for control, learning and masks are open.
    void awaitOpen();
    /// One mask over the whole format, in which every defect counts from its third format on.
    void sendMask();
    /// From off to stabilised, where the operator's automatic key may take over.
    void stabilize();
    /// From off to inspecting, and on until results come.
    void runUp();
    /// Until the reference is valid and formats are compared with it. Forgets the results so far.
    void learn();
    /// All of the above.
    void startInspecting();
    /// Until the control port has closed and opened again.
    void stop();
    /// From any state back to off, without a reference.
    void reset();

    /// Until that many more results have come.
    void awaitFormats(size_t count);
    /// The first of `results` in which a defect begins, once there is one.
    izelresult::Result awaitDefect();

    izelctrl::Client ctrl;
    izelinspect::Client inspect;
    izelsenspara::Client sens;
    izelresult::Client result;

    std::vector<izelresult::Result> results;
    std::vector<int16_t> states; ///< as the control port has announced them
    int ctrlCloses = 0;

private:
    void command(const std::string& name, int sendResult, int16_t settledState);
};

} // namespace zel::testing
