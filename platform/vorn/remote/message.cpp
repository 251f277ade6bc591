/*
 * Turns requests and port events into messages and back, guided by the tables of an interface. A
 * message is a header, then whatever its code calls for, and for some events a value for every
 * getter at the end. Neither lengths nor types of these parts are announced by the header: each
 * side finds the codecs in its own copy of the interface, by index. The writer and the reader of a
 * message must therefore take the same parts in the same order. Readers check each index before
 * using it and accept no bytes left over.
 */
#include "platform/vorn/remote/message.hpp"

#include <algorithm>

namespace vorn::remote {

namespace {

using Kind = PortEvent::Kind;

// Used in both directions. Callbacks have no row, because their codes are computed from the index.
constexpr std::pair<Kind, to_client::Code> eventCodes[] = {
    {Kind::Open, to_client::Open},   {Kind::Connect, to_client::Connect},       {Kind::Respond, to_client::Respond},
    {Kind::Close, to_client::Close}, {Kind::Disconnect, to_client::Disconnect}, {Kind::Refuse, to_client::Refuse},
};

// The first callback gets code 13 and the one with index 3 gets 16. Every kind other than Callback
// needs a row in `eventCodes`, since the result of the search is used without a check.
std::int32_t codeOf(const PortEvent& event) {
    if (event.kind == Kind::Callback)
        return to_client::FirstCallback + static_cast<std::int32_t>(event.index);
    return std::ranges::find(eventCodes, event.kind, &std::pair<Kind, to_client::Code>::first)->second;
}

Kind kindOf(std::int32_t code) {
    for (const auto& [kind, itsCode] : eventCodes)
        if (code == itsCode)
            return kind;
    // Unknown codes end up here as well. A code of 7, for instance, is taken for a callback, and
    // `indexOf` then rejects it as below 13.
    return Kind::Callback;
}

/// The position of `number` in a table whose `count` entries are numbered from `first`.
std::size_t indexOf(std::int64_t number, std::int64_t first, std::size_t count) {
    // With requests numbered from 1 and a count of 5, number 5 gives index 4, while 0 and 6 throw.
    // The 64-bit type keeps the subtraction from overflowing for any 32-bit code.
    if (number < first || number - first >= static_cast<std::int64_t>(count))
        throw WireError("the interface has no operation " + std::to_string(number));
    return number - first;
}

void expectEnd(const Reader& in) {
    if (in.remaining() != 0)
        throw WireError("the message is too long");
}

void write(Writer& out, const Codec& codec, const Box& value) {
    // A codec without functions stands for an operation that has no values. Nothing is written for
    // it, and `read` gives null without consuming anything.
    if (codec.write)
        codec.write(out, value);
}

Box read(Reader& in, const Codec& codec) {
    return codec.read ? codec.read(in) : nullptr;
}

void writeGetter(Writer& out, const GetterInfo& getter, const Box& value) {
    // A getter that failed still takes up its place, as nil, so that those behind it are not
    // shifted.
    if (value)
        write(out, getter.value, value);
    else
        out.writeNil();
}

Box readGetter(Reader& in, const GetterInfo& getter) {
    return in.skipNil() ? nullptr : read(in, getter.value);
}

void writeAnswer(Writer& out, const Interface& interface, const PortEvent& answer) {
    out.writeInt(answer.status);
    // The answer names its request by number, not only by id, so that the reader can choose the
    // codec for the results. Index 0 is written as 1.
    out.writeUint(to_server::FirstRequest + answer.index);
    if (answer.status >= 0 || answer.data)
        write(out, interface.requests[answer.index].results, answer.data);
}

void readAnswer(Reader& in, const Interface& interface, PortEvent& answer) {
    answer.status = decode<std::int16_t>(in);
    // A negative status with nothing behind it is what `writeUnreadable` sends. The request is
    // then known by its id only, and the index is left unnamed.
    if (answer.status < 0 && in.remaining() == 0) {
        answer.index = PortEvent::unnamed;
        return;
    }
    answer.index = indexOf(decode<std::uint16_t>(in), to_server::FirstRequest, interface.requests.size());
    const RequestInfo& request = interface.requests[answer.index];
    // A failed answer may bring results only if the request has outputs. For other requests such
    // bytes stay unread, and `expectEnd` rejects the message.
    if (answer.status >= 0 || (request.answer == RequestInfo::Answer::Outputs && in.remaining() > 0))
        answer.data = read(in, request.results);
}

void writeCallback(Writer& out, const Interface& interface, const PortEvent& event) {
    const CallbackInfo& callback = interface.callbacks[event.index];
    // A value callback is written like the getter it reports on, so it can also say, with nil,
    // that the getter now fails.
    if (callback.kind == CallbackInfo::Kind::Value)
        writeGetter(out, interface.getters[callback.source], event.data);
    else
        write(out, callback.payload, event.data);
}

void readCallback(Reader& in, const Interface& interface, std::int32_t code, PortEvent& event) {
    event.index = indexOf(code, to_client::FirstCallback, interface.callbacks.size());
    const CallbackInfo& callback = interface.callbacks[event.index];
    event.data = callback.kind == CallbackInfo::Kind::Value ? readGetter(in, interface.getters[callback.source])
                                                            : read(in, callback.payload);
}

} // namespace

Header Header::read(Reader& in) {
    Header header{};
    decodeMembers(in, header.direction, header.connection, header.code, header.request, header.period);
    // The enum can hold any byte once decoded, so a direction such as 2 has to be turned away
    // here.
    if (header.direction != Direction::ToServer && header.direction != Direction::ToClient)
        throw WireError("the message has no direction");
    return header;
}

Writer Header::write() const {
    Writer out;
    encodeMembers(out, direction, connection, code, request, period);
    // The order is that of `Header::read`. An Open with period 1 on connection 1 becomes 1, 1, 0,
    // 0, 1: direction, connection, code, request, period.
    return out;
}

bool carriesSnapshot(const Interface& interface, const PortEvent& event) {
    // Both sides decide this from the event and the interface alone; the message has no mark for
    // it. If they disagreed, the reader would miss values or find too many.
    return event.kind == Kind::Open || (event.kind == Kind::Callback && interface.refresh);
}

Attachment Attachment::to(std::string address, const Interface& interface) {
    // The serving side builds the same structure from its own interface and compares the two, so
    // the tables themselves need not travel.
    const auto count = [](auto table) { return static_cast<std::uint32_t>(table.size()); };
    return {std::move(address), std::string(interface.name), count(interface.getters), count(interface.requests),
            count(interface.callbacks)};
}

Attachment Attachment::read(Reader& in) {
    Attachment wish;
    decodeMembers(in, wish.address, wish.interface, wish.getters, wish.requests, wish.callbacks);
    expectEnd(in);
    return wish;
}

Writer Attachment::write(ConnectionId connection) const {
    Writer out = Header{Direction::ToServer, connection, to_server::Attach}.write();
    encodeMembers(out, address, interface, getters, requests, callbacks);
    return out;
}

Writer writeRequest(const Interface& interface, ConnectionId connection, const Request& request) {
    // Requests start at code 1 because 0 is Abort: index 0 becomes 1.
    const auto code = to_server::FirstRequest + static_cast<std::int32_t>(request.index);
    Writer out = Header{Direction::ToServer, connection, code, request.id, request.period}.write();
    write(out, interface.requests[request.index].arguments, request.arguments);
    return out;
}

Request readRequest(const Interface& interface, const Header& header, Reader& in) {
    // An id of 0 is the header's default, used by messages that belong to no request, so an answer
    // to it could not be matched.
    if (header.request == 0)
        throw WireError("the request has no id");
    const std::size_t index = indexOf(header.code, to_server::FirstRequest, interface.requests.size());
    Request request{header.request, header.period, index, read(in, interface.requests[index].arguments)};
    expectEnd(in);
    return request;
}

Writer writeEvent(const Interface& interface, ConnectionId connection, const PortEvent& event,
                  const Snapshot& snapshot) {
    // `snapshot` must hold one entry per getter if `carriesSnapshot` is true for the event, and be
    // empty otherwise. It is written as given, without a count.
    Writer out = Header{Direction::ToClient, connection, codeOf(event), event.request, event.period}.write();
    if (event.kind == Kind::Respond)
        writeAnswer(out, interface, event);
    else if (event.kind == Kind::Callback)
        writeCallback(out, interface, event);
    for (std::size_t getter = 0; getter < snapshot.size(); ++getter)
        writeGetter(out, interface.getters[getter], snapshot[getter]);
    return out;
}

Arrival readEvent(const Interface& interface, const Header& header, Reader& in) {
    Arrival arrival{{.kind = kindOf(header.code), .period = header.period, .request = header.request}};
    if (arrival.event.kind == Kind::Respond)
        readAnswer(in, interface, arrival.event);
    else if (arrival.event.kind == Kind::Callback)
        readCallback(in, interface, header.code, arrival.event);
    // This has to follow the event's own part, as the snapshot lies behind it in the message.
    if (carriesSnapshot(interface, arrival.event))
        for (const GetterInfo& getter : interface.getters)
            arrival.snapshot.push_back(readGetter(in, getter));
    expectEnd(in);
    return arrival;
}

Writer writeUnreadable(ConnectionId connection, std::uint64_t request) {
    Writer out = Header{Direction::ToClient, connection, to_client::Respond, request}.write();
    // No request number follows, and that absence is how `readAnswer` recognises this form.
    out.writeInt(-1);
    return out;
}

PortEvent failedAnswer(std::uint64_t request, std::size_t index) {
    // Without data, only the status and the request number are written, so no codec for results is
    // involved.
    return {.kind = Kind::Respond, .request = request, .status = -1, .index = index};
}

} // namespace vorn::remote
