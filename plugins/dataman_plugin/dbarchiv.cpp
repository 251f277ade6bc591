#include "plugins/dataman_plugin/dbarchiv.hpp"

#include "platform/vorn/values/bmp.hpp"

#include <fmt/core.h>

namespace fs = std::filesystem;
using vorn::Str;

dbarchiv::dbarchiv(fs::path store, Str name)
    : store_(std::move(store)),
      name_(std::move(name)),
      images_(store::readImageIndex(store_ / imageFile(store::imageIndexName))) {
    for (const auto& [key, exported] : images_)
        nextImage_ = std::max(nextImage_, *store::imageNumber(key) + 1);
}

fs::path dbarchiv::imageFile(std::string_view name) const {
    return fs::path(name_) / store::imageFolderName / name;
}

vorn::image dbarchiv::image_read(const Str& key) const {
    if (!holds(key))
        return {};
    const fs::path file = store_ / imageFile(key);
    const auto picture = vorn::readBmp(file);
    if (!picture)
        fmt::print("dbarchiv_image_read(): error while reading '{}'\n", file.string());
    return picture.value_or(vorn::image());
}

Str dbarchiv::image_insert(const vorn::image& picture, bool exported) {
    Str key = fmt::format("{:x}", nextImage_);
    store::ImageIndex next = images_;
    if (!next.emplace(key, exported).second)
        throw std::runtime_error("the archive " + name_ + " has run out of image keys");

    FileCommit files(store_);
    stageImage(files, key, picture);
    stageIndex(files, next);
    files.commit();
    images_ = std::move(next);
    ++nextImage_;
    return key;
}

void dbarchiv::image_erase(const Keys& keys) noexcept {
    try {
        FileCommit files(store_);
        stageIndexWithout(files, keys);
        files.commit();
    } catch (const std::exception& error) {
        fmt::print("dataman: {}\n", error.what());
    }
    forget(keys);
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

void dbarchiv::stageIndexWithout(FileCommit& files, const Keys& keys) const {
    if (keys.empty())
        return;
    store::ImageIndex next = images_;
    for (const Str& key : keys)
        next.erase(key);
    stageIndex(files, next);
}

void dbarchiv::forget(const Keys& keys) noexcept {
    std::error_code ignored;
    for (const Str& key : keys)
        if (images_.erase(key) > 0)
            fs::remove(store_ / imageFile(key), ignored);
}

void dbarchiv::keepOnly(const Keys& used) noexcept {
    Keys unused;
    for (const auto& [key, exported] : images_)
        if (!used.contains(key))
            unused.insert(key);
    image_erase(unused);

    // Files of images that were erased from the index but not yet removed, and staged files without a journal.
    std::error_code ignored;
    std::vector<fs::path> strays;
    for (fs::directory_iterator entry(store_ / name_ / store::imageFolderName, ignored), end; entry != end;
         entry.increment(ignored)) {
        const Str name = entry->path().filename().string();
        if (entry->is_regular_file(ignored) && name != store::imageIndexName && !holds(name))
            strays.push_back(entry->path());
    }
    for (const fs::path& file : strays)
        fs::remove(file, ignored);
}
