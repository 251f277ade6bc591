/*
 * Turns the asynchronous requests of a data manager client into calls that return their result.
 * The accesses send the current `tan` along, so those between `begin` and `commit` or `cancel`
 * belong to one transaction, and those outside it run with 0. Callbacks are written down as text
 * while the loop runs and are collected with `takeNotices`.
 */
#include "plugins/common/testing/database.hpp"

#include "platform/vorn/values/text.hpp"

namespace test {

using vorn::Mrcrd, vorn::Str, vorn::Strpair;

Mrcrd rows(std::string_view text) {
    const auto list = vorn::fromText<Mrcrd>(text);
    if (!list)
        throw std::invalid_argument("no record list: " + Str(text));
    return *list;
}

Database::Database(const Str& address) {
    const auto note = [this](const char* callback) {
        return [this, callback](const idatabase::Notice& notice) {
            const Str tables = notice.Tables.empty() ? "" : " " + vorn::toText(notice.Tables);
            notices_.push_back(fmt::format("{} {}{}", callback, notice.Tan, tables));
        };
    };
    port.setHandlers({.cbTblModify = note("TblModify"),
                      .cbTaModify = note("TaModify"),
                      .cbTaCommit = note("TaCommit"),
                      .cbTaCancel = note("TaCancel")});
    connect(port, address);
}

int32_t Database::begin() {
    if (answer(port, port.tact_begin(&tan)) != 0)
        throw std::runtime_error("the data manager begins no transaction");
    return tan;
}

int Database::commit() {
    // The exchange clears `tan` before the answer is known, so it is 0 afterwards even if the
    // commit is refused.
    return answer(port, port.tact_control(std::exchange(tan, 0), idatabase::Control::Commit));
}

int Database::cancel() {
    return answer(port, port.tact_control(std::exchange(tan, 0), idatabase::Control::Cancel));
}

int Database::insert(const Strpair& archtbl, const Mrcrd& rows) {
    return answer(port, port.insert(tan, archtbl, rows));
}

int Database::update(const Strpair& archtbl, const Mrcrd& rows, const Str& selection) {
    return answer(port, port.update(tan, archtbl, selection, rows));
}

int Database::erase(const Strpair& archtbl, const Str& selection) {
    return answer(port, port.erase(tan, archtbl, selection));
}

std::optional<Mrcrd> Database::query(const Strpair& archtbl, std::string_view columns, const Str& selection) {
    Mrcrd found{vorn::Rcrddscr(columns)};
    return answer(port, port.query(tan, archtbl, selection, &found)) == 0 ? std::optional(found) : std::nullopt;
}

Str Database::text(const Strpair& archtbl, std::string_view columns, const Str& selection) {
    const auto found = query(archtbl, columns, selection);
    // The text form starts with the column description, which is cut off by the length of an empty
    // list's text with the same descriptor: "{JobName:string}{Labels}" becomes "{Labels}". A query
    // without hits therefore gives "", which differs from "refused".
    return found ? vorn::toText(*found).substr(vorn::toText(Mrcrd(found->descriptor())).size()) : "refused";
}

int Database::watch(const vorn::Mstrpair& tables) {
    return answer(port, port.attach({}, tables));
}

vorn::Mstr Database::takeNotices() {
    // Lets callbacks still under way arrive first; otherwise they would show up in the next call's
    // list.
    settle();
    return std::exchange(notices_, {});
}

} // namespace test
