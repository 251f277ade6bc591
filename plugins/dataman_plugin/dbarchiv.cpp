#include "plugins/dataman_plugin/dbarchiv.hpp"

#include "platform/vorn/values/bmp.hpp"

#include <fmt/core.h>

namespace fs = std::filesystem;
using vorn::Str;

namespace {

constexpr std::string_view uncommittedName = ".uncommitted";

store::ImageIndex without(store::ImageIndex index, const dbarchiv::Keys& keys) {
    for (const Str& key : keys)
        index.erase(key);
    return index;
}

} // namespace

dbarchiv::dbarchiv(fs::path store, Str name)
    : store_(std::move(store)),
      name_(std::move(name)),
      images_(store::readImageIndex(store_ / imageFile(store::imageIndexName))) {
    // A store written before this file was kept has none.
    if (std::error_code unknown; fs::exists(store_ / imageFile(uncommittedName), unknown))
        uncommitted_ = store::readImageIndex(store_ / imageFile(uncommittedName));
    for (const auto& [key, exported] : images_)
        nextImage_ = std::max(nextImage_, uint64_t(*store::imageNumber(key)) + 1);
}

Str dbarchiv::freeKey() {
    // A file that no index lists may still be somebody's picture: one that a hand put there, or an erased one that
    // could not be removed yet. Its key is skipped for good.
    std::error_code unknown;
    for (; nextImage_ <= std::numeric_limits<uint32_t>::max(); ++nextImage_) {
        Str key = fmt::format("{:x}", nextImage_);
        if (!holds(key) && !fs::exists(store_ / imageFile(key), unknown))
            return key;
    }
    throw std::runtime_error("the archive " + name_ + " has run out of image keys");
}

fs::path dbarchiv::imageFile(std::string_view name) const {
    return fs::path(name_) / store::imageFolderName / name;
}

vorn::image dbarchiv::image_read(const Str& key) const {
    if (key.empty())
        return {};
    if (!holds(key)) {
        fmt::print("dbarchiv_image_read(): the archive {} holds no image '{}'\n", name_, key);
        throw Unreadable("the archive " + name_ + " holds no image " + key);
    }
    const fs::path file = store_ / imageFile(key);
    auto picture = vorn::readBmp(file);
    if (!picture) {
        fmt::print("dbarchiv_image_read(): error while reading '{}'\n", file.string());
        throw Unreadable("the image " + key + " of the archive " + name_ + " cannot be read");
    }
    return std::move(*picture);
}

Str dbarchiv::image_insert(const vorn::image& picture, bool exported) {
    Str key = freeKey();
    store::ImageIndex next = images_;
    next.emplace(key, exported);
    store::ImageIndex uncommitted = uncommitted_;
    uncommitted.emplace(key, exported);

    FileCommit files(store_);
    stageImage(files, key, picture);
    stageIndex(files, next);
    stageUncommitted(files, uncommitted);
    files.commit();
    images_ = std::move(next);
    uncommitted_ = std::move(uncommitted);
    ++nextImage_;
    return key;
}

void dbarchiv::image_erase(const Keys& keys) noexcept {
    commitIndexes(keys, {});
}

void dbarchiv::commitIndexes(const Keys& erased, const Keys& stored) noexcept {
    bool written = false;
    try {
        FileCommit files(store_);
        stageIndexes(files, erased, stored);
        files.commit();
        written = true;
    } catch (const std::exception& error) {
        fmt::print("dataman: {}\n", error.what());
    }
    // Where the lists stay as they were, the next load finishes the erasure.
    settle(erased, stored, written);
}

void dbarchiv::stageImage(FileCommit& files, const Str& key, const vorn::image& picture) const {
    const vorn::mdata bytes = vorn::encodeBmp(picture);
    if (bytes.empty())
        throw std::runtime_error("the image does not fit into a bitmap file");
    files.stage(imageFile(key), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

void dbarchiv::stageIndex(FileCommit& files, const store::ImageIndex& index) const {
    files.stage(imageFile(store::imageIndexName), store::imageIndexText(index), "imgidxop_write()");
}

void dbarchiv::stageUncommitted(FileCommit& files, const store::ImageIndex& uncommitted) const {
    files.stage(imageFile(uncommittedName), store::imageIndexText(uncommitted));
}

void dbarchiv::stageIndexes(FileCommit& files, const Keys& erased, const Keys& stored) const {
    if (!erased.empty())
        stageIndex(files, without(images_, erased));
    // An empty list is not staged: `settle` removes its file after the commit. What a crash in between leaves listed,
    // the commit has stored under a row or taken out of the index, and a load keeps or ignores it accordingly.
    const store::ImageIndex uncommitted = without(without(uncommitted_, erased), stored);
    if (!uncommitted.empty() && uncommitted.size() != uncommitted_.size())
        stageUncommitted(files, uncommitted);
}

void dbarchiv::settle(const Keys& erased, const Keys& stored, bool written) noexcept {
    std::error_code ignored;
    for (const Keys& keys : {erased, stored})
        for (const Str& key : keys)
            uncommitted_.erase(key);
    for (const Str& key : erased)
        if (images_.erase(key) > 0)
            fs::remove(store_ / imageFile(key), ignored);
    if (written && uncommitted_.empty())
        fs::remove(store_ / imageFile(uncommittedName), ignored);
}

void dbarchiv::dropUncommitted(const Keys& used) noexcept {
    Keys unused, stored;
    for (const auto& [key, exported] : uncommitted_)
        (used.contains(key) ? stored : unused).insert(key);
    commitIndexes(unused, stored);

    // Files of images that were erased from the index but not yet removed, and staged files without a journal.
    std::error_code ignored;
    std::vector<fs::path> strays;
    for (fs::directory_iterator entry(store_ / name_ / store::imageFolderName, ignored), end; entry != end;
         entry.increment(ignored)) {
        const Str name = entry->path().filename().string();
        const bool kept =
            name == store::imageIndexName || name == uncommittedName || holds(name) || used.contains(name);
        if (entry->is_regular_file(ignored) && !kept)
            strays.push_back(entry->path());
    }
    for (const fs::path& file : strays)
        fs::remove(file, ignored);
}
