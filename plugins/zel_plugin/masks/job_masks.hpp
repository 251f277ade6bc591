// The masks and sensitivity sets of a job as the operator edits them, with what is still to be stored and to be sent
// to the central control.
#pragma once

#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/values/record.hpp"
#include "plugins/zel_plugin/editors/sheet_geometry.hpp"

#include <array>
#include <functional>

namespace masks {

using vorn::Mstr;
using vorn::Str;

/// The defect classes for which a set has a threshold.
enum Kind { Flaw, Streak, Reg, Color, Sporadic };
inline constexpr std::array kinds{Flaw, Streak, Reg, Color, Sporadic};

template <class T>
using PerKind = std::array<T, kinds.size()>;

/// What the operator may change in a set.
enum class WorkState : std::int16_t { Free = 0, ValuesOnly = 1, Locked = 2 };

struct zelsensidscr {
    Str Id;
    Str Name;
    PerKind<double> values{};
    PerKind<bool> active{true, true, true, true, true}; ///< only decides what the set browser shows
    WorkState workState = WorkState::Free;
    std::int16_t Index = 0; ///< its place in the list

    /// Whether the value is a threshold; others switch their class off.
    bool hasThreshold(Kind kind) const {
        return kind == Sporadic ? values[kind] != 0 && values[kind] >= -1 : values[kind] > 0;
    }
};

struct zelmaskdscr {
    Str Id;
    Str SensiId;
    Str Contour;             ///< the name of its geometry
    std::int16_t Type = 0;   ///< an `izelsenspara::MaskType`
    std::int16_t Index = 0;  ///< its number, which its copies share; 0 for the background
    std::int16_t ZOrder = 0; ///< the place of its set
    vorn::Mrcrd geometry;    ///< its rows of the coordinate table of its type
    bool visible = true;
    bool selected = false;
    bool changed = false; ///< the central control does not have it yet

    bool isRect() const;
    vorn::Drect rect() const;
    void setRect(const vorn::Drect& rect);
};

class JobMasks {
public:
    using Masks = vorn::objctreg<Str, zelmaskdscr>;
    using Sets = vorn::objctreg<Str, zelsensidscr>;

    /// `standardId` names the set of the background, and is read whenever it is needed.
    explicit JobMasks(std::function<Str()> standardId) : standardId_(std::move(standardId)) {}

    const Masks& masks() const { return masks_; }
    const Sets& sets() const { return sets_; }

    /// Masks whose set is not there get the standard set. Of two rows with one Id, the first counts.
    void loadSets(const std::vector<zelsensidscr>& sets);
    /// Also forgets the removals. The masks count as sent.
    void loadMasks(const std::vector<zelmaskdscr>& masks);

    /// The Ids of the masks for which `wanted(mask)` holds.
    template <class Predicate>
    Mstr maskIds(Predicate wanted) const {
        Mstr ids;
        for (const auto& [id, mask] : masks_)
            if (std::invoke(wanted, mask))
                ids.push_back(id);
        return ids;
    }
    Mstr selection() const { return maskIds(&zelmaskdscr::selected); }
    /// In the order of their places.
    Mstr setIds() const;
    bool inUse(const Str& setId) const;

    void select(const Str& maskId, bool selected);
    /// New masks are selected. Returns the Id.
    Str addRect(const vorn::Drect& rect, const Str& setId);
    /// Copies a rectangle to the other places of the pattern; returns the new Ids.
    Mstr repeat(const Str& masterId, const sheet::Pattern& pattern, vorn::Dpnt format);
    void setRect(const Str& maskId, const vorn::Drect& rect);
    void assignSelection(const Str& setId);
    void removeSelection();

    bool hasSetNamed(const Str& name) const;
    /// Puts the set before the last one, which is the standard set; returns its Id.
    Str addSet(const Str& name, const PerKind<double>& values);
    // These four are false, with nothing changed, where there is no such set or it does not allow the change.
    bool rename(const Str& setId, const Str& name);
    bool setValue(const Str& setId, Kind kind, double value);
    /// One place up, or from place 1 to the last but one. The set at place 0 stays.
    bool moveUp(const Str& setId);
    /// Only a set that no mask uses.
    bool removeSet(const Str& setId);

    /// Whether the tables lack some edit.
    bool unsaved() const { return unsaved_; }
    /// Whether the central control needs an update.
    bool unsent() const { return unsent_; }
    /// The masks that the central control still has to drop.
    Mstr removedIds() const { return removed_.keys(); }
    bool hasRemovals() const { return !removed_.empty(); }

    void markAllChanged();
    /// The central control has the changed masks.
    void markSent();
    /// The central control and the tables have everything.
    void markStored();

private:
    static constexpr int generations = 10;

    bool maskIdTaken(const Str& id) const { return masks_.contains(id) || removed_.contains(id); }
    int nextMaskNumber() const;
    void addMask(zelmaskdscr mask);
    void markChanged(zelmaskdscr& mask);
    void adoptOrphans();
    std::int16_t lastPlace() const { return std::int16_t(std::ssize(sets_) - 1); }
    zelsensidscr* setAt(int place);
    zelsensidscr* freeSet(const Str& setId);
    void setZOrder(const Str& setId, std::int16_t zOrder);

    std::function<Str()> standardId_;
    Masks masks_;
    Sets sets_;
    vorn::objctreg<Str, std::int16_t> removed_; ///< their numbers
    int generation_ = 0;                        ///< tells the copies of one pattern from those of the next
    bool unsaved_ = false;
    bool unsent_ = false;
};

} // namespace masks
