// One archive's image store: a file per image, named by its key, and the index of these keys.
#pragma once

#include "plugins/common/store/store_files.hpp"
#include "plugins/dataman_plugin/file_commit.hpp"

#include <set>

class dbarchiv {
public:
    using Keys = std::set<vorn::Str>;

    /// Reads the image index. Throws `store::DamagedFile`.
    dbarchiv(std::filesystem::path store, vorn::Str name);

    const vorn::Str& name() const { return name_; }

    /// Only a key that the index holds ever becomes a file name.
    bool holds(const vorn::Str& key) const { return images_.contains(key); }
    /// Empty for an unknown key and for a file that cannot be read.
    vorn::image image_read(const vorn::Str& key) const;
    /// Writes the file and the index at once and returns the new key. Throws, with nothing changed, if it cannot.
    vorn::Str image_insert(const vorn::image& picture, bool exported);
    /// Takes the images out of the index, as far as that can be written, and removes their files.
    void image_erase(const Keys& keys) noexcept;

    // The same within a larger commit: stage first, and `forget` once it stands.
    void stageImage(FileCommit& files, const vorn::Str& key, const vorn::image& picture) const;
    void stageIndexWithout(FileCommit& files, const Keys& keys) const;
    void forget(const Keys& keys) noexcept;

    /// Erases the images that are not `used`, and removes the other files of the image folder but the index. What a
    /// crash left between an image's commit and that of its row: call it only while no transaction is open.
    void keepOnly(const Keys& used) noexcept;

private:
    /// Relative to the store.
    std::filesystem::path imageFile(std::string_view name) const;
    void stageIndex(FileCommit& files, const store::ImageIndex& index) const;

    std::filesystem::path store_;
    vorn::Str name_;
    store::ImageIndex images_;
    uint32_t nextImage_ = 0;
};
