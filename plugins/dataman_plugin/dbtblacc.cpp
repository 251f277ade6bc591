/*
 * Runs selections and changes on a private copy of a table's rows. Insert, update and erase take
 * the table's lock before they alter the copy, and `select` hands the rows that each section picks
 * to the caller's step. Rows hold image keys; `cell` swaps in the pixels and `assignImage` takes
 * them out again. To keep the changes, call `stage`, commit the files, then call `commit`;
 * otherwise the destructor erases the new images.
 */
#include "plugins/dataman_plugin/dbtblacc.hpp"

#include "platform/vorn/sections/parser.hpp"
#include "platform/vorn/values/text.hpp"

using vorn::Mrcrd, vorn::Str, vorn::Value;

namespace {

struct Condition {
    size_t column;
    Value value;
};

/// What a line of a selection demands of a row; nothing if no row can meet it.
std::optional<std::vector<Condition>> conditionsOf(const vorn::DataLine& line, const store::TableDef& table) {
    std::vector<Condition> conditions;
    for (size_t i = 0; i < line.values.size(); ++i) {
        if (line.names[i] == "*")
            continue;
        const auto column = table.find(line.names[i]);
        if (!column)
            return std::nullopt;
        // The name is checked first, so an unknown column rules out every row even where its value
        // is "*".
        if (line.values[i] == "*")
            continue;
        auto value = vorn::fromText(line.values[i], table.columns[*column].type);
        if (!value)
            return std::nullopt;
        conditions.push_back({*column, std::move(*value)});
    }
    // Names A and B with the values 5 and * give the single condition A = 5. A line of stars gives
    // none and so picks every row.
    return conditions;
}

} // namespace

dbtblacc::dbtblacc(dbtable& table) : table_(table), rows_(table.rows) {
    ++table_.openCount;
}

dbtblacc::~dbtblacc() {
    table_.archive.image_erase(stored_);
    --table_.openCount;
    if (holdsLock_)
        table_.locked = false;
}

bool dbtblacc::lock() {
    // The count includes this accessor, so 1 means that no other transaction has the table open.
    // Once locked, the table is refused to newcomers, so the count stays 1 and later calls succeed
    // too.
    if (table_.openCount == 1)
        holdsLock_ = table_.locked = true;
    return holdsLock_;
}

bool dbtblacc::query(std::string_view selection, Mrcrd& result) const {
    return select(selection, [&](const Rows& picked) {
        // Each section starts the result afresh, so of several sections the last one's rows
        // remain.
        result.clear();
        result.resize(picked.size());
        for (size_t target = 0; target < result.descriptor().size(); ++target)
            if (const auto column = columnLike(result.descriptor()[target]))
                for (size_t i = 0; i < picked.size(); ++i)
                    result.setValue(i, target, cell(picked[i], *column));
    });
}

bool dbtblacc::insert(const Mrcrd& rows) {
    if (rows.empty())
        return true;
    if (!lock())
        return false;
    for (const auto row : rows)
        assign(rows_.append().index(), row);
    return true;
}

bool dbtblacc::update(std::string_view selection, const Mrcrd& rows) {
    const auto assignAll = [&](const Rows& picked) {
        for (const size_t row : picked)
            assign(row, rows[0]);
    };
    return rows.empty() || (lock() && select(selection, assignAll));
}

bool dbtblacc::erase(std::string_view selection) {
    const auto eraseAll = [&](const Rows& picked) {
        // The binary search needs sorted rows, which `select` delivers from its set.
        rows_.eraseIf([&](Mrcrd::ConstRow row) { return std::ranges::binary_search(picked, row.index()); });
    };
    return lock() && select(selection, eraseAll);
}

bool dbtblacc::select(std::string_view selection, const std::function<void(const Rows&)>& apply) const {
    std::set<size_t> picked;
    // The conditions of one line must all hold, while the lines of a section are alternatives; the
    // set counts a row that meets two lines once.
    const auto cbData = [&](const vorn::DataLine& line) {
        const auto conditions = conditionsOf(line, table_.definition);
        for (size_t row = 0; conditions && row < rows_.size(); ++row) {
            const auto holds = [&](const Condition& wanted) { return cell(row, wanted.column) == wanted.value; };
            if (std::ranges::all_of(*conditions, holds))
                picked.insert(row);
        }
    };
    const auto cbSectEnd = [&] {
        apply(Rows(picked.begin(), picked.end()));
        picked.clear();
    };
    // A parse failure may come after earlier sections were applied. `dbtransact::execute` then
    // fails the transaction, so such half-done changes are not committed.
    return !vorn::parseSections(selection, {.cbData = cbData, .cbSectEnd = cbSectEnd});
}

std::optional<size_t> dbtblacc::columnLike(const vorn::Column& column) const {
    const auto index = table_.definition.find(column.name);
    return index && table_.definition.columns[*index].type == column.type ? index : std::nullopt;
}

Value dbtblacc::cell(size_t row, size_t column) const {
    Value stored = *rows_.value(row, column);
    if (!table_.definition.columns[column].isImage())
        return stored;
    const Str& key = std::get<Str>(stored);
    // Rewritten pixels come first, so that a transaction reads its own changes.
    return rewritten_.contains(key) ? rewritten_.at(key) : table_.archive.image_read(key);
}

void dbtblacc::assign(size_t row, Mrcrd::ConstRow source) {
    const Mrcrd& list = source.list();
    for (size_t from = 0; from < list.descriptor().size(); ++from) {
        const auto column = columnLike(list.descriptor()[from]);
        if (!column)
            continue;
        Value value = *list.value(source.index(), from);
        if (const auto* picture = std::get_if<vorn::image>(&value))
            assignImage(row, *column, *picture);
        else
            rows_.setValue(row, *column, std::move(value));
    }
}

void dbtblacc::assignImage(size_t row, size_t column, const vorn::image& picture) {
    Str key = std::get<Str>(*rows_.value(row, column));
    if (picture.empty()) {
        key.clear();
    } else if (table_.archive.holds(key)) {
        // The file under this key may belong to the committed rows, so the new pixels wait in
        // memory until `stage`. Writing them now could not be undone.
        rewritten_[key] = picture;
    } else {
        key = table_.archive.image_insert(picture, table_.definition.columns[column].exported);
        stored_.insert(key);
    }
    rows_.setValue(row, column, key);
}

void dbtblacc::stage(FileCommit& files, dbarchiv::Keys& unused) const {
    files.stage(table_.file(), store::tableText(table_.definition.name, rows_), "dbtblop_write");

    const dbarchiv::Keys used = table_.imageKeysIn(rows_);
    // A rewritten image whose row has since been erased is not staged, as its key ends up in
    // `unused`.
    for (const auto& [key, picture] : rewritten_)
        if (used.contains(key))
            table_.archive.stageImage(files, key, picture);
    // If the committed rows name 1 and 2, this transaction stored 3 and its rows now name only 2,
    // `unused` gains 1 and 3. This needs the old `table_.rows`, so it must run before `commit`.
    for (const dbarchiv::Keys& earlier : {table_.imageKeysIn(table_.rows), stored_})
        std::ranges::set_difference(earlier, used, std::inserter(unused, unused.end()));
}

void dbtblacc::commit() {
    table_.rows = rows_;
    stored_.clear();
}
