// How long one live frame of 1280 x 1024 takes from the camera's buffer to a monitor's surface, against the
// OpenCV operations that do the same steps, in the same run: colour tables, mirroring, a 3 x 3 sharpening, and the
// move into 4-byte pixels.

#include "bench/instruction_set.hpp"
#include "bench/timing.hpp"
#include "imgserver/composition.hpp"
#include "imgserver/filter.hpp"
#include "imgserver/manager.hpp"
#include "platform/grabber/testing/scripted_camera.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

namespace {

using namespace imgserver;

constexpr int width = 1280, height = 1024;

struct Silent final : Reports {
    virtual ~Silent() = default;
    void informCamlist() override {}
    void informCfgready() override {}
    void informHealthstate() override {}
    void informGrabstate() override {}
    void informParamresult(int16_t, bool) override {}
};

struct Memory final : WindowSurface {
    std::vector<uint32_t> words = std::vector<uint32_t>(std::size_t(width) * height);
    uint32_t* pixels() override { return words.data(); }
    int32_t stride() const override { return width; }
    void blit() override {}
};

struct MemoryScreen final : Screen {
    std::unique_ptr<WindowSurface> open(const MonitorRecord&, std::function<void()>) override {
        return std::make_unique<Memory>();
    }
};

/// A camera whose frames the benchmark hands it.
class BenchCamera final : public PlainCamera {
public:
    using PlainCamera::PlainCamera;
    int startGrab() override { return 0; }
    int cancelGrab() override { return 0; }
    void processImage() override {}
};

/// Shows the camera's live image in the window, as a view's transfer does.
struct Shown final : ViewLink {
    Camera& camera;
    MonitorWindow& window;
    Shown(Camera& c, MonitorWindow& w) : camera(c), window(w) {}
    void refresh() override { window.trnsp(camera.liveImage(), {width, height, 0, 0, 0, 0, &window}); }
};

/// Runs `job` with standard output going nowhere: the configuration and the camera search trace what they do.
template <class Job>
void quietly(Job job) {
    std::fflush(stdout);
    const int saved = dup(1), nowhere = ::open("/dev/null", O_WRONLY);
    dup2(nowhere, 1);
    job();
    std::fflush(stdout);
    dup2(saved, 1);
    close(nowhere);
    close(saved);
}

} // namespace

int main() {
    bench::printInstructionSet("imgserver");
    cv::setNumThreads(0);
    zurovo::zurovo_lut lut;
    cv::Mat table(1, 256, CV_8UC3);
    for (int v = 0; v < 256; ++v)
        for (int t = 0; t < 3; ++t) {
            lut.table[t][v] = uint8_t(t == 0 ? 255 - v : t == 1 ? v / 2 + 64 : std::min(255, v * 3 / 2));
            table.at<cv::Vec3b>(0, v)[t] = lut.table[t][v];
        }

    SvrCfg config;
    quietly([&] { // the configuration traces the address
        config.setConfigLine("Cam_0.MacAddr", "bench");
        config.setConfigLine("Cam_0.Size", fmt::format("{}:{}", width, height));
        config.setConfigLine("Cam_0.Mirror", "1");
        config.setConfigLine("Pmon_0.Dim", fmt::format("{}:{}", width, height));
        config.setLut(0, lut);
    });
    Filter filter;
    filter.init(1);
    filter.setLevel(50);
    grabber::testing::ScriptedSystem system;
    Silent reports;
    std::unique_ptr<CamobjMng> manager;
    quietly([&] {
        manager = std::make_unique<CamobjMng>(filter, reports, config, ManagerSettings{system, std::nullopt});
    });
    MemoryScreen screen;
    Icu icu(config, *manager, filter, screen, [](zurovo::AppPulse) {});
    MonitorWindow window(0, icu);
    window.set(screen, *config.findMonCfg(0));

    BenchCamera camera(*manager);
    camera.setMac("bench");
    if (camera.commitParams(config) != 0)
        return 1;
    Shown shown(camera, window);
    camera.linkView(shown);

    cv::Mat frame(height, width, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(256));
    const FrameShape shape{frame.data, width, height, int32_t(frame.step), false, 1, 0};
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 9, -1, -1, -1, -1);
    cv::Mat mapped, mirrored, sharpened, bgra;
    const auto opencv = [&] {
        cv::LUT(frame, table, mapped);
        cv::flip(mapped, mirrored, 1);
        cv::filter2D(mirrored, sharpened, -1, kernel);
        cv::cvtColor(sharpened, bgra, cv::COLOR_BGR2BGRA);
    };
    const auto ours = [&] { camera.prepareShowImage(shape); };
    ours();
    opencv();
    const auto [mine, theirs] = bench::shortestTimes(30, ours, opencv);
    fmt::print("imgserver_frame_ms {:.2f}\nopencv_frame_ms {:.2f}\nimgserver_frame_vs_opencv {:.2f}\n", mine, theirs,
               theirs / mine);
    camera.unlinkView(shown);
}
