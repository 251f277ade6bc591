#include "canloader/signals.hpp"

#include "canloader/link.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace canloader::signals {

namespace {

using namespace std::chrono_literals;

constexpr auto pauseStep = 5ms;
/// How long a fault's handler waits for the courier to write the abort frame.
constexpr int courierPatienceMs = 1000;

/// Set by the handler of SIGINT and SIGTERM; read by the main thread.
std::atomic<int> requested{0};
/// The request identifier of the transfer under way, 0 for none; read by the handlers and the courier.
std::atomic<uint32_t> underWay{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);

// The courier: a thread with every signal blocked that writes the abort frame when a fault's handler asks.
std::atomic<bool> courierRunning{false};
int wakeRead = -1, wakeWrite = -1, doneRead = -1, doneWrite = -1;
std::thread courier;

// Main thread only.
Link* openLink = nullptr;
bool ending = false;

const char* nameOf(int number) {
    switch (number) {
    case SIGABRT: return "\nABRT";
    case SIGFPE: return "\nFPE";
    case SIGILL: return "\nILL";
    case SIGINT: return "\nINT";
    case SIGSEGV: return "\nSEGV";
    case SIGTERM: return "\nTERM";
    default: return "\n?";
    }
}

/// Safe in a signal handler.
void writeText(const char* text) {
    for (std::size_t left = std::strlen(text); left > 0;) {
        const ssize_t written = ::write(STDOUT_FILENO, text, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

void onRequest(int number) {
    requested.store(number);
}

void onFault(int number, siginfo_t* info, void*) {
    // One that another process sent interrupts no faulting instruction, so the main path may take it up as a
    // request to end; what the process raised itself or the processor reported ends here.
    if (info->si_code == SI_USER || info->si_code == SI_QUEUE) {
        requested.store(number);
        return;
    }
    writeText("\nsignal handling...");
    writeText(nameOf(number));
    if (courierRunning.load()) {
        if (underWay.load() != 0) {
            const char wake = 1;
            if (::write(wakeWrite, &wake, 1) == 1) {
                pollfd done{.fd = doneRead, .events = POLLIN, .revents = 0};
                ::poll(&done, 1, courierPatienceMs);
            }
        }
        const timespec settle{.tv_sec = 0, .tv_nsec = 500'000'000}; // as the release of the channel waits
        ::nanosleep(&settle, nullptr);
    }
    ::_exit(number);
}

void deliver(can::Channel& channel) {
    char byte = 0;
    while (::read(wakeRead, &byte, 1) == 1) {
        if (const uint32_t id = underWay.load())
            channel.write(abortFrame(id));
        [[maybe_unused]] const auto told = ::write(doneWrite, &byte, 1);
    }
}

void closeQuietly(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

void install() {
    struct sigaction request {};
    request.sa_handler = onRequest;
    sigemptyset(&request.sa_mask);
    for (const int number : {SIGINT, SIGTERM})
        ::sigaction(number, &request, nullptr);
    struct sigaction fault {};
    fault.sa_sigaction = onFault;
    fault.sa_flags = SA_SIGINFO | SA_RESETHAND; // a fault inside the handler ends the process as usual
    sigemptyset(&fault.sa_mask);
    for (const int number : {SIGABRT, SIGFPE, SIGILL, SIGSEGV})
        ::sigaction(number, &fault, nullptr);
}

void takeUp() {
    const int number = requested.load();
    if (number == 0 || ending)
        return;
    ending = true;
    std::fputs("\nsignal handling...", stdout);
    std::fputs(nameOf(number), stdout);
    if (openLink) {
        if (const uint32_t id = underWay.load())
            openLink->send(abortFrame(id));
        openLink->close();
    }
    std::exit(number);
}

void pause(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        takeUp();
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pauseStep, end - now));
    }
    takeUp();
}

void attach(Link& link, can::Channel& channel) {
    openLink = &link;
    int wake[2], done[2];
    if (::pipe2(wake, O_CLOEXEC) != 0)
        return;
    if (::pipe2(done, O_CLOEXEC) != 0) {
        ::close(wake[0]);
        ::close(wake[1]);
        return;
    }
    wakeRead = wake[0], wakeWrite = wake[1], doneRead = done[0], doneWrite = done[1];
    // The courier inherits a mask that blocks everything, so that every signal reaches the main thread.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    courier = std::thread(deliver, std::ref(channel));
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    courierRunning.store(true);
}

void detach() {
    openLink = nullptr;
    if (!courierRunning.exchange(false))
        return;
    closeQuietly(wakeWrite); // ends the courier
    courier.join();
    closeQuietly(wakeRead);
    closeQuietly(doneRead);
    closeQuietly(doneWrite);
}

TransferUnderWay::TransferUnderWay(uint32_t requestId) {
    underWay.store(requestId);
}

TransferUnderWay::~TransferUnderWay() {
    underWay.store(0);
}

can::Frame abortFrame(uint32_t requestId) {
    return {.id = requestId, .length = 8, .data = {0x80}};
}

} // namespace canloader::signals
