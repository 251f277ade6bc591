/*
 * Hands out windows of one image and takes them back by moving list nodes, so a window's view
 * stays with its node for as long as the cut lasts. requestView takes a node from the back of the
 * Empty list into Process, publishView moves it to Public, and the last dropped hold or
 * garbageCollector returns it to the front of Empty. Public methods that touch the lists take the
 * mutex themselves, and the private helpers rely on that.
 */
#include "zel/src/ipm/formatbuffer/format_container.hpp"

#include "zel/src/tools/timed_lock.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <fmt/format.h>

namespace zel {
namespace {

using tools::TimedLock;

constexpr std::size_t lowWater = 2;      ///< free windows at which old formats are reclaimed
constexpr uint32_t listingInterval = 20; ///< formats

// Accepts const and mutable lists alike and returns the end iterator for an unknown id.
template <class List>
auto find(List& list, uint32_t formatId) {
    return std::ranges::find_if(list, [=](const auto& element) { return element.formatId == formatId; });
}

std::string text(const FormatContainer::Holder& holder) {
    return std::visit([](auto key) { return fmt::format("{}", key); }, holder);
}

} // namespace

// bufferedLines is the height of the whole allocation, not a number of windows. resizeView rejects
// a zero height before windows can divide by it.
FormatContainer::FormatContainer(uint32_t width, uint32_t height, uint32_t bufferedLines)
    : mImage(width, bufferedLines) {
    ZEL_LOG(STARTUP) << "FormatContainer constuctor:  W=" << width << " H=" << height
                     << " bufferedLines=" << bufferedLines;
    resizeView(width, height);
}

FormatContainer::~FormatContainer() {
    ZEL_LOG(INFO) << "~~~~~~~~~FormatContainer()";
}

// Rounds down: 10000 lines at height 1500 give 6 windows and leave 1000 lines unused. It takes no
// lock because cutWindows and requestView call it with the mutex held, and a std::mutex cannot be
// locked twice by one thread.
uint32_t FormatContainer::windows() const {
    return mImage.height() / mImageSize.y;
}

uint32_t FormatContainer::size() const {
    TimedLock lock(mMutex);
    return windows();
}

vorn::Lpnt FormatContainer::getImageSize() const {
    TimedLock lock(mMutex);
    return mImageSize;
}

// Needs no lock, since the allocation keeps its dimensions. A narrower format leaves columns
// unused, while the line count must match exactly.
bool FormatContainer::fits(uint32_t width, uint32_t bufferedLines) const {
    return width <= mImage.width() && bufferedLines == mImage.height();
}

// All checks come before the first change, so a refused size leaves the present windows as they
// were.
void FormatContainer::resizeView(uint32_t width, uint32_t height) {
    if (height == 0) {
        ZEL_LOG(ERROR) << "FormatContainer.resizeView(): height is zero!";
        throw ZelException("FormatContainer.resizeView() height is zero!");
    }
    if (height > mImage.height()) {
        ZEL_LOG(ERROR) << "FormatContainer.resizeView(): height=" << height
                       << " is bigger than  maxLineCount=" << mImage.height();
        throw ZelException("FormatContainer.resizeView() height too big!");
    }
    if (width > mImage.width()) {
        ZEL_LOG(ERROR) << "FormatContainer.resizeView(): width=" << width
                       << " is bigger than  basic width=" << mImage.width();
        throw ZelException("FormatContainer.resizeView() width too big!");
    }
    TimedLock lock(mMutex);
    // Set before windows and cutWindows, which both compute from it.
    mImageSize = {int32_t(width), int32_t(height)};
    ZEL_LOG(STARTUP) << "FormatContainer.resizeView():  width=" << width << "  height=" << height
                     << " Size=" << windows();
    cutWindows();
}

void FormatContainer::clear() {
    TimedLock lock(mMutex);
    cutWindows();
}

// Forgets formats in Process and Public along with their holds. Views handed out earlier still
// point into the same memory, so nobody may go on using them.
void FormatContainer::cutWindows() {
    ZEL_LOG(DEBUG) << "FormatContainer.clear()";
    mEmptyList.clear();
    mProcessList.clear();
    mPublicList.clear();
    const auto [width, height] = mImageSize;
    for (uint32_t window = 0; window < windows(); ++window)
        mEmptyList.push_back({.view = ::pixkit::part_of(view(mImage), 0, int(window) * height, width, height)});
    ZEL_LOG(DEBUG1) << "FormatContainer.clear() done: " << counts();
}

boost::gil::bgr8_view_t FormatContainer::requestView(uint32_t formatId) {
    TimedLock lock(mMutex);
    ZEL_LOG(DEBUG1) << "FormatContainer::requestView(" << formatId << ") " << counts();
    // The first condition also keeps the unsigned subtraction from wrapping. With 6 windows and at
    // most 2 free, format 20 reclaims Public formats up to 8, while format 12 reclaims none. This
    // relies on ids that grow with time.
    if (formatId > 2 * windows() && mEmptyList.size() <= lowWater)
        garbageCollector(formatId - 2 * windows());
    // Still possible after reclaiming, when the windows are in Process or their formats are too
    // young.
    if (mEmptyList.empty()) {
        ZEL_LOG(ERROR) << "FormatContainer::requestView(" << formatId << ")  internal Error (no Views available)";
        ZEL_LOG(ERROR) << listing();
        throw ZelException("FormatContainer::requestView()  internal Error (no Views available)");
    }
    // Returned windows enter at the front, so the back holds the one that has been free longest.
    mProcessList.splice(mProcessList.begin(), mEmptyList, std::prev(mEmptyList.end()));
    mProcessList.front().formatId = formatId;
    // getInfo also searches Process, and would otherwise report the values of the window's former
    // format.
    mProcessList.front().info = {.formatId = formatId};
    printStatus(formatId);
    return mProcessList.front().view;
}

void FormatContainer::garbageCollector(uint32_t limit) {
    for (auto next = mPublicList.begin(); next != mPublicList.end();) {
        // Steps on before the splice, which carries the element into the other list and would take
        // the loop along with it.
        const auto element = next++;
        if (element->formatId > limit)
            continue;
        ZEL_LOG(WARNING) << "FormatContainer::garbageCollector  formatId=" << element->formatId;
        // A window in Empty must have no holders, or its next format would inherit them.
        element->refList.clear();
        mEmptyList.splice(mEmptyList.begin(), mPublicList, element);
    }
}

// The iterator stays valid only while the caller keeps the mutex. problem becomes the exception's
// text.
auto FormatContainer::findOrThrow(List& list, uint32_t formatId, const char* operation, const char* problem)
    -> List::iterator {
    const auto element = find(list, formatId);
    if (element != list.end())
        return element;
    ZEL_LOG(ERROR) << "FormatContainer::" << operation << "() FormatId=" << formatId << " not found!";
    ZEL_LOG(ERROR) << listing();
    throw ZelException(problem);
}

// The id must still be in Process, so publishing it a second time throws. The format starts
// without holders and stays Public until one has been added and removed, or until it is reclaimed.
void FormatContainer::publishView(const FormatInfo& info) {
    ZEL_LOG(DEBUG1) << "FormatContainer::publishView() FormatId=" << info.formatId;
    TimedLock lock(mMutex);
    const auto element =
        findOrThrow(mProcessList, info.formatId, "publishView", "FormatContainer::publishResult(): Id not found!");
    element->info = info;
    mPublicList.splice(mPublicList.begin(), mProcessList, element);
}

// Holders form a set: a holder added twice counts once, and one removal ends its hold.
void FormatContainer::insertPtrRefList(uint32_t formatId, Holder holder) {
    ZEL_LOG(DEBUG1) << "FormatContainer::insertPtrRefList() FormatId=" << formatId << ' ' << text(holder);
    TimedLock lock(mMutex);
    findOrThrow(mPublicList, formatId, "insertPtrRefList", "FormatContainer::insertPtrRefList(): Id not found!")
        ->refList.insert(holder);
}

void FormatContainer::removePtrRefList(uint32_t formatId, Holder holder) {
    ZEL_LOG(DEBUG1) << "FormatContainer::removePtrRefList() FormatId=" << formatId << ' ' << text(holder);
    TimedLock lock(mMutex);
    if (const auto element = find(mPublicList, formatId); element != mPublicList.end())
        return dropHold(element, holder, "removePtrRefList");
    // Not an error, because garbageCollector may have taken the format from a slow holder.
    ZEL_LOG(INFO) << "FormatContainer::removePtrRefList() FormatId=" << formatId << " not found!";
    ZEL_LOG(INFO) << listing();
}

void FormatContainer::removePtrAllRefList(Holder holder) {
    TimedLock lock(mMutex);
    ZEL_LOG(DEBUG1) << listing();
    ZEL_LOG(DEBUG1) << "FormatContainer::removePtrAllRefList() " << text(holder);
    // Advances before the call, since dropHold may move the element to mEmptyList.
    for (auto next = mPublicList.begin(); next != mPublicList.end();)
        dropHold(next++, holder, "removePtrAllRefList");
}

// With holders A and B, dropping A leaves the format Public and dropping B then frees the window.
void FormatContainer::dropHold(List::iterator element, Holder holder, const char* operation) {
    // A format that has just been published has no holder yet, and a stranger must not release it.
    if (element->refList.erase(holder) == 0 || !element->refList.empty())
        return;
    ZEL_LOG(DEBUG1) << "FormatContainer::" << operation << "() FormatId=" << element->formatId << " => empty-List";
    mEmptyList.splice(mEmptyList.begin(), mPublicList, element);
}

// Returns a copy, which stays valid after the window is reused. For a format still in Process it
// carries little more than the id, as publishView fills in the rest.
FormatInfo FormatContainer::getInfo(uint32_t formatId) const {
    TimedLock lock(mMutex);
    for (const List* list : {&mProcessList, &mPublicList}) {
        const auto element = find(*list, formatId);
        if (element == list->end())
            continue;
        const FormatInfo& info = element->info;
        ZEL_LOG(DEBUG) << "FormatContainer::getInfo() FormatId=" << formatId << " lrnEna=" << info.lrnEnable
                       << " ispEna=" << info.ispEnable << " algQ=" << info.algQuality << " meanCol=("
                       << info.meanColour[0] << ", " << info.meanColour[1] << ", " << info.meanColour[2]
                       << ") quality= " << info.quality;
        return info;
    }
    ZEL_LOG(ERROR) << "FormatContainer::getInfo()  FormatId=" << formatId
                   << " not found in ProcessList or PublicList!!";
    throw ZelException("FormatContainer::getInfo()(): Id not found!");
}

// The lock covers the lookup, not the pixels. The caller needs a hold while it reads, and even a
// held format can be reclaimed once it is old enough.
boost::gil::bgr8_view_t FormatContainer::getPublicView(uint32_t formatId) const {
    ZEL_LOG(DEBUG1) << "FormatContainer::getPublicView() FormatId=" << formatId;
    TimedLock lock(mMutex);
    if (const auto element = find(mPublicList, formatId); element != mPublicList.end())
        return element->view;
    ZEL_LOG(ERROR) << "FormatContainer::getPublicView(" << formatId << ")  FormatId not found!!";
    throw ZelException("FormatContainer::getPublicView()  FormatId not found!");
}

// Lists ids from front to back. In the Empty list they are those of the last formats the windows
// carried, or 0 for a window not used since the cut.
std::string FormatContainer::listing() const {
    const auto line = [](const char* title, const List& list) {
        std::string text = fmt::format("FormatContainer::print() {:13}", title);
        for (const BufferElm& element : list)
            text += fmt::format("{} ", element.formatId);
        return text;
    };
    return line("EmptyList:", mEmptyList) + '\n' + line("ProcessList:", mProcessList) + '\n' +
           line("PublicList:", mPublicList);
}

std::string FormatContainer::counts() const {
    return fmt::format("Empty.size={} Process.size={} Public.size={}", mEmptyList.size(), mProcessList.size(),
                       mPublicList.size());
}

void FormatContainer::printStatus(uint32_t formatId) const {
    const std::size_t empty = mEmptyList.size(), process = mProcessList.size(), published = mPublicList.size();
    // Warns when fewer than half the windows are free: with 6 windows, 2 free, 1 in Process and 3
    // Public print as ..w+++ 2/1/3.
    if (empty < windows() / 2)
        ZEL_LOG(WARNING) << "FormatContainer::printStatus() f=" << formatId << ' ' << std::string(empty, '.')
                         << std::string(process, 'w') << std::string(published, '+') << ' ' << empty << '/' << process
                         << '/' << published;
    if (formatId % listingInterval == 0)
        ZEL_LOG(INFO) << listing();
}

} // namespace zel
