// What canloader moves by SDO: a program downloaded into a node's program-data object in segments, and one upload
// routine that hands what a node sends to a sink (a file, a comparison or a text), which serves the upload of a
// program, its comparison with a file, the read of one object and the listing of the nodes.
#pragma once

#include "canloader/link.hpp"
#include "canloader/records.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace canloader {

inline constexpr uint16_t programDataIndex = 0x1F50;
inline constexpr uint16_t programControlIndex = 0x1F51;

/// The progress line of a download, upload or comparison, printed again whenever its percentage grows.
class Progress {
public:
    explicit Progress(uint64_t total = 0) : total_(total) {}
    static void printHeader();

    void setTotal(uint64_t total) { total_ = total; }
    void count(uint64_t bytes);
    void print() const;

private:
    uint64_t total_;
    uint64_t counted_ = 0;
    unsigned percent_ = 0;
};

/// Takes the data bytes of an upload as they come.
class Sink {
public:
    virtual ~Sink() = default;
    /// The size that the node announced for a segmented upload.
    virtual void announce(uint32_t /*size*/) {}
    /// `last`: the node has sent everything.
    virtual void take(std::span<const uint8_t> bytes, bool last) = 0;
    /// The sink takes no more: a comparison found a difference, or the file cannot be written.
    virtual bool refused() const { return false; }
    /// A comparison has reached the end of its file before the node's data ended.
    virtual bool fileEnd() const { return false; }
};

/// Writes the program into an open file, flushed after each segment.
class FileSink final : public Sink {
public:
    FileSink(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    void announce(uint32_t size) override { progress_.setTotal(size); }
    void take(std::span<const uint8_t> bytes, bool last) override;
    /// A write failed, which has been said.
    bool refused() const override { return failed_; }

private:
    std::FILE* file_;
    std::string path_;
    bool failed_ = false;
    Progress progress_;
};

/// Compares the program with the bytes of a file; bytes of the file that the node does not send are a mismatch.
class CompareSink final : public Sink {
public:
    explicit CompareSink(Image expected) : expected_(std::move(expected)), progress_(expected_.size()) {}
    void take(std::span<const uint8_t> bytes, bool last) override;
    bool refused() const override { return mismatch_; }
    bool mismatch() const { return mismatch_; }
    bool fileEnd() const override { return fileEnd_; }

private:
    Image expected_;
    uint64_t compared_ = 0;
    bool mismatch_ = false;
    bool fileEnd_ = false;
    Progress progress_;
};

/// Keeps every byte that the node sends.
class TextSink final : public Sink {
public:
    void announce(uint32_t size) override { bytes_.reserve(size); }
    void take(std::span<const uint8_t> bytes, bool) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    /// The bytes up to the first zero, as a C string would print.
    std::string text() const;
    bool empty() const { return bytes_.empty(); }

private:
    std::vector<uint8_t> bytes_;
};

struct UploadResult {
    bool ok;
    std::optional<can::Frame> expedited; ///< the answer, when the node sent its data in it
};

/// Sends the initiate request (an upload, or an expedited download whose confirmation carries no data) and hands
/// the node's data to the sink. Fails on an abort answer, a time-out, a refused frame, a size of 0 or a sink that
/// refuses.
UploadResult upload(Link& link, const can::Frame& request, Sink& sink);

/// Downloads `image` as program `program` of `node` in segments of seven bytes, printing the progress.
bool download(Link& link, uint8_t node, uint8_t program, const Image& image);

/// The request that reads an object.
can::Frame readRequest(uint8_t node, uint16_t index, uint8_t subIndex);

/// Lists the found nodes with their names and versions; stops at the first read that fails.
void printNodes(Link& link, const std::vector<uint8_t>& nodes);

/// Prints a read value as a string (0), an unsigned (1) or a signed number (2).
void printValue(uint32_t type, const UploadResult& result, const TextSink& text);

/// The line that frames a transfer's messages: a line end and 75 dashes.
inline constexpr const char* dashLine = "\n---------------------------------------------------------------------------";

} // namespace canloader
