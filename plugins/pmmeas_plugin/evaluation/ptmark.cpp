/*
 * Pairs marks with candidates by one of two routes. With equal counts, a table of squared
 * distances, each taken relative to its group's mean, goes to a backtracking search that reports
 * no result when it ends on a tie. With unequal counts, the marks claim candidates in list order
 * through their search windows. Both routes end all or nothing: unless found is set, no mark keeps
 * a candidate.
 */
#include "plugins/pmmeas_plugin/evaluation/ptmark.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

namespace pmmeas {
namespace {

/// The depth-first search over all pairings, nearest candidate first and cut off where the running cost already
/// exceeds the best. A later pairing of exactly the best cost makes the result ambiguous.
class ExactSearch {
public:
    explicit ExactSearch(std::vector<std::vector<double>> cost) : cost_(std::move(cost)), n_(cost_.size()) {
        order_.resize(n_);
        for (size_t m = 0; m < n_; ++m) {
            order_[m].resize(n_);
            std::iota(order_[m].begin(), order_[m].end(), 0);
            // Sorted per mark so that descend can stop at the first candidate that is too dear.
            std::sort(order_[m].begin(), order_[m].end(),
                      [&](size_t a, size_t b) { return cost_[m][a] < cost_[m][b]; });
        }
        used_.assign(n_, false);
        current_.resize(n_);
    }

    void run() { descend(0, 0); }
    bool found() const { return found_; }
    const std::vector<size_t>& best() const { return best_; }

private:
    void descend(size_t mark, double running) {
        if (mark == n_) {
            if (best_.empty() || running < bestCost_) {
                bestCost_ = running;
                best_ = current_;
                found_ = true;
            } else if (vorn::nearlyEqual(running, bestCost_)) {
                // Only found_ drops; best_ and bestCost_ stay, so the search goes on pruning and a
                // cheaper pairing can set found_ again.
                found_ = false;
            }
            return;
        }
        for (size_t c : order_[mark]) {
            if (used_[c])
                continue;
            const double next = running + cost_[mark][c];
            // Near ties are followed to the end, since they decide whether the result is
            // ambiguous; stopping them here would hide a second pairing of equal cost.
            if (!best_.empty() && next > bestCost_ && !vorn::nearlyEqual(next, bestCost_))
                break; // the candidates come nearest first: the rest cost more still
            used_[c] = true;
            current_[mark] = c;
            descend(mark + 1, next);
            used_[c] = false;
        }
    }

    std::vector<std::vector<double>> cost_;
    size_t n_;
    std::vector<std::vector<size_t>> order_;
    std::vector<bool> used_;
    std::vector<size_t> current_;
    std::vector<size_t> best_;
    double bestCost_ = std::numeric_limits<double>::infinity();
    bool found_ = false;
};

vorn::Dpnt meanOf(const std::vector<vorn::Dpnt>& points) {
    vorn::Dpnt sum;
    for (vorn::Dpnt p : points)
        sum = sum + p;
    return points.empty() ? sum : vorn::Dpnt{sum.x / points.size(), sum.y / points.size()};
}

} // namespace

MatchResult ptmark_match(const std::vector<rmarkdef*>& marks, const std::vector<rmarkimg>& pool,
                         const std::vector<size_t>& usable) {
    MatchResult result;
    result.candidate.assign(marks.size(), std::nullopt);
    if (marks.size() == usable.size()) {
        std::vector<vorn::Dpnt> nominal, measured;
        for (const rmarkdef* m : marks)
            nominal.push_back(m->position);
        for (size_t c : usable)
            measured.push_back(pool[c].patternPos);
        const vorn::Dpnt nominalMean = meanOf(nominal), measuredMean = meanOf(measured);
        std::vector<std::vector<double>> cost(marks.size(), std::vector<double>(usable.size()));
        for (size_t m = 0; m < marks.size(); ++m) {
            for (size_t c = 0; c < usable.size(); ++c) {
                // Taking away each group's mean cancels a common shift. With nominal x of 0 and 10
                // and measured x of 3 and 13, both groups become -5 and 5: the straight pairing
                // costs 0, the crossed one 100 + 100.
                const vorn::Dpnt d = (measured[c] - measuredMean) - (nominal[m] - nominalMean);
                cost[m][c] = d.x * d.x + d.y * d.y;
            }
        }
        ExactSearch search(std::move(cost));
        search.run();
        result.found = marks.empty() || search.found();
        if (result.found) {
            for (size_t m = 0; m < marks.size(); ++m)
                result.candidate[m] = usable[search.best()[m]];
            result.assigned = marks.size();
        }
        return result;
    }

    std::vector<bool> consumed(usable.size(), false);
    for (size_t m = 0; m < marks.size(); ++m) {
        size_t taken = 0;
        std::optional<size_t> only;
        for (size_t c = 0; c < usable.size(); ++c) {
            if (consumed[c] || !marks[m]->searchWin.contains(pool[usable[c]].patternPos - marks[m]->position))
                continue;
            // A candidate is spent by the first mark whose window holds it, even when that mark
            // finds two and gets neither, so the order of the marks matters.
            consumed[c] = true;
            ++taken;
            only = usable[c];
        }
        if (taken == 1) {
            result.candidate[m] = only;
            ++result.assigned;
        }
    }
    // With 3 marks and 2 usable candidates, both candidates must have found a mark; one left over
    // discards the whole assignment.
    result.found = result.assigned == std::min(usable.size(), marks.size());
    if (!result.found) {
        result.candidate.assign(marks.size(), std::nullopt);
        result.assigned = 0;
    }
    return result;
}

} // namespace pmmeas
