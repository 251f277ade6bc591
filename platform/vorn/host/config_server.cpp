#include "platform/vorn/host/config_server.hpp"

#include <fmt/core.h>

namespace vorn {

namespace {

using iconfig::State::Idle, iconfig::State::Prepare, iconfig::State::Update;

bool refuse(std::string_view reason) {
    fmt::print(stderr, "iconfig: {}\n", reason);
    return false;
}

/// The value that an update carries, with a rectangle's corners in order; nothing if its type is not taken.
std::optional<Value> valueOf(const Mrcrd& record) {
    if (record.descriptor().empty())
        return std::nullopt;
    const FieldType type = record.descriptor()[0].type;
    for (FieldType excluded : {FieldType::Uint8, FieldType::Uint16, FieldType::Uint64, FieldType::Image})
        if (type == excluded)
            return std::nullopt;

    const Value value = record.value(0, "Value").value_or(zeroValue(type));
    if (const auto* rect = std::get_if<Lrect>(&value))
        return normalize(*rect);
    if (const auto* rect = std::get_if<Drect>(&value))
        return normalize(*rect);
    return value;
}

} // namespace

ConfigServer::ConfigServer(const Host& host, const Str& address)
    : host_(host),
      port_({
          .detach = method(this, &ConfigServer::clientGone),
          .abort = method(this, &ConfigServer::clientGone),
          .getState = [this] { return state_; },
          .begin = method(this, &ConfigServer::begin),
          .prepare = method(this, &ConfigServer::prepare),
          .recur = method(this, &ConfigServer::recur),
          .commit = method(this, &ConfigServer::commit),
          .cancel = method(this, &ConfigServer::cancel),
          .update = method(this, &ConfigServer::update),
      }) {
    port_.provide(address);
    port_.open();
}

void ConfigServer::begin(const cltpctxt& client) {
    if (state_ != Idle)
        return client.respond(-1);
    owner_ = client;
    enter(Update, client);
}

void ConfigServer::update(const cltpctxt& client, const Mrcrd& selection, const Mrcrd& value) {
    if (admits(client, state_ == Update))
        client.respond(collect(selection, value) ? 0 : -1);
}

void ConfigServer::prepare(const cltpctxt& client) {
    if (!admits(client, state_ == Update))
        return;
    accepted_ = check();
    enter(Prepare, client, accepted_ ? 0 : -1);
}

void ConfigServer::recur(const cltpctxt& client) {
    if (!admits(client, state_ == Prepare))
        return;
    withdraw();
    enter(Update, client);
}

void ConfigServer::commit(const cltpctxt& client) {
    if (!admits(client, state_ == Prepare && accepted_))
        return;
    for (const auto& [object, settings] : collected_)
        object->commit();
    enter(Idle, client);
}

void ConfigServer::cancel(const cltpctxt& client) {
    if (admits(client, true))
        enter(Idle, client);
}

void ConfigServer::clientGone(const cltpctxt& client) {
    if (client == owner_)
        enter(Idle, {});
}

bool ConfigServer::admits(const cltpctxt& client, bool allowed) const {
    if (client == owner_ && allowed)
        return true;
    client.respond(-1);
    return false;
}

bool ConfigServer::collect(const Mrcrd& selection, const Mrcrd& record) {
    const std::optional<Value> value = valueOf(record);
    for (const auto row : selection) {
        const auto [className, name] = row[iconfig::AttrSel::Objct];
        applobjct* object = className.empty() ? nullptr : host_.find(className, name);
        if (!object)
            return refuse(fmt::format("unknown cls:obj={}:{}", className, name));
        if (!value)
            return refuse(fmt::format("unknown type for {}:{}", className, name));

        std::vector<Setting>& settings = collected_.findOrCreate(object);
        const Str attribute = row[iconfig::AttrSel::Attr];
        std::erase_if(settings, [&](const Setting& earlier) { return earlier.attribute == attribute; });
        settings.push_back({attribute, *value});
    }
    return true;
}

bool ConfigServer::check() {
    for (const auto& [object, settings] : collected_) {
        try {
            object->prepare(settings);
        } catch (const std::invalid_argument& refusal) {
            withdraw();
            return refuse(fmt::format("{}: {}", object->name(), refusal.what()));
        }
    }
    return true;
}

void ConfigServer::withdraw() {
    for (const auto& [object, settings] : collected_)
        object->withdraw();
}

void ConfigServer::enter(std::int16_t state, const cltpctxt& client, int status) {
    state_ = state;
    if (state == Idle) {
        withdraw();
        collected_.clear();
        owner_ = {};
    }
    client.respond(status);
    port_.cbState();
}

} // namespace vorn
