/*
 * Drives an alignment and its format buffer through a test and records what they report. run()
 * starts the camera, gives both components one attribute set, attaches the clients and starts the
 * processing; frames are then fed until enough formats have come back. The handlers and cbBuffer()
 * fill the station's public lists, which awaitFormat() polls. A wait that runs out throws.
 */
#include "zel/src/ipm/alignment/test/station.hpp"

#include "platform/testing/unique.hpp"
#include "zel/src/ipm/alignment/testing/synthetic_attributes.hpp"
#include "zel/src/pixkit/img_convert.hpp"

namespace zel::alignment::testing {
namespace {

// Throws rather than returning a status, so a failed wait deep in a helper ends the calling test
// at once, with a text such as "gave up on a frame".
void require(bool happened, const std::string& what) {
    if (!happened)
        throw std::runtime_error("gave up on " + what);
}

} // namespace

Station::Station(zel::testing::Rig& rig, std::string ipmId)
    : buffer(rig.construct<FormatBuffer>("formatbuffer")),
      alignment(rig.construct<Alignment>("alignment")),
      control({.cbOpen = [this] { ++opens; },
               .cbCtrlState = [this](int16_t state) { ctrlStates.push_back(state); },
               .cbAlgState = [this](int16_t state) { algStates.push_back(state); },
               .cbRefState = [this](int16_t state) { refStates.push_back(state); },
               .cbAnchor = [this](const vorn::Drect& anchor) { anchors.push_back(anchor); },
               .cbReference = [this](const vorn::Mrcrd& reference) { references.push_back(reference); }}),
      formatClient({.cbFormatInfo = [this](const vorn::Mrcrd& info) { reported.appendAll(info); }}),
      debugClient({.cbInfo = [this](const vorn::Mrcrd& info) { debug.push_back(info); }}),
      rig_(rig),
      ipmId_(std::move(ipmId)),
      channel_(test::uniqueName("align")) {
    alignment.connect(buffer.mFormatCtrlSvrPort);
    reader_.connect(buffer.mFormatDataSvrPort);
}

Station::~Station() {
    // The buffer first: the alignment must cope, and can still tell the camera to stop.
    rig_.destroy(buffer);
    rig_.destroy(alignment);
}

void Station::startCamera() {
    // The function reads web anew for each pixel, so a change to web during a run shows in the
    // lines computed after it.
    camera.emplace(channel_, [this](int32_t x, uint64_t line) {
        const uint8_t value = web.value(x, static_cast<int64_t>(line));
        return ::pixkit::bgr8_pixel_t(value, value, value);
    });
}

void Station::configure(const frmw::ZelAttributes& changes) {
    frmw::ZelAttributes attributes = syntheticAttributes(channel_);
    attributes.update({{"IpmId", ipmId_},
                       {"AnchorImgDir", images.path().string()},
                       {"spAlgCtrl", ipmId_ + ".ctrl"},
                       {"spAlgSync", ipmId_ + ".sync"},
                       {"spFormat", ipmId_ + ".format"},
                       {"spDebug", ipmId_ + ".debug"},
                       {"spDisableProj", ipmId_ + ".proj"},
                       {"spIpmBuffer", ipmId_ + ".buffer"},
                       {"BufferedLines", 20'000u}});
    // Applied last so that the caller's values win. The clients below still attach to addresses
    // built from ipmId_, so a changed control, format, debug or projection address would part them
    // from the alignment.
    attributes.update(changes);
    rig_.start(alignment, attributes);
    rig_.start(buffer, attributes);
    control.attach(ipmId_ + ".ctrl");
    formatClient.attach(ipmId_ + ".format");
    debugClient.attach(ipmId_ + ".debug");
    disableProj.attach(ipmId_ + ".proj");
    test::settle();
}

void Station::run(const frmw::ZelAttributes& changes) {
    startCamera();
    configure(changes);
    require(zel::testing::answer(control, control.start(0.0)) == 0, "the start");
}

void Station::feedFrame() {
    // Holds the feeding back while 70 or more frames are filled, so that it cannot outrun the
    // processing.
    require(test::runUntil([this] { return camera->fillCount() < 70; }), "the release of frames");
    require(camera->sendFrame(), "a frame");
    // Must match AcqLinesPerFrame, because runUntil() measures its progress in lines.
    linesFed += 100;
}

void Station::runUntil(size_t format) {
    // Feeds one frame past the nominal end. For format 2 the loop stops at 2100 lines, which is 21
    // frames if none were fed before.
    while (linesFed < 1000 * format + 100)
        feedFrame();
    awaitFormat(format);
}

void Station::awaitFormat(size_t format) {
    // The image and the format information arrive through different clients, so both counts must
    // reach the number.
    require(test::runUntil([&] { return formats.size() >= format && reported.size() >= format; }),
            "format " + std::to_string(format));
}

std::vector<vorn::Mrcrd> Station::debugOfType(int16_t type) const {
    std::vector<vorn::Mrcrd> records = debug;
    std::erase_if(records, [type](const vorn::Mrcrd& record) { return record.get<int16_t>(0, "Type") != type; });
    return records;
}

void Station::cbBuffer(uint32_t formatId, FormatInfo::quality_ quality) {
    // The entry is added before the quality is checked, so a format without an image still counts
    // in awaitFormat(); it keeps just its id.
    Format& format = formats.emplace_back(FormatInfo{formatId});
    if (quality == FormatInfo::QualityNone)
        return;
    format.info = reader_.getFormatInfo(formatId);
    pixkit::copy_and_convert_to_vorn_bgrImage(reader_.getFormatView(formatId), format.image);
    // Freed last, because the information and the view are read from the buffer under this id.
    reader_.free(formatId);
}

} // namespace zel::alignment::testing
