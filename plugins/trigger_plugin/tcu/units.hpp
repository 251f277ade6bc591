// The units of the trigger control unit that clients follow by name (sensors, controlled cameras, test cameras), and
// those clients: one pattern for the three registering interfaces. A unit lives in a registry under its id on the
// unit, a client under its port context from attach to detach; links join the two many to many.
#pragma once

#include "platform/vorn/objects/assoc.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/ports/arguments.hpp"
#include "platform/vorn/ports/cltpctxt.hpp"
#include "platform/vorn/values/basic.hpp"

#include <cstdint>

namespace tcu {

/// What an abort or a detach left to switch off: 1 is to be sent, 2 has been sent.
enum class AbortMark : std::int16_t { None = 0, Due = 1, Sent = 2 };

template <class Fields, class Record>
struct Follower;

template <class Fields, class Record>
struct Unit {
    std::int16_t id = 0;
    vorn::Str name;
    Fields fields;
    bool received = false; ///< it has reported itself since the unit was activated
    AbortMark abort = AbortMark::None;
    vorn::assoc<Unit, Follower<Fields, Record>> followers{this};
};

template <class Fields, class Record>
struct Follower {
    vorn::cltpctxt context;
    vorn::Buffer<Record> record;
    vorn::Mstr switchedOn; ///< the units that this client switched on and that go off when it goes
    vorn::assoc<Follower, Unit<Fields, Record>> units{this};
};

template <class Fields, class Record>
class UnitSet {
public:
    using U = Unit<Fields, Record>;
    using F = Follower<Fields, Record>;

    vorn::objctreg<std::int16_t, U> units;
    vorn::objctreg<vorn::cltpctxt, F> followers;
    vorn::Mstr names; ///< in registry order
    bool valid = false;

    U* byName(const vorn::Str& name) {
        for (auto& [id, unit] : units)
            if (unit.name == name)
                return &unit;
        return nullptr;
    }

    /// Null if the id is taken.
    U* add(std::int16_t id, vorn::Str name, Fields fields) {
        U* unit = units.create(id);
        if (!unit)
            return nullptr;
        unit->id = id;
        unit->name = std::move(name);
        unit->fields = fields;
        return unit;
    }

    void clear() {
        units.clear();
        names.clear();
        valid = false;
    }

    template <class Listed>
    void fillNames(Listed listed) {
        names.clear();
        for (const auto& [id, unit] : units)
            if (listed(unit))
                names.push_back(unit.name);
    }

    F* follower(const vorn::cltpctxt& client) { return followers.find(client); }
    void join(const vorn::cltpctxt& client) {
        if (F* created = followers.create(client))
            created->context = client;
    }

    /// Links the units of `link`, then unlinks those of `unlink`; false at the first unknown name, the links made
    /// before it staying.
    bool relink(F& client, const vorn::Mstr& link, const vorn::Mstr& unlink) {
        for (const vorn::Str& name : link) {
            U* unit = byName(name);
            if (!unit)
                return false;
            client.units.link(unit->followers);
        }
        for (const vorn::Str& name : unlink) {
            U* unit = byName(name);
            if (!unit)
                return false;
            client.units.unlink(unit->followers);
        }
        return true;
    }

    /// 0, or -1 when the client has registered another record; the same one again is 0.
    static int adopt(F& client, const vorn::Buffer<Record>& record) {
        if (client.record && !(client.record == record))
            return -1;
        client.record = record;
        return 0;
    }

    /// A client's record: -1 for an unknown client or when it has registered another.
    int registerRecord(const vorn::cltpctxt& client, const vorn::Buffer<Record>& record) {
        F* found = follower(client);
        return found ? adopt(*found, record) : -1;
    }
    void unregister(const vorn::cltpctxt& client) {
        if (F* found = follower(client)) {
            found->record = {};
            found->units.clear();
        }
    }

    /// `relink`, then, if the client has a record, `tell(record, unit)` for each unit that it follows; false for an
    /// unknown client or name.
    template <class Tell>
    bool attach(const vorn::cltpctxt& client, const vorn::Mstr& link, const vorn::Mstr& unlink, Tell tell) {
        F* found = follower(client);
        if (!found || !relink(*found, link, unlink))
            return false;
        if (Record* record = found->record.get())
            for (U* unit : found->units.members())
                tell(*record, *unit);
        return true;
    }

    /// `tell(record, context)` for each follower of the unit that has a record.
    template <class Tell>
    static void tellFollowers(U& unit, Tell tell) {
        for (F* client : unit.followers.members())
            if (Record* record = client->record.get())
                tell(*record, client->context);
    }

    /// Marks the units that the client switched on for switching off, and forgets them and its links.
    void release(F& client) {
        for (const vorn::Str& name : client.switchedOn)
            if (U* unit = byName(name); unit && unit->abort != AbortMark::Sent)
                unit->abort = AbortMark::Due;
        client.switchedOn.clear();
        client.units.clear();
    }

    bool allReceived() const {
        for (const auto& [id, unit] : units)
            if (!unit.received)
                return false;
        return true;
    }
    void clearReceived() {
        for (auto& [id, unit] : units)
            unit.received = false;
    }

    U* firstDue() {
        for (auto& [id, unit] : units)
            if (unit.abort == AbortMark::Due)
                return &unit;
        return nullptr;
    }
    void clearMarks() {
        for (auto& [id, unit] : units)
            unit.abort = AbortMark::None;
    }
};

} // namespace tcu
