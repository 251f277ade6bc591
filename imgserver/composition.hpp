// What the image server shows: monitor windows on the screens, the virtual monitors shown in them, the views that
// lay camera images and stored pictures on a virtual monitor, and the read-back of what a monitor shows.
// Main thread only; nothing here is locked.
#pragma once

#include "ifaces/vistral_ifc/zurovo.hpp"
#include "imgserver/config.hpp"
#include "imgserver/sources.hpp"
#include "imgserver/tiles.hpp"
#include "platform/vorn/loop/timer.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace imgserver {

class Filter;
class Icu;
class Monitor;

/// The toolkit's window: an undecorated window of the record's size with a surface of 0x00RRGGBB words that a blit
/// shows.
class WindowSurface {
public:
    virtual ~WindowSurface() = default;
    /// `stride` words per row, the record's width x height.
    virtual uint32_t* pixels() = 0;
    virtual int32_t stride() const = 0;
    virtual void blit() = 0;
};

/// Opens monitor windows.
class Screen {
public:
    virtual ~Screen() = default;
    /// Nothing, after the screen line, when the record names a screen that is not there. `drawn` runs on the main
    /// thread after every draw of the window, the first one included.
    virtual std::unique_ptr<WindowSurface> open(const MonitorRecord& record, std::function<void()> drawn) = 0;
};

/// One transfer of a view's tile: `width` x `height` pixels from a source corner to a window corner. The source is
/// looked up when the transfer runs, so that one that changed or went away is clipped or skipped.
struct Transfer {
    int32_t width = 0, height = 0;
    int32_t sourceX = 0, sourceY = 0;
    int32_t targetX = 0, targetY = 0;
    class MonitorWindow* window = nullptr;
};

/// A physical monitor: one window and its drawing.
class MonitorWindow {
public:
    MonitorWindow(uint16_t id, Icu& icu) : id_(id), icu_(icu) {}
    ~MonitorWindow();

    /// Opens the window; -1 when its screen is not there.
    int set(Screen& screen, const MonitorRecord& record);
    const MonitorRecord& record() const { return record_; }
    uint16_t id() const { return id_; }
    bool realised() const { return realised_; }
    bool opened() const { return surface_ != nullptr; }

    Monitor* monitor() const { return monitor_; }
    void link(Monitor* monitor) { monitor_ = monitor; }

    /// Centres a virtual monitor of the clip's extent in the window.
    void clipView(const vorn::Lrect& monitorClip);
    vorn::Lrect viewRect() const { return viewRect_; }

    /// Packed red-first rows into the surface at x, y; what lies outside the window is left out.
    void trnsp(const SourceImage& source, const Transfer& transfer);
    void background(const vorn::Lrect& area);
    void blit();
    /// The background's transfers, made by the layout.
    Tiles& backgroundTiles() { return background_; }

    /// Starts reading the view rectangle back, shrunk by whole factors, into `buffer`: blue first, rows padded to 4
    /// bytes. `done` follows on the main thread, or with false when the window goes first. -1 while a read is running.
    int read(std::vector<uint8_t>& buffer, int32_t xShrink, int32_t yShrink, std::function<void(bool)> done);
    int32_t readWidth() const { return readWidth_; }
    int32_t readHeight() const { return readHeight_; }
    int32_t readBpl() const { return readBpl_; }

private:
    void drawn();
    bool readBack(std::vector<uint8_t>& buffer, int32_t xShrink, int32_t yShrink);

    uint16_t id_;
    Icu& icu_;
    MonitorRecord record_;
    std::unique_ptr<WindowSurface> surface_;
    Monitor* monitor_ = nullptr;
    vorn::Lrect viewRect_;
    Tiles background_;
    bool realised_ = false;
    bool reading_ = false;
    std::function<void(bool)> readDone_;
    int32_t readWidth_ = 0, readHeight_ = 0, readBpl_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// A picture sent by the client: packed red-first rows after the filter.
struct Picture {
    uint32_t key = 0;
    int32_t width = 0, height = 0, bpl = 0;
    std::vector<uint8_t> pixels;
    std::set<class View*> views;

    vorn::Lrect clip() const { return {0, 0, width, height}; }
    SourceImage image() const { return {pixels.data(), width, height, bpl}; }
};

/// A rectangle of a source shown in a rectangle of a virtual monitor, one source pixel per canvas pixel.
class View final : public ViewLink {
public:
    View(Monitor& monitor, uint32_t name) : name(name), monitor_(monitor) {}
    ~View();

    void refresh() override;

    uint32_t name = 0, key = 0;
    zurovo::KeyType keyType = zurovo::KeyType::camera;
    vorn::Lrect source, destination; ///< in source pixels and canvas pixels
    zurovo::IntRect sourceStep{}, destinationStep{};
    bool adjusting = false;
    bool dirty = false;
    Tiles tiles;
    std::vector<Transfer> transfers;
    Picture* picture = nullptr;

private:
    Monitor& monitor_;
};

/// A canvas shown in one or more windows, with its table of views.
class Monitor {
public:
    Monitor(uint16_t id, Icu& icu, CameraAccess& cameras);
    ~Monitor();

    void set(uint16_t increment, uint16_t rate);
    uint16_t id() const { return id_; }

