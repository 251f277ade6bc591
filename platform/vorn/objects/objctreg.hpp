// A registry: objects under unique keys, in the order of their creation. Members never move, and any of
// them may be destroyed or created during a walk.
//
//     for (auto& [id, defect] : defects)
//         if (defect.ended)
//             defects.destroy(id);
#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace vorn {

template <class Key, class T>
class objctreg {
public:
    using value_type = std::pair<const Key, T>;

    /// Remembers a member's place in the order rather than the member, which may go. A walk reaches the members
    /// that are created during it.
    template <class Registry, class Member>
    class Walker {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = objctreg::value_type;
        using reference = Member&;
        using pointer = Member*;
        using difference_type = std::ptrdiff_t;

        Walker() = default;
        Walker(Registry& registry, std::uint64_t after) : registry_(&registry), place_(after) { ++*this; }

        Member& operator*() const { return registry_->members_.at(place_); }
        Member* operator->() const { return &**this; }
        Walker& operator++() {
            const auto next = registry_->members_.upper_bound(place_);
            place_ = next == registry_->members_.end() ? 0 : next->first;
            return *this;
        }
        Walker operator++(int) {
            const Walker before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Walker& other) const { return place_ == other.place_; }

    private:
        Registry* registry_ = nullptr;
        std::uint64_t place_ = 0; ///< 0 is the end
    };
    using iterator = Walker<objctreg, value_type>;
    using const_iterator = Walker<const objctreg, const value_type>;

    /// A new member made of `arguments`; null if the key is taken.
    template <class... Arguments>
    T* create(const Key& key, Arguments&&... arguments) {
        if (contains(key))
            return nullptr;
        const auto [member, _] = members_.try_emplace(++lastPlace_, std::piecewise_construct, std::tie(key),
                                                      std::forward_as_tuple(std::forward<Arguments>(arguments)...));
        places_.emplace(key, member->first);
        return &member->second.second;
    }

    template <class... Arguments>
    T& findOrCreate(const Key& key, Arguments&&... arguments) {
        T* member = find(key);
        return member ? *member : *create(key, std::forward<Arguments>(arguments)...);
    }

    const T* find(const Key& key) const {
        const auto place = places_.find(key);
        return place == places_.end() ? nullptr : &members_.at(place->second).second;
    }
    T* find(const Key& key) { return const_cast<T*>(std::as_const(*this).find(key)); }
    bool contains(const Key& key) const { return places_.contains(key); }

    /// The first member for which `wanted(member)` holds, or null.
    template <class Predicate>
    T* findIf(Predicate wanted) {
        for (auto& [key, member] : *this)
            if (wanted(member))
                return &member;
        return nullptr;
    }

    /// False if there is no such member. Its destructor finds it gone from the registry.
    bool destroy(const Key& key) {
        const auto place = places_.extract(key);
        if (place)
            members_.extract(place.mapped());
        return !place.empty();
    }

    /// Destroys the members for which `drop(member)` holds and returns their number.
    template <class Predicate>
    std::size_t destroyIf(Predicate drop) {
        std::size_t count = 0;
        for (auto& [key, member] : *this)
            count += drop(member) && destroy(key);
        return count;
    }

    void clear() {
        destroyIf([](const T&) { return true; });
    }

    std::vector<Key> keys() const {
        std::vector<Key> result;
        for (const auto& [place, member] : members_)
            result.push_back(member.first);
        return result;
    }

    std::size_t size() const { return members_.size(); }
    bool empty() const { return members_.empty(); }
    iterator begin() { return {*this, 0}; }
    iterator end() { return {}; }
    const_iterator begin() const { return {*this, 0}; }
    const_iterator end() const { return {}; }

private:
    std::map<std::uint64_t, value_type> members_;
    std::map<Key, std::uint64_t> places_;
    std::uint64_t lastPlace_ = 0;
};

} // namespace vorn
