// A many-to-many link between objects of two kinds, such as flash lamps and the combinations that contain
// them. Each object holds its side as a member; the link is kept in the order in which it was made.
//
//     struct lamp { vorn::assoc<lamp, combination> combinations{this}; };
//     struct combination { vorn::assoc<combination, lamp> lamps{this}; };
//
//     front.lamps.link(left.combinations);
//     for (lamp* each : front.lamps.members())
//         ...
#pragma once

#include <algorithm>
#include <vector>

namespace vorn {

template <class Owner, class Other>
class assoc {
public:
    using OtherSide = assoc<Other, Owner>;

    explicit assoc(Owner* owner) : owner_(owner) {}
    assoc(const assoc&) = delete;
    assoc& operator=(const assoc&) = delete;
    /// Leaves every link, so that no other side refers to a destroyed object.
    ~assoc() { clear(); }

    /// Links both sides; false, with nothing changed, if they are linked already.
    bool link(OtherSide& other) {
        if (find(other))
            return false;
        sides_.push_back(&other);
        other.sides_.push_back(this);
        return true;
    }

    /// False if they were not linked.
    bool unlink(OtherSide& other) {
        if (!find(other))
            return false;
        std::erase(sides_, &other);
        std::erase(other.sides_, this);
        return true;
    }

    void clear() {
        while (!sides_.empty())
            unlink(*sides_.back());
    }

    bool find(const OtherSide& other) const { return std::ranges::find(sides_, &other) != sides_.end(); }

    /// A copy, in link order: a walk may change the links.
    std::vector<Other*> members() const {
        std::vector<Other*> result;
        for (const OtherSide* side : sides_)
            result.push_back(side->owner_);
        return result;
    }

    /// The object linked first, or null.
    Other* first() const { return sides_.empty() ? nullptr : sides_.front()->owner_; }
    std::size_t size() const { return sides_.size(); }
    bool empty() const { return sides_.empty(); }

private:
    friend OtherSide;

    Owner* owner_;
    std::vector<OtherSide*> sides_;
};

} // namespace vorn
