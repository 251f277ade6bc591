// One camera channel with all around its alignment: a scripted camera, the format buffer with a
// reader, and a client on each port that notes what it hears.
#pragma once

#include "acquisition/testing/scripted_server.hpp"
#include "platform/testing/files.hpp"
#include "zel/src/frmw/testing/rig.hpp"
#include "zel/src/ipm/alignment/alignment.hpp"
#include "zel/src/ipm/alignment/testing/synthetic_web.hpp"
#include "zel/src/ipm/formatbuffer/format_buffer.hpp"

namespace zel::alignment::testing {

class Station final : private IFormatDataCallb {
public:
    struct Format {
        FormatInfo info;
        vorn::image image;
    };

    /// The ports' addresses are "<ipmId>.ctrl", ".sync", ".format", ".debug" and ".proj".
    Station(zel::testing::Rig& rig, std::string ipmId);
    ~Station();

    void startCamera();
    /// Hands over the synthetic web's attributes with these changes, and attaches the clients.
    void configure(const frmw::ZelAttributes& changes = {});
    /// Starts the camera, configures, and starts the processing.
    void run(const frmw::ZelAttributes& changes = {});

    void feedFrame();
    /// Feeds the lines that complete that format if all are of nominal length, and waits for its image.
    void runUntil(size_t format);
    void awaitFormat(size_t format);

    std::vector<uint64_t> ends() const { return reported.column(izelformat::FormatInfo::End); }
    /// The debug rows of one type.
    std::vector<vorn::Mrcrd> debugOfType(int16_t type) const;

    SyntheticWeb web;
    std::optional<acq::testing::ScriptedServer> camera;
    uint64_t linesFed = 0;
    test::TempDir images;
    FormatBuffer& buffer;
    Alignment& alignment;

    ialgctrl::Client control;
    izelformat::Client formatClient;
    inotify::Client debugClient;
    idigout::Client disableProj;

    int opens = 0;
    std::vector<int> ctrlStates;
    std::vector<int> algStates;
    std::vector<int> refStates;
    std::vector<vorn::Drect> anchors;
    std::vector<vorn::Mrcrd> references;
    vorn::Mrcrd reported{izelformat::rdfFormatInfo()};
    std::vector<vorn::Mrcrd> debug;
    std::vector<Format> formats;

private:
    void cbOpen(const FormatDataSvrPort&) override { reader_.join(); }
    void cbClose(const FormatDataSvrPort&) override {}
    void cbBuffer(uint32_t formatId, FormatInfo::quality_ quality) override;

    zel::testing::Rig& rig_;
    const std::string ipmId_;
    const std::string channel_;
    FormatDataCltPort reader_{this};
};

} // namespace zel::alignment::testing
