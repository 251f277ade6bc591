/*
 * Sums the columns of incoming lines into blocks of 256 lines and later answers range sums from
 * them. `prepare` splits the new lines at the block borders, the summing fills the segments, and
 * `finish` makes the results visible to `held`. An unfinished block waits in `m_Current` until
 * later lines complete it, then moves into the ring. `add` does all steps on one thread, while
 * `blank`, `sum` and `gather` let several threads share the middle one.
 */
#include "zel/src/ipm/alignment/match/column_blocks.hpp"

#include "platform/pixkit/sums.hpp"

#include <algorithm>

namespace zel::alignment {

void ColumnBlocks::configure(int firstColumn, int width, Line lines) {
    // The division rounds down, and the two extra blocks more than make up for it: 1000 lines give
    // 3 + 2 = 5 blocks, which hold 1280 lines.
    const auto blocks = static_cast<size_t>(std::max<Line>(lines, 0) / blockLines + 2);
    // Compares blocks, not lines, so going from 1000 to 1020 lines keeps everything held.
    if (firstColumn == m_FirstColumn && width == m_Width && blocks == m_Blocks.size())
        return;
    m_FirstColumn = firstColumn;
    m_Width = width;
    m_Blocks.assign(blocks, {});
    forget();
}

void ColumnBlocks::forget() {
    for (Block& block : m_Blocks)
        block.index = -1;
    m_Current.index = -1;
    m_Started.index = -1;
    m_Next = -1;
}

void ColumnBlocks::add(Line first, const ::pixkit::bgr8c_view_t& view) {
    const Plan plan = prepare(first, view);
    for (const Plan::Segment& segment : plan.m_Segments)
        sumRows(view, segment.begin - first, segment.end - segment.begin, *segment.sums);
    finish(plan);
}

ColumnBlocks::Plan ColumnBlocks::prepare(Line first, const ::pixkit::bgr8c_view_t& view) {
    Plan plan;
    if (m_Blocks.empty() || first < 0 || m_FirstColumn < 0 || m_Width <= 0 || m_FirstColumn + m_Width > view.width()) {
        forget();
        return plan;
    }
    if (first != m_Next)
        forget(); // lines that went back would find blocks of other pixels
    plan.m_First = first;
    plan.m_End = first + view.height();
    plan.m_Valid = true;

    // A block that a later one of these lines pushes out of the ring again is not summed at all.
    const auto size = static_cast<Line>(m_Blocks.size());
    const Line lastComplete = plan.m_End / blockLines - 1;
    // With 2 slots and block 5 as the last complete one, block 3 is pushed out (3 + 2 <= 5) and
    // block 4 stays.
    const auto pushedOut = [&](Line index) { return index + size <= lastComplete; };
    const auto blank = [&](Block& block, Line index) {
        block.index = index;
        block.sums.assign(3 * static_cast<size_t>(m_Width), 0);
        return &block.sums;
    };
    for (Line index = first / blockLines; index * blockLines < plan.m_End; ++index) {
        const Line begin = std::max(first, index * blockLines);
        const Line end = std::min(plan.m_End, (index + 1) * blockLines);
        const bool completes = end == (index + 1) * blockLines;
        std::vector<uint32_t>* sums = nullptr;
        if (begin != index * blockLines) {
            if (m_Current.index != index)
                continue; // its first lines were missed
            if (completes && pushedOut(index)) {
                m_Current.index = -1;
                continue;
            }
            sums = &m_Current.sums;
            plan.m_CurrentCompletes = completes;
        } else if (!completes) {
            sums = blank(m_Started, index);
            plan.m_Started = true;
        } else if (!pushedOut(index)) {
            // The index stays -1 during the summing, so that `held` does not hand out a
            // half-filled block.
            sums = blank(m_Blocks[index % size], -1); // held once it is finished
            plan.m_Completed.push_back(index);
        }
        if (sums)
            plan.m_Segments.push_back({begin, end, sums});
    }
    return plan;
}

void ColumnBlocks::blank(const Plan& plan, Partial& partial) const {
    partial.resize(plan.m_Segments.size());
    for (std::vector<uint32_t>& sums : partial)
        sums.assign(3 * static_cast<size_t>(m_Width), 0);
}

void ColumnBlocks::sum(const Plan& plan, const ::pixkit::bgr8c_view_t& view, Line firstRow, Line endRow,
                       Partial& partial) const {
    for (size_t i = 0; i < plan.m_Segments.size(); ++i) {
        const Line begin = std::max(plan.m_Segments[i].begin, plan.m_First + firstRow);
        const Line end = std::min(plan.m_Segments[i].end, plan.m_First + endRow);
        if (begin < end)
            sumRows(view, begin - plan.m_First, end - begin, partial[i]);
    }
}

// Writes to the shared sums behind the plan's pointers although it is const, so the partials have
// to be gathered one after another.
void ColumnBlocks::gather(const Plan& plan, const Partial& partial) const {
    for (size_t i = 0; i < plan.m_Segments.size(); ++i)
        std::ranges::transform(*plan.m_Segments[i].sums, partial[i], plan.m_Segments[i].sums->begin(), std::plus());
}

void ColumnBlocks::finish(const Plan& plan) {
    if (!plan.m_Valid)
        return;
    const size_t size = m_Blocks.size();
    // The completed block must leave `m_Current` before the started one takes its place below.
    // Swapping instead of copying lets the vectors keep their memory in circulation.
    if (plan.m_CurrentCompletes) {
        std::swap(m_Blocks[static_cast<size_t>(m_Current.index) % size], m_Current);
        m_Current.index = -1;
    }
    for (const Line index : plan.m_Completed)
        m_Blocks[static_cast<size_t>(index) % size].index = index;
    if (plan.m_Started) {
        std::swap(m_Current, m_Started);
        m_Started.index = -1;
    }
    // Set only here, so lines that follow a plan that was never finished do not match and make
    // `prepare` forget.
    m_Next = plan.m_End;
}

const ColumnBlocks::Block* ColumnBlocks::held(Line index) const {
    if (m_Blocks.empty())
        return nullptr;
    // Blocks that are a multiple of the ring's size apart share a slot, hence the comparison with
    // the full index.
    const Block& block = m_Blocks[index % m_Blocks.size()];
    return block.index == index ? &block : nullptr;
}

void ColumnBlocks::sumRows(const ::pixkit::bgr8c_view_t& view, Line firstRow, Line rows,
                           std::span<uint32_t> sums) const {
    if (rows > 0)
        ::pixkit::sum_columns(::pixkit::row_data(view, firstRow) + 3 * m_FirstColumn, ::pixkit::row_step(view),
                              static_cast<size_t>(rows), sums);
}

void ColumnBlocks::sumColumns(Line first, const ::pixkit::bgr8c_view_t& view, std::span<uint32_t> sums) const {
    const Line end = first + view.height();
    Line line = first;
    for (Line index = (std::max<Line>(first, 0) + blockLines - 1) / blockLines; (index + 1) * blockLines <= end;
         ++index) {
        const Block* block = held(index);
        // `line` stays where it is, so the next read from the view covers the missing block too.
        if (!block)
            continue;
        sumRows(view, line - first, index * blockLines - line, sums);
        std::ranges::transform(sums, block->sums, sums.begin(), std::plus());
        line = (index + 1) * blockLines;
    }
    sumRows(view, line - first, end - line, sums);
}

} // namespace zel::alignment
