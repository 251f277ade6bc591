// A small press of real processes: the broker, simacq playing a printed web, and an ipmproc for each camera.
#pragma once

#include "platform/vorn/remote/remote_ports.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "tests/system/testing/sample_program.hpp"
#include "zel/src/frmw/testing/config_client.hpp"
#include "zel/src/simuProgs/simuSharedAcq/testing/simulator.hpp"
#include "zel/src/zel/ipm_mapping.hpp"

namespace zel::testing {

/// The channels are "ipm0", "ipm1" and so on, from left to right, with the addresses of examples/press/ipm0.cfg.
/// Each camera has 512 columns and overlaps the next by 80; tool x 0 is the middle of the web.
class Press {
public:
    static constexpr double resolution = 0.25;  ///< mm per column and per line
    static constexpr double formatLength = 250; ///< mm

    /// Starts the broker, and simacq with a flawless print.
    explicit Press(int channels = 1);

    static std::string channelName(int channel) { return "ipm" + std::to_string(channel); }
    /// mm; 100 for one channel.
    double formatWidth() const;
    std::vector<IpmMapping> mapping() const;

    /// The sample, fitted to this press and to a loaded machine. It lists the other channels as peers.
    SampleConfig configOf(int channel) const;
    /// Starts the channel's process, replacing an earlier one. Only its configuration port opens.
    SampleProgram& launch(int channel, const SampleConfig& config);
    /// Sends the layout and enables the alignment, after which the channel's other ports open.
    void configure(int channel) const;
    /// Launches and configures every channel.
    void startChannels();
    SampleProgram& ipm(int channel = 0) { return *mIpms.at(channel); }

    /// Paints the print blue there, in mm on the product, in place of earlier flaws. It reaches the cameras about nine
    /// formats later. Along the web, the alignment cuts the formats a few lines off the print.
    void paintFlaws(const std::vector<vorn::Drect>& flaws);

    /// The attribute of that name in each of a channel's components that know the geometry.
    static std::vector<ConfigClient::Target> inAllComponents(const std::string& attribute);

    test::Broker broker;

private:
    int webColumns() const;

    const int mChannels;
    vorn::RemotePorts mRemotePorts;
    Simulator mSimulator;
    std::vector<std::unique_ptr<SampleProgram>> mIpms;
};

} // namespace zel::testing