    void addWindow(MonitorWindow* window);
    void removeWindow(MonitorWindow* window);
    bool hasWindows() const { return !windows_.empty(); }
    /// Starts the monitor once every window is shown.
    void checkStart();
    void calcCliprect();
    vorn::Lrect clip() const { return clip_; }

    std::vector<zurovo::ViewEntry>& viewTable() { return table_; }
    /// Rebuilds the views from the view table.
    int icuSet();
    int assignLive(uint32_t name, uint32_t camera);
    int assignImg(uint32_t name, uint32_t key);
    int adjust(uint32_t name, const zurovo::IntRect& sourceStep, const zurovo::IntRect& destinationStep);
    int viewRect(uint32_t name, zurovo::RelRect& source, zurovo::RelRect& destination) const;
    int read(std::vector<uint8_t>& buffer, int32_t xShrink, int32_t yShrink);
    /// Width, height and bytes per line of the first window's read image.
    std::array<int32_t, 3> readSize() const;

    void cmdSet();
    void refreshView();
    void viewClose();
    std::size_t viewCount() const { return table_.size(); }

    /// Where a view's pixels come from now; nothing when the source is gone.
    std::optional<SourceImage> sourceOf(const View& view) const;
    void forgetPicture(View& view);
    /// Unlinks a view that goes from every camera and from its picture.
    void forgetView(View& view);

private:
    enum class State { start, init, calc, refresh, blit, idle };
    enum class Event { init, set, assign, refresh };

    void event(Event event);
    void run(State state);
    void enterInit();
    void enterCalc();
    void enterRefresh();
    void enterBlit();
    /// A guard of the blit state's way out: whether the flag is set.
    bool guard(const char* flag, bool set) const;
    void layoutView(View& view);
    void destroyViews();
    View* findView(uint32_t name);
    /// A view being given a new source, with its table entry.
    struct Assigned {
        zurovo::ViewEntry& entry;
        View& view;
        /// Names the source in the entry and the view alike.
        void source(uint32_t key, zurovo::KeyType type) const;
    };
    /// The view of `name` and its entry, taken from every camera and from its picture; nothing when the table or
    /// the views lack it.
    std::optional<Assigned> releaseView(uint32_t name);
    /// Lays the view out on the windows and has the machine show it.
    int startAssign(View& view);
    vorn::Lrect sourceClip(const View& view) const;
    void adjustStep();
    void makeTransfers(View& view);
    int readNow(std::vector<uint8_t>& buffer, int32_t xShrink, int32_t yShrink);

    uint16_t id_;
    Icu& icu_;
    CameraAccess& cameras_;
    uint16_t increment_ = 1, rate_ = 8;
    std::vector<zurovo::ViewEntry> table_;
    std::map<uint32_t, std::unique_ptr<View>> views_;
    std::vector<MonitorWindow*> windows_;
    vorn::Lrect clip_;
    State state_ = State::start;
    bool init_ = false, set_ = false, assign_ = false, refresh_ = false;
    bool started_ = false;
    bool adjustActive_ = false;
    vorn::Timer adjustTimer_;
    /// A read asked before the first start, done once the first pass has drawn what was set before it.
    std::function<void()> readAfterStart_;
};

/// The composition unit: windows, virtual monitors and pictures, built from the configuration at each commit.
class Icu {
public:
    using Notify = std::function<void(zurovo::AppPulse)>;

    Icu(SvrCfg& config, CameraAccess& cameras, Filter& filter, Screen& screen, Notify notify);
    ~Icu();

    /// Schedules the monitor configuration for after the present request.
    int moncfg();
    void close();
    void viewClose();

    std::vector<uint16_t> monlist() const;
    Monitor* findMonitor(uint16_t id);
    int monSize(uint16_t id, uint16_t& width, uint16_t& height);

    /// The picture of the key, made or resized for the header; nothing for an unusable header.
    Picture* pictobjCreate(const zurovo::zurovo_imghdr& header);
    Picture* findPicture(uint32_t key);
    /// Drops every picture that no view shows.
    void pictobjCheck();
    void pictobjRefresh();
    std::vector<zurovo::zurovo_imghdr> pictureHeaders() const;

    int read(uint16_t id, int32_t xShrink, int32_t yShrink);
    void readReady(bool ok);
    zurovo::ReadState readState() const { return readState_; }
    int imageHdr(zurovo::zurovo_imghdr& header);
    const std::vector<uint8_t>& readBuffer() const { return readBuffer_; }
    Filter& filter() { return filter_; }

    void gcRealized();
    void notify(zurovo::AppPulse pulse) { notify_(pulse); }

private:
    void cbMoncfg();
    void destroyWindow(uint16_t id);

    SvrCfg& config_;
    CameraAccess& cameras_;
    Filter& filter_;
    Screen& screen_;
    Notify notify_;
    std::map<uint16_t, std::unique_ptr<MonitorWindow>> windows_;
    std::map<uint16_t, std::unique_ptr<Monitor>> monitors_;
    std::map<uint32_t, std::unique_ptr<Picture>> pictures_;
    std::vector<uint8_t> readBuffer_;
    zurovo::ReadState readState_ = zurovo::ReadState::done;
    bool reading_ = false;
    uint16_t lastRead_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace imgserver
