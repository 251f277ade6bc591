// What the device presets share: where each device stands with the preset's requests, the names of their devices,
// and the matching of a preset record's rows to the devices of a multi-client port.
#pragma once

#include "platform/vorn/values/basic.hpp"
#include "platform/vorn/values/record.hpp"

#include <algorithm>
#include <vector>

namespace vistral {

/// A device is in at most one of these lists of its preset.
enum class ListState : std::int16_t { none = 0, starting = 1, active = 2, cancelling = 3 };

/// Whether the record's layout holds these columns; it may hold others.
inline bool hasFields(const vorn::Mrcrd& record, std::initializer_list<vorn::Column> columns) {
    return std::ranges::all_of(columns, [&](const vorn::Column& column) {
        const auto& layout = record.descriptor();
        const std::size_t index = layout.find(column.name);
        return index < layout.size() && layout[index].type == column.type;
    });
}

/// The channels whose data is in `state`, in connection order.
template <class Port>
auto inState(const Port& port, ListState state) {
    std::vector<typename Port::Channel*> channels;
    for (auto& channel : port)
        if (channel.data.state == state)
            channels.push_back(&channel);
    return channels;
}

template <class Port>
void clearState(Port& port, ListState state) {
    for (auto& channel : port)
        if (channel.data.state == state)
            channel.data.state = ListState::none;
}

/// The device names of a multi-client port's entries, in their order.
inline vorn::Mstr deviceNames(const vorn::Mstrpair& entries) {
    vorn::Mstr names;
    for (const auto& [name, address] : entries)
        names.push_back(name);
    return names;
}

/// The names of the channels that are open, in connection order.
template <class Port>
vorn::Mstr openNames(const Port& port) {
    vorn::Mstr names;
    for (const auto& channel : port)
        if (channel.isopen())
            names.push_back(channel.name);
    return names;
}

/// Gives the channel of every row's `Dim` that row's index and the state `starting`. False, with no channel marked,
/// when a row names a device that is not configured, not open, or named by an earlier row; `error(name, channel)`
/// is told which.
template <class Port, class Error>
bool markRows(Port& port, const vorn::Mrcrd& record, Error error) {
    static constexpr vorn::Field<vorn::Str> Dim{"Dim"};
    std::vector<typename Port::Channel*> marked;
    for (std::size_t row = 0; row < record.size(); ++row) {
        const vorn::Str name = record.get(row, Dim);
        auto* channel = port.find(name);
        if (!channel || !channel->isopen() || std::ranges::find(marked, channel) != marked.end()) {
            error(name, channel);
            return false;
        }
        channel->data.row = row;
        marked.push_back(channel);
    }
    for (auto* channel : marked)
        channel->data.state = ListState::starting;
    return true;
}

} // namespace vistral
