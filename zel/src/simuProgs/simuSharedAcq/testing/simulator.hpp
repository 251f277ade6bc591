// Runs the real simacq for a test, on images that the test supplies.
#pragma once

#include "platform/pixkit/image.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/process.hpp"

#include <map>
#include <optional>

namespace zel::testing {

/// Add images, change settings if need be, then start(). All channels play the one image set.
class Simulator {
public:
    using Settings = std::map<std::string, std::string>;

    /// Channel ids are unique on the machine.
    explicit Simulator(int channels = 1);
    /// Ends the program in good order, so that it leaves no shared objects.
    ~Simulator();

    const std::string& channel(int index = 0) const { return mChannels.at(index); }
    const test::TempDir& folder() const { return mFolder; }

    /// Without a name, images play in the order in which they are added. A name must begin with "web".
    void addImage(const ::pixkit::bgr8c_view_t& image, std::string name = {});
    void setPeriod(int milliseconds);

    /// Writes the two configuration files and starts the program, replacing an earlier run.
    test::Process& launch(const std::vector<std::string>& arguments = {});
    /// The same, and waits until every channel is served; throws if the program ends instead.
    test::Process& start(const std::vector<std::string>& arguments = {});
    test::Process& process() { return mProcess.value(); }

    Settings settings; ///< simAcq.cfg; a frame every 5 ms
    Settings imageSet; ///< images.cfg; all added images, read once

private:
    test::TempDir mFolder;
    std::vector<std::string> mChannels;
    int mImages = 0;
    std::optional<test::Process> mProcess;
};

} // namespace zel::testing
