// Virtual monitors and their views: the layout into tiles, the transfers that draw them, and the adjustment that
// moves views step by step.
#include "imgserver/composition.hpp"
#include "imgserver/trace.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace imgserver {
namespace {

int32_t clampToInt32(double value) {
    return static_cast<int32_t>(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

vorn::Lrect scaled(const vorn::Lrect& clip, const zurovo::RelRect& r) {
    const double w = clip.width(), h = clip.height();
    return {clampToInt32(w * r.x0), clampToInt32(h * r.y0), clampToInt32(w * r.x1), clampToInt32(h * r.y1)};
}

zurovo::RelRect entrySource(const zurovo::ViewEntry& entry) {
    return zurovo::fieldAt<zurovo::RelRect>(entry, offsetof(zurovo::ViewEntry, source));
}

zurovo::RelRect entryDestination(const zurovo::ViewEntry& entry) {
    return zurovo::fieldAt<zurovo::RelRect>(entry, offsetof(zurovo::ViewEntry, destination));
}

bool finite(const zurovo::RelRect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

/// Lays source and destination on each other inside their clips, so that both have the same size. A source that
/// starts less than 10 pixels before the far edges of its clip is moved to the origin first.
void fitArea(vorn::Lrect& source, const vorn::Lrect& sourceClip, vorn::Lrect& destination,
             const vorn::Lrect& monitorClip) {
    if (!(source.x0 < sourceClip.x1 - 9 && source.y0 < sourceClip.y1 - 9)) {
        const int64_t w = int64_t(source.x1) - source.x0, h = int64_t(source.y1) - source.y0;
        source = {0, 0, int32_t(std::clamp<int64_t>(w, 0, INT32_MAX)), int32_t(std::clamp<int64_t>(h, 0, INT32_MAX))};
    }
    const vorn::Lrect s = vorn::clip(source, sourceClip);
    const vorn::Lrect d = vorn::clip(destination, monitorClip);
    const int32_t w = std::min(s.width(), d.width()), h = std::min(s.height(), d.height());
    source = {s.x0, s.y0, s.x0 + w, s.y0 + h};
    destination = {d.x0, d.y0, d.x0 + w, d.y0 + h};
}

zurovo::RelRect relative(const vorn::Lrect& r, const vorn::Lrect& clip) {
    const auto part = [](int32_t v, int32_t extent) {
        return extent > 0 ? std::clamp(double(v) / extent, 0.0, 1.0) : 0.0;
    };
    return {part(r.x0, clip.width()), part(r.y0, clip.height()), part(r.x1, clip.width()), part(r.y1, clip.height())};
}

bool operator==(const zurovo::IntRect& a, const zurovo::IntRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

bool anyStep(const zurovo::IntRect& r) {
    return r.x0 || r.y0 || r.x1 || r.y1;
}

/// One axis of a step whose source and destination steps differ.
void stepAxis(int32_t& s0, int32_t& s1, int32_t& d0, int32_t& d1, int64_t sStep0, int64_t sStep1, int64_t dStep0,
              int64_t dStep1, int32_t sourceExtent, int32_t clip0, int32_t clip1) {
    const int32_t oldS0 = s0, oldS1 = s1, oldD0 = d0, oldD1 = d1;
    const auto narrow = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    int32_t n0 = narrow(std::max<int64_t>(s0 + sStep0, 0));
    if (n0 >= sourceExtent - 9)
        n0 = sourceExtent - 10;
    int32_t n1 = narrow(std::max<int64_t>(std::min<int64_t>(s1 + sStep1, sourceExtent), 10));
    if (n1 - n0 < 10) {
        n0 = oldS0 + (oldS1 - oldS0 - 10) / 2;
        n1 = n0 + 10;
    }
    int32_t m0 = narrow(std::min<int64_t>(std::max<int64_t>(d0 + dStep0, clip0), clip1 - 10));
    int32_t m1 = narrow(std::max<int64_t>(std::min<int64_t>(d1 + dStep1, clip1), clip0 + 10));
    if (m1 - m0 < 10) {
        m0 = oldD0 + (oldD1 - oldD0 - 10) / 2;
        m1 = m0 + 10;
    }
    if (m1 - m0 > sourceExtent) {
        m0 = oldD0;
        m1 = m0 + sourceExtent;
    }
    if (n1 - n0 < m1 - m0)
        m1 = m0 + (n1 - n0);
    s0 = n0, s1 = n1, d0 = m0, d1 = m1;
}

/// One axis of a step that moves the view as a whole: each edge pair as far as both rectangles allow.
void moveAxis(int32_t& s0, int32_t& s1, int32_t& d0, int32_t& d1, int64_t step0, int64_t step1, int32_t sourceExtent,
              int32_t clip0, int32_t clip1) {
    int64_t low = step0;
    low = std::max<int64_t>(low, std::max<int64_t>(-s0, clip0 - d0));
    low = std::min<int64_t>(low, std::min<int64_t>(s1 - 10 - s0, d1 - 10 - d0));
    int64_t high = step1;
    high = std::min<int64_t>(high, std::min<int64_t>(sourceExtent - s1, clip1 - d1));
    high = std::max<int64_t>(high, std::max<int64_t>(s0 + low + 10 - s1, d0 + low + 10 - d1));
    s0 += int32_t(low), d0 += int32_t(low);
    s1 += int32_t(high), d1 += int32_t(high);
}

} // namespace

View::~View() {
    monitor_.forgetView(*this);
}

void View::refresh() {
    dirty = true;
    monitor_.refreshView();
}

Monitor::Monitor(uint16_t id, Icu& icu, CameraAccess& cameras)
    : id_(id), icu_(icu), cameras_(cameras), adjustTimer_([this] { adjustStep(); }) {}

Monitor::~Monitor() {
    if (readAfterStart_)
        icu_.readReady(false);
    destroyViews();
    for (MonitorWindow* window : windows_)
        window->link(nullptr);
}

void Monitor::set(uint16_t increment, uint16_t rate) {
    increment_ = increment;
    rate_ = rate == 0 ? 8 : rate;
}

void Monitor::addWindow(MonitorWindow* window) {
    windows_.push_back(window);
    window->link(this);
}

void Monitor::removeWindow(MonitorWindow* window) {
    std::erase(windows_, window);
    window->link(nullptr);
}

void Monitor::checkStart() {
    trace::diagn(3, "monobj_CheckRealized({})\n", id_);
    if (std::ranges::all_of(windows_, &MonitorWindow::realised))
        event(Event::init);
}

void Monitor::calcCliprect() {
    if (windows_.empty()) {
        clip_ = {};
        return;
    }
    int32_t w = INT32_MAX, h = INT32_MAX;
    for (const MonitorWindow* window : windows_) {
        w = std::min(w, window->record().width);
        h = std::min(h, window->record().height);
    }
    clip_ = {0, 0, w, h};
    for (MonitorWindow* window : windows_)
        window->clipView(clip_);
}

void Monitor::event(Event e) {
    if (state_ == State::start) {
        if (e == Event::init)
            run(State::init);
        return;
    }
    if (state_ != State::idle)
        return; // the flag that came with it is seen when the present pass reaches its end
    trace::diagn(3, "monobj.leave_stIdle({})\n", id_);
    switch (e) {
    case Event::init: run(State::init); break;
    case Event::set: run(State::calc); break;
    case Event::assign:
    case Event::refresh: run(State::refresh); break;
    }
}

void Monitor::run(State state) {
    for (;;) {
        state_ = state;
        switch (state) {
        case State::start: return;
        case State::init:
            enterInit();
            state = State::calc;
            break;
        case State::calc:
            enterCalc();
            state = State::refresh;
            break;
        case State::refresh:
            enterRefresh();
            state = State::blit;
            break;
        case State::blit:
            enterBlit();
            state = guard("Init", init_)         ? State::init
                    : guard("Set", set_)         ? State::calc
                    : guard("Assign", assign_)   ? State::refresh
                    : guard("Refresh", refresh_) ? State::refresh
                                                 : State::idle;
            break;
        case State::idle:
            trace::diagn(3, "monobj.enter_stIdle({})\n", id_);
            if (readAfterStart_)
                std::exchange(readAfterStart_, {})();
            return;
        }
    }
}

bool Monitor::guard(const char* flag, bool set) const {
    trace::diagn(3, "monobj.guard_{}({}): {}\n", flag, id_, int(set));
    return set;
}

void Monitor::enterInit() {
    trace::diagn(3, "monobj.enter_stInit({})\n", id_);
    init_ = set_ = assign_ = refresh_ = false;
    if (!started_) {
        started_ = true; // a table set before the first start is kept and laid out
        return;
    }
    adjustTimer_.disarm();
    adjustActive_ = false;
    table_.clear();
    destroyViews();
}

void Monitor::enterCalc() {
    trace::diagn(3, "monobj.enter_stCalc({})\n", id_);
    set_ = false;
    const std::size_t count = table_.size();
    trace::diagn(4, "monobj_view_set({}):  viewsize={}\n", id_, count);
    std::vector<vorn::Lrect> viewRects(count);
    for (const auto& [name, view] : views_)
        if (name < count)
            viewRects[name] = view->destination;

    for (MonitorWindow* window : windows_) {
        const vorn::Lpnt offset = window->viewRect().origin();
        std::vector<vorn::Lrect> rects{{0, 0, window->record().width, window->record().height}};
        for (const vorn::Lrect& r : viewRects)
            rects.push_back({r.x0 + offset.x, r.y0 + offset.y, r.x1 + offset.x, r.y1 + offset.y});
        window->backgroundTiles() =
            count == 0 ? Tiles{rects[0]}
                       : tilesMerge(tilesClip(tilesSetup(rects), rects[0], std::span(rects).subspan(1)));
    }

    const Tiles grid = tilesSetup(viewRects);
    for (auto& [name, view] : views_) {
        if (count == 1)
            view->tiles = {view->destination};
        else
            view->tiles = tilesMerge(tilesClip(grid, view->destination,
                                               std::span(viewRects).subspan(std::min<std::size_t>(name + 1, count))));
        layoutView(*view); // a view whose source has gone draws nothing; the others are laid out all the same
    }
}

void Monitor::layoutView(View& view) {
    if (!sourceOf(view)) {
        if (view.keyType == zurovo::KeyType::camera)
            trace::diagn(0, "monobj_view_set(): missing camobj  {}\n", view.key);
        else
            trace::diagn(0, "monobj_view_set(): missing pictobj  {}\n", view.key);
        view.transfers.clear();
        return;
    }
    makeTransfers(view);
    view.dirty = true;
}

void Monitor::makeTransfers(View& view) {
    view.transfers.clear();
    for (const vorn::Lrect& tile : view.tiles)
        for (MonitorWindow* window : windows_) {
            const vorn::Lpnt offset = window->viewRect().origin();
            view.transfers.push_back({tile.width(), tile.height(), tile.x0 - view.destination.x0 + view.source.x0,
                                      tile.y0 - view.destination.y0 + view.source.y0, tile.x0 + offset.x,
                                      tile.y0 + offset.y, window});
        }
}

void Monitor::enterRefresh() {
    trace::diagn(3, "monobj.enter_stRefresh({})\n", id_);
    assign_ = refresh_ = false;
    for (MonitorWindow* window : windows_)
        for (const vorn::Lrect& tile : window->backgroundTiles())
            window->background(tile);
    for (auto& [name, view] : views_) {
        if (!view->dirty)
            continue;
        view->dirty = false;
        const auto source = sourceOf(*view);
        if (!source)
            continue;
        for (const Transfer& transfer : view->transfers)
            transfer.window->trnsp(*source, transfer);
    }
}

void Monitor::enterBlit() {
    trace::diagn(3, "monobj.enter_stBlit({})\n", id_);
    for (MonitorWindow* window : windows_)
        window->blit();
}

std::optional<SourceImage> Monitor::sourceOf(const View& view) const {
    if (view.keyType == zurovo::KeyType::camera)
        return cameras_.liveImage(int32_t(view.key));
    if (Picture* picture = icu_.findPicture(view.key))
        return picture->image();
    return std::nullopt;
}

vorn::Lrect Monitor::sourceClip(const View& view) const {
    if (view.keyType == zurovo::KeyType::picture) {
        const Picture* picture = icu_.findPicture(view.key);
        return picture ? picture->clip() : vorn::Lrect{};
    }
    return cameras_.clipRect(int32_t(view.key)).value_or(vorn::Lrect{});
}

void Monitor::forgetPicture(View& view) {
    if (view.picture)
        view.picture->views.erase(&view);
    view.picture = nullptr;
}

void Monitor::forgetView(View& view) {
    cameras_.unlinkAll(view);
    forgetPicture(view);
}

void Monitor::destroyViews() {
    views_.clear();
}

View* Monitor::findView(uint32_t name) {
    const auto found = views_.find(name);
    return found == views_.end() ? nullptr : found->second.get();
}

int Monitor::icuSet() {
    destroyViews();
    const std::size_t count = table_.size();
    for (const zurovo::ViewEntry& entry : table_) {
        if (entry.name >= count) {
            trace::diagn(0, "monobj_icu_set({})  ERROR name>viewsize\n", id_);
            return -1;
        }
        const zurovo::RelRect source = entrySource(entry), destination = entryDestination(entry);
        if (!finite(source) || !finite(destination)) {
            trace::diagn(0, "monobj_icu_set({})  ERROR rect\n", id_);
            return -1;
        }
        views_.erase(entry.name);
        auto& view = views_[entry.name] = std::make_unique<View>(*this, entry.name);
        view->key = entry.key;
        view->keyType = entry.keyType;
        vorn::Lrect sourceClip;
        if (entry.keyType == zurovo::KeyType::picture) {
            Picture* picture = icu_.findPicture(entry.key);
            if (!picture) {
                trace::diagn(0, "monobj_icu_set({})  ERROR icu_find_pict\n", id_);
                return -1;
            }
            sourceClip = picture->clip();
            view->picture = picture;
            picture->views.insert(view.get());
        } else if (entry.keyType == zurovo::KeyType::camera) {
            const auto clip = cameras_.clipRect(int32_t(entry.key));
            if (!clip || cameras_.link(int32_t(entry.key), *view) != 0) {
                trace::diagn(0, "monobj_icu_set({})  ERROR cam_find key={}\n", id_, int32_t(entry.key));
                return -1;
            }
            sourceClip = *clip;
        } else {
            trace::print("monobj_icu_set(): ERROR m_keytype");
            destroyViews();
            return -1;
        }
        view->source = scaled(sourceClip, source);
        view->destination = scaled(clip_, destination);
        fitArea(view->source, sourceClip, view->destination, clip_);
    }
    cmdSet();
    return 0;
}

std::optional<Monitor::Assigned> Monitor::releaseView(uint32_t name) {
    const auto entry = std::ranges::find(table_, name, &zurovo::ViewEntry::name);
    View* view = findView(name);
    if (table_.empty() || entry == table_.end() || !view)
        return std::nullopt;
    cameras_.unlinkAll(*view);
    forgetPicture(*view);
    return Assigned{*entry, *view};
}

void Monitor::Assigned::source(uint32_t key, zurovo::KeyType type) const {
    entry.key = view.key = key;
    entry.keyType = view.keyType = type;
}

int Monitor::startAssign(View& view) {
    makeTransfers(view);
    view.dirty = true;
    assign_ = true;
    event(Event::assign);
    return 0;
}

int Monitor::assignLive(uint32_t name, uint32_t camera) {
    const auto assigned = releaseView(name);
    if (!assigned)
        return -1;
    View* view = &assigned->view;
    icu_.pictobjCheck();
    assigned->source(camera, zurovo::KeyType::camera);
    if (!cameras_.clipRect(int32_t(camera)) || !cameras_.liveImage(int32_t(camera)) ||
        cameras_.link(int32_t(camera), *view) != 0) {
        trace::diagn(0, "monobj_icu_view_assign_live():  failure - mismatch\n");
        return -1;
    }
    return startAssign(*view);
}

int Monitor::assignImg(uint32_t name, uint32_t key) {
    const auto assigned = releaseView(name);
    if (!assigned)
        return -1;
    View* view = &assigned->view;
    assigned->source(key, zurovo::KeyType::picture);
    Picture* picture = icu_.findPicture(key);
    if (!picture) {
        trace::diagn(0, "monobj_icu_view_assign_img(): missing pictobj  {}\n", key);
        return -1;
    }
    view->picture = picture;
    picture->views.insert(view);
    if (picture->width < clip_.width() || picture->height < clip_.height()) {
        fitArea(view->source, picture->clip(), view->destination, clip_);
        cmdSet();
        return 0;
    }
    return startAssign(*view);
}

int Monitor::adjust(uint32_t name, const zurovo::IntRect& sourceStep, const zurovo::IntRect& destinationStep) {
    View* view = findView(name);
    if (!view)
        return -1;
    view->sourceStep = sourceStep;
    view->destinationStep = destinationStep;
    view->adjusting = anyStep(sourceStep) || anyStep(destinationStep);
    const bool some = std::ranges::any_of(views_, [](const auto& v) { return v.second->adjusting; });
    if (some && !adjustActive_) {
        trace::diagn(4, "monobj_icu_view_adjust():  ON\n");
        adjustActive_ = true;
        adjustStep();
    } else if (!some && adjustActive_) {
        trace::diagn(4, "monobj_icu_view_adjust():  OFF\n");
        adjustActive_ = false;
        adjustTimer_.disarm();
    }
    return 0;
}

void Monitor::adjustStep() {
    const int64_t inc = increment_;
    for (auto& [name, view] : views_) {
        if (!view->adjusting)
            continue;
        const vorn::Lrect sc = view->keyType == zurovo::KeyType::picture ? sourceClip(*view) : clip_;
        const zurovo::IntRect& s = view->sourceStep;
        const zurovo::IntRect& d = view->destinationStep;
        vorn::Lrect& src = view->source;
        vorn::Lrect& dst = view->destination;
        if (s == d) {
            moveAxis(src.x0, src.x1, dst.x0, dst.x1, inc * s.x0, inc * s.x1, sc.width(), clip_.x0, clip_.x1);
            moveAxis(src.y0, src.y1, dst.y0, dst.y1, inc * s.y0, inc * s.y1, sc.height(), clip_.y0, clip_.y1);
        } else {
            stepAxis(src.x0, src.x1, dst.x0, dst.x1, inc * s.x0, inc * s.x1, inc * d.x0, inc * d.x1, sc.width(),
                     clip_.x0, clip_.x1);
            stepAxis(src.y0, src.y1, dst.y0, dst.y1, inc * s.y0, inc * s.y1, inc * d.y0, inc * d.y1, sc.height(),
                     clip_.y0, clip_.y1);
        }
        trace::diagn(4, "viewobj_adjust():  src={},{} / {},{}\n", src.x0, src.y0, src.x1, src.y1);
        trace::diagn(4, "viewobj_adjust():  dst={},{} / {},{}\n", dst.x0, dst.y0, dst.x1, dst.y1);
    }
    cmdSet();
    icu_.notify(zurovo::AppPulse::viewrect);
    adjustTimer_.arm(1000 / rate_);
}

int Monitor::viewRect(uint32_t name, zurovo::RelRect& source, zurovo::RelRect& destination) const {
    const auto found = views_.find(name);
    if (found == views_.end())
        return -1;
    source = relative(found->second->source, sourceClip(*found->second));
    destination = relative(found->second->destination, clip_);
    return 0;
}

int Monitor::read(std::vector<uint8_t>& buffer, int32_t xShrink, int32_t yShrink) {
    if (windows_.empty()) {
        trace::print("monobj_read(): ERROR assoc_empty");
        return -1;
    }
    if (state_ != State::start)
        return readNow(buffer, xShrink, yShrink);
    // the window is not shown yet: what it would show now is the background alone
    readAfterStart_ = [this, &buffer, xShrink, yShrink] {
        if (readNow(buffer, xShrink, yShrink) != 0)
            icu_.readReady(false);
    };
    return 0;
}

int Monitor::readNow(std::vector<uint8_t>& buffer, int32_t xShrink, int32_t yShrink) {
    // the composition unit hears of the end even when this monitor has gone by then
    return windows_.front()->read(buffer, xShrink, yShrink, [&icu = icu_](bool ok) { icu.readReady(ok); });
}

std::array<int32_t, 3> Monitor::readSize() const {
    if (windows_.empty())
        return {0, 0, 0};
    const MonitorWindow* window = windows_.front();
    return {window->readWidth(), window->readHeight(), window->readBpl()};
}

void Monitor::cmdSet() {
    set_ = true;
    event(Event::set);
}

void Monitor::refreshView() {
    refresh_ = true;
    event(Event::refresh);
}

void Monitor::viewClose() {
    init_ = true;
    event(Event::init);
}

} // namespace imgserver
