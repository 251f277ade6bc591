/*
 * Plays the client's side of the acquisition protocol by hand and looks at the channel's shared
 * objects from outside. A command goes as 32-bit words into one mailbox and its answer comes back
 * through another; an accepted configure opens the frame buffer and the information ring. From
 * then on the semaphore announces ring entries, and a valid entry stands for the next slot of the
 * buffer, which is copied and then released. The free functions need no client: they look at the
 * files under /dev/shm and at the kernel's lock table.
 */
#include "acquisition/testing/raw_client.hpp"

#include "platform/testing/wait.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace acq::testing {

namespace {

const std::filesystem::path objectFolder = "/dev/shm";

void take(SharedTokens& tokens, const std::string& what) {
    if (!tokens.timedWait(std::chrono::seconds(30)))
        throw std::runtime_error("the server sent no " + what);
}

} // namespace

RawClient::RawClient(const std::string& channel)
    : mNames(channel),
      mCommandBox(mNames.control, sizeof(CommandRecord)),
      mResponseBox(mNames.response, sizeof(int32_t)),
      mSemaphore(mNames.semaphore) {}

void RawClient::post(const std::vector<int32_t>& words) {
    mCommandBox.writeData(words.data(), words.size() * sizeof(int32_t));
    if (!test::waitFor([&] { return mCommandBox.count() == 0; }))
        throw std::runtime_error("the server took no command");
}

int32_t RawClient::send(const std::vector<int32_t>& words) {
    post(words);
    take(mResponseBox, "answer");
    return mResponseBox.read<int32_t>();
}

int32_t RawClient::configure(int32_t xOffset, const Geometry& geometry) {
    // Dropped before the request, so that after a refusal frames() throws instead of showing
    // buffers of the old geometry.
    mFrames.reset();
    mRing.reset();
    std::vector<int32_t> words{Cmd_Configure, xOffset};
    for (const uint32_t value : {geometry.width, geometry.height, geometry.size, geometry.extension})
        words.push_back(static_cast<int32_t>(value));
    const int32_t answer = send(words);
    if (answer == 0) {
        mFrames.emplace(SharedFrames::open(mNames.buffer, geometry));
        mRing.emplace(SharedRingBuf::open(mNames.info, geometry.size));
    }
    return answer;
}

int32_t RawClient::start() {
    // Before an accepted configure there is no ring to reset, but the command is sent all the
    // same.
    if (mRing)
        mRing->reset();
    mNextSlot = 0;
    return send({Cmd_Start});
}

SharedFrameInfo RawClient::nextEntry() {
    take(mSemaphore, "frame");
    return mRing.value().pop();
}

std::pair<SharedFrameInfo, pixkit::bgr8_image_t> RawClient::nextFrame() {
    SharedFrameInfo entry = nextEntry();
    // An entry that is not valid uses up a semaphore count and a ring entry but no slot, so
    // mNextSlot stays where it is.
    while (!entry.valid)
        entry = nextEntry();
    // The slots are used in turn: with 4 of them, the sixth stored frame has mNextSlot 5 and lies
    // in slot 1.
    const pixkit::bgr8_view_t slot = frames().getView(mNextSlot++ % frames().geometry().size);
    pixkit::bgr8_image_t image(slot.dimensions());
    copy_pixels(slot, view(image));
    // Only after the copy, because a released slot may be painted over by the server.
    frames().release();
    return {entry, std::move(image)};
}

std::optional<std::uintmax_t> objectSize(const std::string& name) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(objectFolder / name, error);
    return error ? std::nullopt : std::optional(size);
}

std::vector<int32_t> objectWords(const std::string& name) {
    // Rounds down to whole words, so 10 bytes give 2; an object that does not exist gives an empty
    // vector.
    std::vector<int32_t> words(objectSize(name).value_or(0) / sizeof(int32_t));
    std::ifstream(objectFolder / name, std::ios::binary)
        .read(reinterpret_cast<char*>(words.data()), static_cast<std::streamsize>(words.size() * sizeof(int32_t)));
    return words;
}

bool anyObjectExists(const std::string& channel) {
    const ObjectNames names(channel);
    return std::ranges::any_of(
        std::array{names.control, names.response, names.error, names.semaphore, names.buffer, names.info},
        [](const std::string& name) { return objectSize(name).has_value(); });
}

int objectUsers(const std::string& name) {
    struct stat object {};
    if (::stat((objectFolder / name).c_str(), &object) != 0)
        return 0;
    // "1: OFDLCK ADVISORY  READ -1 00:1f:1796162 0 0": the device in hex, the inode, the first and last byte.
    const std::string file = fmt::format("{:02x}:{:02x}:{}", major(object.st_dev), minor(object.st_dev), object.st_ino);
    int users = 0;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, type, pid, id, first, last;
        fields >> number >> kind >> mode >> type >> pid >> id >> first >> last;
        // A lock that is still waited for has "->" as its second field, which shifts the others by
        // one, so it does not match and is not counted.
        users += id == file && first == "0" && last == "0";
    }
    return users;
}

bool atMostOneUser(const std::string& channel) {
    const ObjectNames names(channel);
    // An object that does not exist has 0 users and therefore passes.
    return std::ranges::all_of(
        std::array{names.control, names.response, names.error, names.semaphore, names.buffer, names.info},
        [](const std::string& name) { return objectUsers(name) <= 1; });
}

} // namespace acq::testing
