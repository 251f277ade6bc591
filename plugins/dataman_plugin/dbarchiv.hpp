// One archive's image store: a file per image, named by its key, and the index of these keys.
#pragma once

#include "plugins/common/store/store_files.hpp"
#include "plugins/dataman_plugin/file_commit.hpp"

#include <set>

class dbarchiv {
public:
    using Keys = std::set<vorn::Str>;

    /// An image that the index holds, but whose file cannot be read.
    struct Unreadable : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    /// Reads the image index, and that of the images that no finished commit has stored. Throws `store::DamagedFile`.
    dbarchiv(std::filesystem::path store, vorn::Str name);

    const vorn::Str& name() const { return name_; }

    /// Only a key that the index holds ever becomes a file name.
    bool holds(const vorn::Str& key) const { return images_.contains(key); }
    /// Empty for the empty key, which names no image. Throws `Unreadable`, also for a key that the index lacks.
    vorn::image image_read(const vorn::Str& key) const;
    /// Writes the file and the index at once and returns the new key, which stays uncommitted until a commit stores
    /// its row or erases it. Throws, with nothing changed, if it cannot.
    vorn::Str image_insert(const vorn::image& picture, bool exported);
    /// Takes the images out of the index, as far as that can be written, and removes their files.
    void image_erase(const Keys& keys) noexcept;

    // The same within a larger commit: stage first, and `settle` once it stands.
    void stageImage(FileCommit& files, const vorn::Str& key, const vorn::image& picture) const;
    /// The indexes without the `erased` images, and with the `stored` ones committed.
    void stageIndexes(FileCommit& files, const Keys& erased, const Keys& stored) const;
    /// `written`: the staged indexes are committed.
    void settle(const Keys& erased, const Keys& stored, bool written = true) noexcept;

    /// Erases the images that no finished commit stored, and removes the files of the image folder that neither
    /// index lists nor `used` names. What a crash left between an image's insert and the commit of its row: call it
    /// only while no transaction is open.
    void dropUncommitted(const Keys& used) noexcept;

private:
    /// The key of the next number that neither the index nor a file of the image folder holds.
    vorn::Str freeKey();
    /// Relative to the store.
    std::filesystem::path imageFile(std::string_view name) const;
    void stageIndex(FileCommit& files, const store::ImageIndex& index) const;
    void stageUncommitted(FileCommit& files, const store::ImageIndex& uncommitted) const;
    /// Writes the indexes as `stageIndexes` would, as far as they can be written, and settles the keys.
    void commitIndexes(const Keys& erased, const Keys& stored) noexcept;

    std::filesystem::path store_;
    vorn::Str name_;
    store::ImageIndex images_;
    /// The images of `images_` that a transaction has written and not yet committed, kept in a file of the same form
    /// so that a crash cannot leave them for images that a row names.
    store::ImageIndex uncommitted_;
    /// Beyond every key of the index; wider than a key, so that it cannot wrap round to the first one.
    uint64_t nextImage_ = 0;
};
