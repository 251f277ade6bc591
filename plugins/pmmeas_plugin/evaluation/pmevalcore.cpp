/*
 * Finds the register marks of a pattern in a picture and derives deviations and impression values
 * from them. The work runs in stages: the filter collects candidates in pool_, syncStage obtains
 * the transform from image to pattern through the sync marks, matchStage assigns the other marks,
 * and finishRegister computes the values. end() lets the owner read the results and then clears
 * them, whereas the transform and the deviation survive to narrow the next search. update() skips
 * the search and measures known marks again. While busy_ is set, setters and new runs return -1.
 */
#include "plugins/pmmeas_plugin/evaluation/pmevalcore.hpp"

#include "platform/vorn/values/bmp.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace pmmeas {
namespace {

/// Writes the area of the image as "<kind>_N_x0_y0_x1_y1.bmp"; N, or -1.
int storeArea(const char* kind, int& counter, const vorn::image& picture, vorn::Lrect area) {
    // The number is used up even if the write fails, so a gap in the file numbers means a picture
    // that was not stored.
    const int number = ++counter;
    if (area.empty())
        area = picture.rect();
    vorn::bmpstore file;
    const std::string name = fmt::format("{}_{}_{}_{}_{}_{}.bmp", kind, number, area.x0, area.y0, area.x1, area.y1);
    if (picture.empty() || !file.open(name, vorn::bmpstore::Mode::Write) || !vorn::image_write(picture, file, area))
        return -1;
    file.close();
    return number;
}

int evalImages = 0; ///< stored in this process
int diagImages = 0;

} // namespace

pmevalcore::pmevalcore(std::function<void()> owner)
    : owner_(std::move(owner)),
      filter_([this] { filterDone(); }),
      syncEvent_([this] { syncStage(); }),
      matchEvent_([this] { matchStage(); }) {
    filter_.config(0, 0, 0, 0.5, 20);
}

int pmevalcore::set_pixratio(double sx, double sy) {
    return busy_ ? -1 : descriptor_.set_pixratio(sx, sy);
}

int pmevalcore::set_zoom(double zoom) {
    if (busy_ || descriptor_.set_zoom(zoom / 1000) < 0)
        return -1;
    const double diameter = descriptor_.rmSize() * zoom / 1000;
    // A changed mark diameter makes the old transform useless as a guide for searchArea. A mark
    // size of 200 at zoom 100 gives 20; at zoom 50 it gives 10, and the transform is dropped.
    if (!vorn::nearlyEqual(diameter, filter_.diameter()))
        transform_.reset();
    filter_.adjust(diameter);
    return 0;
}

int pmevalcore::set_regmrksize(double size) {
    if (busy_ || descriptor_.set_rmsize(size) < 0)
        return -1;
    filter_.adjust(size * descriptor_.zoom());
    return 0;
}

int pmevalcore::set_sareamargin(double mx, double my) {
    if (busy_)
        return -1;
    searchMargin_ = {mx, my};
    return 0;
}

int pmevalcore::set_pttndev(std::optional<vorn::Dpnt> deviation) {
    if (busy_)
        return -1;
    devValid_ = deviation.has_value();
    patternDev_ = deviation.value_or(vorn::Dpnt{});
    return 0;
}

int pmevalcore::ptsync_config(double syncTol, double zoomTol) {
    return busy_ ? -1 : sync_.config(syncTol, zoomTol);
}

int pmevalcore::regmrkfilt_config(double threshold, double tolInner, double tolOuter) {
    return busy_ ? -1 : filter_.config(threshold, tolInner, tolOuter, 0.5, 20);
}

int pmevalcore::set_noisefilter(bool on) {
    if (busy_)
        return -1;
    measurer_.setNoiseFilter(on);
    return 0;
}

int pmevalcore::set_diagnosis(bool on) {
    if (busy_)
        return -1;
    diagOn_ = on;
    return 0;
}

