// The column sums of a camera's lines in blocks, taken while the format match projects the lines anyway, so that the
// side alignment need not read a whole format from memory a second time.
#pragma once

#include "platform/pixkit/image.hpp"
#include "zel/src/ipm/alignment/match/line.hpp"

#include <span>
#include <vector>

namespace zel::alignment {

/// Each block holds the sums of `blockLines` lines, from a multiple of that on. Sums are exact, so a range added up
/// from blocks equals one added up line by line.
class ColumnBlocks {
public:
    static constexpr Line blockLines = 256;

    /// Columns [`firstColumn`, `firstColumn` + `width`), keeping the latest `lines` lines or more in blocks.
    /// Any change forgets all.
    void configure(int firstColumn, int width, Line lines);

    /// How the lines of one `add` fall into blocks.
    class Plan {
        friend ColumnBlocks;
        struct Segment {
            Line begin, end;
            std::vector<uint32_t>* sums;
        };
        Line m_First = 0;
        Line m_End = 0;
        bool m_Valid = false;
        bool m_CurrentCompletes = false;
        bool m_Started = false;
        std::vector<Segment> m_Segments;
        std::vector<Line> m_Completed; ///< the indices of the blocks that start and end within the lines
    };

    /// The lines from `first` on, one per row of `view`. Lines that do not follow the last ones, and columns that
    /// the view does not have, forget what was held.
    void add(Line first, const ::pixkit::bgr8c_view_t& view);
    /// Sums of a part of the lines of a plan, for one thread.
    using Partial = std::vector<std::vector<uint32_t>>;

    /// The same in steps, so that several threads can sum the lines: `prepare`, then `sum` for every row once, each
    /// thread into a `Partial` of its own, then `gather` each of those, and `finish`.
    Plan prepare(Line first, const ::pixkit::bgr8c_view_t& view);
    /// Zero, with room for the plan; it keeps its memory.
    void blank(const Plan& plan, Partial& partial) const;
    /// Adds the rows [`firstRow`, `endRow`) of the view.
    void sum(const Plan& plan, const ::pixkit::bgr8c_view_t& view, Line firstRow, Line endRow, Partial& partial) const;
    void gather(const Plan& plan, const Partial& partial) const;
    void finish(const Plan& plan);
    /// Forgets all, for lines that could not be added.
    void forget();

    /// Adds to `sums`, 3 for each column, the sums over `view`, which holds the lines from `first` on. Whole blocks
    /// come from here, and only the rest is read from the view.
    void sumColumns(Line first, const ::pixkit::bgr8c_view_t& view, std::span<uint32_t> sums) const;

    int firstColumn() const { return m_FirstColumn; }
    int width() const { return m_Width; }

private:
    struct Block {
        Line index = -1; ///< of its first line over blockLines; -1 while it holds nothing
        std::vector<uint32_t> sums;
    };

    const Block* held(Line index) const;
    void sumRows(const ::pixkit::bgr8c_view_t& view, Line firstRow, Line rows, std::span<uint32_t> sums) const;

    int m_FirstColumn = 0;
    int m_Width = 0;
    std::vector<Block> m_Blocks; ///< a ring, by index
    Block m_Current;             ///< being added to
    Block m_Started;             ///< begun by a plan, and m_Current once it is finished
    Line m_Next = -1;            ///< the line that `add` expects; -1 for none
};

} // namespace zel::alignment
