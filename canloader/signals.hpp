// How a signal ends canloader. SIGINT and SIGTERM only raise a flag, which the tool takes up at its next wait or
// frame: it says so, aborts the SDO transfer under way, releases the channel and exits with the signal's number.
// SIGABRT, SIGFPE, SIGILL and SIGSEGV that another process sent are taken up the same way. Raised by the process
// itself or by a fault, they end it from the handler, with calls that are safe there: the abort frame is written by a
// courier thread that the handler wakes through a pipe, since a channel's write may take a lock that the interrupted
// code holds (docs/programs/canloader.md).
#pragma once

#include "platform/can/channel.hpp"

#include <chrono>
#include <cstdint>

namespace canloader {

class Link;

namespace signals {

void install();

/// Ends the process if SIGINT or SIGTERM has come; else returns at once.
void takeUp();
/// Sleeps, taking up a signal at once.
void pause(std::chrono::milliseconds duration);

/// The open link, which a signal's end releases, and its channel, on which a fault's abort frame is written.
void attach(Link& link, can::Channel& channel);
void detach();

/// Marks an SDO transfer to the node of the request identifier as under way while it exists, from the moment its
/// first request has gone: a signal then sends that node an abort frame, and at no other time.
class TransferUnderWay {
public:
    explicit TransferUnderWay(uint32_t requestId);
    TransferUnderWay(const TransferUnderWay&) = delete;
    TransferUnderWay& operator=(const TransferUnderWay&) = delete;
    ~TransferUnderWay();
};

/// The frame that aborts the transfer with the node of `requestId`.
can::Frame abortFrame(uint32_t requestId);

} // namespace signals
} // namespace canloader