// Around the place where the last transform expects the pattern, or the whole image.
vorn::Lrect pmevalcore::searchArea(const Box& box, const vorn::Lrect& whole) const {
    const std::optional<cotransf> toImage = transform_ ? transform_->inverse() : std::nullopt;
    if (!devValid_ || !toImage)
        return whole;
    const Box grown{box.minX - searchMargin_.x, box.minY - searchMargin_.y, box.maxX + searchMargin_.x,
                    box.maxY + searchMargin_.y};
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    // All four corners are mapped, since under rotation any of them can give an extreme. Below,
    // just the size of the resulting box is used, not its place.
    for (vorn::Dpnt corner : {vorn::Dpnt{grown.minX, grown.minY}, vorn::Dpnt{grown.minX, grown.maxY},
                              vorn::Dpnt{grown.maxX, grown.maxY}, vorn::Dpnt{grown.maxX, grown.minY}}) {
        const vorn::Dpnt p = toImage->exec(corner);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    // Subtracting the mapped origin removes the translation and leaves rotation and scale. In a
    // 1000 by 800 picture a shift of (30,-20) puts the centre at (530,380), and a box of 400 by
    // 300 then covers x 330 to 730 and y 230 to 530. The clipping can leave the area empty, in
    // which case the callers take the whole image.
    const vorn::Dpnt shift = toImage->exec(patternDev_) - toImage->exec({0, 0});
    const vorn::Dpnt centre{whole.width() / 2.0 + shift.x, whole.height() / 2.0 + shift.y};
    const double w = x1 - x0, h = y1 - y0;
    const vorn::Lrect area{vorn::roundHalfUp(centre.x - w / 2), vorn::roundHalfUp(centre.y - h / 2),
                           vorn::roundHalfUp(centre.x + w / 2), vorn::roundHalfUp(centre.y + h / 2)};
    return {std::max(area.x0, 0), std::max(area.y0, 0), std::min(area.x1, whole.x1), std::min(area.y1, whole.y1)};
}

bool pmevalcore::measureCandidate(rmarkimg& candidate) {
    const auto outcome =
        measurer_.exec(evalImage_, diagOn_ ? &diagImage_ : nullptr, candidate.colour, descriptor_, candidate.imagePos);
    // False means that the measuring itself failed, which ends the run. A rejected mark returns
    // true with valid unset and keeps its old position.
    if (!outcome)
        return false;
    candidate.measured = true;
    candidate.valid = outcome->accepted;
    if (outcome->accepted)
        candidate.imagePos = outcome->position;
    return true;
}

// The assignments live in the caller's pattern and outlast a run, which update() builds on. After
// idle() pattern_ is null, so they are left alone.
void pmevalcore::clearAssignments() {
    if (!pattern_)
        return;
    for (auto& [id, mark] : pattern_->regMarks)
        mark.assigned.reset();
}

// A refused start calls end() at once, so the owner can be called before execute() has returned.
void pmevalcore::startFilter(const vorn::Lrect& area) {
    if (vorn::image_filter(filter_, evalImage_, area, diagImage_, area) < 0)
        end(Failure);
}

int pmevalcore::execute(const vorn::image& picture, pmevalpttn& pattern) {
    if (busy_)
        return -1;
    pattern_ = &pattern;
    clearAssignments();
    evalImage_ = picture;
    busy_ = true;
    if (picture.empty()) {
        end(NotSynchronised);
        return 0;
    }
    vorn::Lrect area = searchArea(pattern.regBox, evalImage_.rect());
    if (area.empty())
        area = evalImage_.rect();
    // Once the whole image is searched, a retry in syncStage would just repeat the same search;
    // clearing devValid_ prevents it.
    if (area == evalImage_.rect())
        devValid_ = false;
    // Needed without diagnosis too, as the filter writes its output here.
    diagImage_ = vorn::image(vorn::ImageKind::Grey, picture.width(), picture.height());
    startFilter(area);
    return 0;
}

void pmevalcore::filterDone() {
    pool_.clear();
    if (filter_.getresult(pool_) < 0) {
        end(Failure);
        return;
    }
    candidates_.resize(pool_.size());
    for (size_t i = 0; i < pool_.size(); ++i)
        candidates_[i] = i;
    syncEvent_.trigger();
}

void pmevalcore::syncStage() {
    if (!busy_)
        return;
    const vorn::Dpnt ratio{descriptor_.pixRatioX(), descriptor_.pixRatioY()};
    const SyncResult sync = sync_.match(pattern_->syncMarks, pool_, candidates_, descriptor_.zoom(), ratio,
                                        [this](rmarkimg& c) { return measureCandidate(c); });
    if (sync.failed) {
        end(Failure);
        return;
    }
    if (sync.state != SyncResult::Unique) {
        if (devValid_) {
            // The restricted search missed the pattern: once more over the whole image.
            devValid_ = false;
            startFilter(evalImage_.rect());
            return;
        }
        computeCorners();
        end(NotSynchronised);
        return;
    }
    transform_ = sync.transform;
    for (size_t k = 0; k < pattern_->syncMarks.size(); ++k)
        pattern_->syncMarks[k]->assigned = pool_[sync.assignment[k]];

    // The candidates inside the search polygon, measured and valid, are those left for the other marks.
    usable_.clear();
    const std::array<vorn::Dpnt, 4>& polygon = pattern_->searchPolygon;
    const double minX = std::min(polygon[0].x, polygon[2].x), maxX = std::max(polygon[0].x, polygon[2].x);
    const double minY = std::min(polygon[0].y, polygon[2].y), maxY = std::max(polygon[0].y, polygon[2].y);
    for (size_t c : candidates_) {
        if (std::find(sync.assignment.begin(), sync.assignment.end(), c) != sync.assignment.end())
            continue;
        rmarkimg& candidate = pool_[c];
        // The unmeasured position is enough to discard what lies outside and saves measuring it.
        // Measuring may move imagePos, so the position is transformed again afterwards.
        candidate.patternPos = transform_->exec(candidate.imagePos);
        const vorn::Dpnt p = candidate.patternPos;
        if (p.x < minX || p.x > maxX || p.y < minY || p.y > maxY)
            continue;
        if (!candidate.measured && !measureCandidate(candidate)) {
            end(Failure);
            return;
        }
        if (!candidate.valid)
            continue;
        candidate.patternPos = transform_->exec(candidate.imagePos);
        usable_.push_back(c);
    }
    evalState_ = Matching;
    matchEvent_.trigger();
}

void pmevalcore::matchStage() {
    if (!busy_)
        return;
    const MatchResult match = ptmark_match(pattern_->otherRegMarks, pool_, usable_);
    for (size_t m = 0; m < pattern_->otherRegMarks.size(); ++m) {
        if (match.candidate[m])
            pattern_->otherRegMarks[m]->assigned = pool_[*match.candidate[m]];
        else
            pattern_->otherRegMarks[m]->assigned.reset();
    }
    // With 6 other marks, 5 assigned give Partial and 6 give Complete. A pattern without other
    // marks becomes Complete if the match reports found.
    EvalState state = Unassigned;
    if (match.found)
        state = match.assigned >= pattern_->otherRegMarks.size() ? Complete : Partial;
    finishRegister(state);
}

// Needs transform_ to be set, which syncStage and update() see to. The order is fixed: pattern
// positions feed the group deviations, these place the impression marks, and the substrate colour
// has to be averaged before it is passed to the impression groups.
void pmevalcore::finishRegister(EvalState state) {
    for (auto& [id, mark] : pattern_->regMarks)
        if (mark.assigned && mark.assigned->valid)
            mark.assigned->patternPos = transform_->exec(mark.assigned->imagePos);
    for (rmarkgrp* group : pattern_->regGroups)
        group->posact_compute();

    if (const auto toImage = transform_->inverse()) {
        for (auto& [id, type] : pattern_->types)
            type.calc_measwin(*toImage);
        vorn::image* diagnosis = diagOn_ ? &diagImage_ : nullptr;
        const vorn::Dpnt syncDeviation = pattern_->syncGroup ? pattern_->syncGroup->deviation : vorn::Dpnt{};
        Colour sum{};
        for (imarkdef* substrate : pattern_->substrateMarks) {
            substrate->measure(evalImage_, diagnosis, substrateColour_, syncDeviation, *toImage);
            for (size_t i = 0; i < 3; ++i)
                sum[i] += substrate->mean[i];
        }
        if (!pattern_->substrateMarks.empty())
            for (size_t i = 0; i < 3; ++i)
                substrateColour_[i] = sum[i] / pattern_->substrateMarks.size();
        for (auto& [name, group] : pattern_->impGroups) {
            const rmarkgrp* unit = pattern_->regGroupsByName.find(name);
            if (unit && unit->regState >= 0)
                group.evaluate(evalImage_, diagnosis, substrateColour_, unit->deviation, *toImage);
            else
                group.impState = -1; // without its print unit's deviation it cannot be placed
        }
    }
    computeCorners();
    const Box& e = pattern_->extent;
    // Corners 1 and 2 are diagonal, so their midpoint is the image centre in pattern coordinates.
    // With corners (100,700) and (1100,100) it is (600,400); an extent centred on (500,300) then
    // gives a deviation of (-100,-100), which searchArea uses for the next picture.
    const vorn::Dpnt middle{(corners_[1].x + corners_[2].x) / 2, (corners_[1].y + corners_[2].y) / 2};
    patternDev_ = vorn::Dpnt{(e.minX + e.maxX) / 2, (e.minY + e.maxY) / 2} - middle;
    devValid_ = true;
    end(state);
}

// finishRegister and the result record rely on the order top left, bottom left, top right. Without
// a transform the corners are plain pixel positions.
void pmevalcore::computeCorners() {
    const cotransf t = transform_.value_or(cotransf{});
    const double w = evalImage_.width(), h = evalImage_.height();
    corners_ = {t.exec({0, 0}), t.exec({0, h}), t.exec({w, 0})};
}

// Returns 1 when the run has ended and the owner was called, also on failure; 0 when the marks
// cannot be followed, without calling the owner, so that execute() can take over; -1 while busy.
// It needs the assignments of an earlier run and finishes within the call, without filter or
// events.
int pmevalcore::update(const vorn::image& picture, pmevalpttn& pattern) {
    if (busy_)
        return -1;
    pattern_ = &pattern;
    evalImage_ = picture;
    if (diagOn_)
        diagImage_ = vorn::image(vorn::ImageKind::Grey, picture.width(), picture.height());
    auto notPossible = [this] {
        clearAssignments();
        pattern_ = nullptr;
        evalImage_.clear();
        diagImage_.clear();
        return 0;
    };
    // What ends the update at a mark that is unassigned, cannot be measured or measures invalid; nothing otherwise.
    auto stopAt = [&](rmarkdef& mark) -> std::optional<int> {
        if (!mark.assigned) {
            // busy_ must fall here, or the execute() that follows would refuse.
            busy_ = false;
            return notPossible();
        }
        if (!measureCandidate(*mark.assigned)) {
            end(Failure);
            return 1;
        }
        if (!mark.assigned->valid) {
            busy_ = false;
            return notPossible();
        }
        return std::nullopt;
    };
    busy_ = true;
    std::vector<vorn::Dpnt> images, nominal;
    for (rmarkdef* mark : pattern.syncMarks) {
        if (const auto stop = stopAt(*mark))
            return *stop;
        images.push_back(mark->assigned->imagePos);
        nominal.push_back(mark->position);
    }
    cotransf t;
    t.config(1, images, {descriptor_.pixRatioX(), descriptor_.pixRatioY()}, nominal, {1, 1});
    transform_ = t;
    for (rmarkdef* mark : pattern.otherRegMarks)
        if (const auto stop = stopAt(*mark))
            return *stop;
    finishRegister(Complete);
    return 1;
}

int pmevalcore::evalimg_store(const vorn::image& picture, const pmevalpttn& pattern) {
    return storeArea("evalimg", evalImages, picture, searchArea(pattern.regBox, picture.rect()));
}

int pmevalcore::diagimg_store() {
    const vorn::Lrect area = pattern_ ? searchArea(pattern_->regBox, diagImage_.rect()) : diagImage_.rect();
    return storeArea("diagimg", diagImages, diagImage_, area);
}

// The owner reads the state, corners and images inside its call, so idle() must come after it.
// busy_ is still set during the call.
void pmevalcore::end(EvalState state) {
    evalState_ = state;
    if (owner_)
        owner_();
    idle();
}

// transform_, patternDev_ and devValid_ stay, because the next search area is computed from them.
// The assignments in the pattern stay as well, for update().
void pmevalcore::idle() {
    busy_ = false;
    evalState_ = NoResult;
    pattern_ = nullptr;
    evalImage_.clear();
    diagImage_.clear();
    pool_.clear();
    candidates_.clear();
    usable_.clear();
    corners_ = {};
    substrateColour_ = {};
}

// The filter and the events are stopped first, so that no further stage follows.
// clearAssignments() needs pattern_, which idle() drops. The owner is not called, so whoever
// cancels has to tell a waiting client.
void pmevalcore::cancel() {
    filter_.cancel();
    syncEvent_.kill();
    matchEvent_.kill();
    clearAssignments();
    idle();
}

} // namespace pmmeas
