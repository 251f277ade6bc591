// A press of real processes: the broker, simacq playing a printed web, an ipmproc for each camera, and on request
// ccmproc with the simulated trigger.
#pragma once

#include "platform/vorn/remote/remote_ports.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "tests/system/testing/sample_program.hpp"
#include "zel/src/frmw/testing/config_client.hpp"
#include "zel/src/simuProgs/simuSharedAcq/testing/simulator.hpp"
#include "zel/src/zel/ipm_mapping.hpp"

namespace zel::testing {

/// The channels are "ipm0" and "ipm1", from left to right, with the addresses of the files in examples/press.
/// The cameras overlap by 80 columns; tool x 0 is the middle of the web.
class Press {
public:
    static constexpr double resolution = 0.25;  ///< mm per column and per line
    static constexpr double formatLength = 250; ///< mm, of the built-in print

    struct Camera {
        int columns = 512;
        int formatLines = int(formatLength / resolution);
        int frameLines = 100;
        int bufferedFormats = 36; ///< in the ring of lines, and again in the format buffer
    };

    /// Starts the broker, and simacq with a flawless print.
    explicit Press(int channels = 1);
    /// For other pictures, as wide as all cameras together: give them to the simulator, and start that.
    Press(int channels, const Camera& camera);

    static std::string channelName(int channel) { return "ipm" + std::to_string(channel); }
    /// mm; of the built-in print, 100 for one channel and 208 for two.
    double formatWidth() const;
    std::vector<IpmMapping> mapping() const;

    /// The sample, fitted to this press and to a loaded machine. It lists the other channels as peers.
    SampleConfig configOf(int channel) const;
    /// From the next launch on, the channel's process reaches the broker there (host:port) and not directly.
    void reachBrokerThrough(int channel, const std::string& address) { mBrokerOf[channel] = address; }
    /// Starts the channel's process, replacing an earlier one. Only its configuration port opens.
    SampleProgram& launch(int channel, const SampleConfig& config);
    /// Sends the layout and enables the alignment, after which the channel's other ports open.
    void configure(int channel) const;
    /// Launches and configures every channel.
    void startChannels();

    // Each of these replaces an earlier process.
    void launchTrigger();
    void launchCentralControl();
    /// Sends the layout.
    void configureCentralControl() const;
    /// Launches and configures the channels, the trigger and the central control.
    void startLine();

    SampleProgram& ipm(int channel = 0) { return *mIpms.at(channel); }
    SampleProgram& ccm() { return mCcm.value(); }
    SampleProgram& trigger() { return mTrigger.value(); }
    Simulator& simulator() { return mSimulator; }
    /// All that have been started, by name, the broker last.
    std::vector<std::pair<std::string, test::Process*>> processes();
    /// Which of them have ended, and the end of each one's log.
    std::string report();

    /// Paints the print blue there, in mm on the product, in place of earlier flaws. It reaches the cameras about nine
    /// formats later, or at the next start. Along the web, the alignment cuts the formats a few lines off the print.
    void paintFlaws(const std::vector<vorn::Drect>& flaws);

    /// The attribute of that name in each of a channel's components that know the geometry.
    static std::vector<ConfigClient::Target> inAllComponents(const std::string& attribute);

    test::Broker broker;

private:
    int webColumns() const;
    SampleConfig withGeometry(SampleConfig config) const;

    const int mChannels;
    const Camera mCamera;
    vorn::RemotePorts mRemotePorts;
    Simulator mSimulator;
    std::vector<std::unique_ptr<SampleProgram>> mIpms;
    std::optional<SampleProgram> mTrigger, mCcm;
    std::map<int, std::string> mBrokerOf;
};

} // namespace zel::testing
