// The fixed pool of format images: one allocation, cut into equal windows that the warp writes and all
// readers read in place.
#pragma once

#include "platform/vorn/values/basic.hpp"
#include "zel/src/ipm/formatbuffer/format_info.hpp"
#include "zel/src/tools/log.hpp"

#include <list>
#include <mutex>
#include <set>
#include <variant>

namespace zel {

/// Every window is Empty (free), in Process (being written) or Public (readable while somebody holds it).
/// Safe from any thread; the mutex is a leaf. Failures are logged and thrown as ZelException.
class FormatContainer {
public:
    /// Who holds a format: the address of an object in this process, or the id of a remote client's context.
    using Holder = std::variant<const void*, uint64_t>;

    FormatContainer(uint32_t width, uint32_t height, uint32_t bufferedLines);
    ~FormatContainer();

    /// The number of windows.
    uint32_t size() const;
    vorn::Lpnt getImageSize() const;
    /// Whether `resizeView` can reuse this allocation.
    bool fits(uint32_t width, uint32_t bufferedLines) const;

    /// Cuts the same memory into other windows, all Empty.
    void resizeView(uint32_t width, uint32_t height);
    void clear();

    /// When the pool runs low, first reclaims formats that are two rounds old, held or not.
    boost::gil::bgr8_view_t requestView(uint32_t formatId);
    void publishView(const FormatInfo& info);

    void insertPtrRefList(uint32_t formatId, Holder holder);
    /// The window returns to Empty with its last hold. Harmless for a format that is not Public.
    void removePtrRefList(uint32_t formatId, Holder holder);
    void removePtrAllRefList(Holder holder);

    FormatInfo getInfo(uint32_t formatId) const;
    boost::gil::bgr8_view_t getPublicView(uint32_t formatId) const;

private:
    struct BufferElm {
        uint32_t formatId = 0;
        std::set<Holder> refList;
        boost::gil::bgr8_view_t view;
        FormatInfo info;
    };
    /// Newest first; windows move between the lists without allocation.
    using List = std::list<BufferElm>;

    // These expect the mutex to be held.
    void cutWindows();
    uint32_t windows() const;
    void garbageCollector(uint32_t limit);
    void dropHold(List::iterator element, Holder holder, const char* operation);
    List::iterator findOrThrow(List& list, uint32_t formatId, const char* operation, const char* problem);
    std::string listing() const;
    std::string counts() const;
    void printStatus(uint32_t formatId) const;

    boost::gil::bgr8_image_t mImage;
    mutable std::mutex mMutex;
    vorn::Lpnt mImageSize;
    List mEmptyList;
    List mProcessList;
    List mPublicList;
};

} // namespace zel
