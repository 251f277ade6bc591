#include "zel/src/ipm/alignment/match/column_blocks.hpp"

#include "platform/pixkit/sums.hpp"

#include <algorithm>

namespace zel::alignment {

void ColumnBlocks::configure(int firstColumn, int width, Line lines) {
    const auto blocks = static_cast<size_t>(std::max<Line>(lines, 0) / blockLines + 2);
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
    m_Next = -1;
}

void ColumnBlocks::add(Line first, const ::pixkit::bgr8c_view_t& view) {
    if (m_Blocks.empty() || first < 0 || m_FirstColumn < 0 || m_Width <= 0 || m_FirstColumn + m_Width > view.width()) {
        forget();
        return;
    }
    if (first != m_Next)
        forget(); // lines that went back would find blocks of other pixels
    const Line end = first + view.height();
    for (Line line = first; line < end;) {
        const Line index = line / blockLines;
        const Line stop = std::min(end, (index + 1) * blockLines);
        if (line % blockLines == 0) {
            m_Current.index = index;
            m_Current.sums.assign(3 * static_cast<size_t>(m_Width), 0);
        }
        if (m_Current.index == index) {
            sumRows(view, line - first, stop - line, m_Current.sums);
            if (stop % blockLines == 0) {
                std::swap(m_Blocks[index % m_Blocks.size()], m_Current);
                m_Current.index = -1;
            }
        }
        line = stop;
    }
    m_Next = end;
}

const ColumnBlocks::Block* ColumnBlocks::held(Line index) const {
    if (m_Blocks.empty())
        return nullptr;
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
        if (!block)
            continue;
        sumRows(view, line - first, index * blockLines - line, sums);
        std::ranges::transform(sums, block->sums, sums.begin(), std::plus());
        line = (index + 1) * blockLines;
    }
    sumRows(view, line - first, end - line, sums);
}

} // namespace zel::alignment
