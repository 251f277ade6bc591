#include "zel/src/ipm/alignment/alg_records.hpp"

#include "ifaces/zel_ifc/ialgctrl.hpp"
#include "ifaces/zel_ifc/ialgsync.hpp"
#include "ifaces/zel_ifc/izelformat.hpp"
#include "zel/src/tools/log.hpp"
#include "zel/src/zel/transform_coordinates.hpp"

namespace zel::alignment {
namespace {

/// A column and the member that it carries.
template <class Value, class Member>
struct Carries {
    vorn::Field<Value> field;
    Member member;
};

template <class Record>
struct Layout;

// clang-format off
template <>
struct Layout<SyncFmt> {
    static constexpr auto descriptor = ialgsync::rdfFormat;
    static constexpr std::tuple columns{
        Carries{ialgsync::Format::FormatId,    &SyncFmt::m_FormatId},
        Carries{ialgsync::Format::SyncFmtId,   &SyncFmt::m_SyncFmtId},
        Carries{ialgsync::Format::RefFmtId,    &SyncFmt::m_RefFmtId},
        Carries{ialgsync::Format::ExpEnd,      &SyncFmt::m_ExpEnd},
        Carries{ialgsync::Format::End,         &SyncFmt::m_End},
        Carries{ialgsync::Format::OffsX,       &SyncFmt::m_OffsX},
        Carries{ialgsync::Format::QualL,       &SyncFmt::m_QualL},
        Carries{ialgsync::Format::QualS,       &SyncFmt::m_QualS},
        Carries{ialgsync::Format::Coverage,    &SyncFmt::m_Coverage},
        Carries{ialgsync::Format::LinesPerSec, &SyncFmt::m_LinesPerSec},
        Carries{ialgsync::Format::ValidRef,    &SyncFmt::m_ValidRef},
        Carries{ialgsync::Format::WorkRect,    &SyncFmt::m_WorkRect},
        Carries{ialgsync::Format::MsgId,       &SyncFmt::m_MsgId}};
};

template <>
struct Layout<SignalData> {
    static constexpr auto descriptor = ialgsync::rdfSignal;
    static constexpr std::tuple columns{
        Carries{ialgsync::Signal::Pos,   &SignalData::m_Pos},
        Carries{ialgsync::Signal::MsgId, &SignalData::m_MsgId}};
};

template <>
struct Layout<AnchorData> {
    static constexpr auto descriptor = ialgsync::rdfAnchor;
    static constexpr std::tuple columns{
        Carries{ialgsync::Anchor::Pos,      &AnchorData::m_Pos},
        Carries{ialgsync::Anchor::Quality,  &AnchorData::m_Quality},
        Carries{ialgsync::Anchor::SideOffs, &AnchorData::m_SideOffs},
        Carries{ialgsync::Anchor::DefFmtId, &AnchorData::m_DefFmtId},
        Carries{ialgsync::Anchor::MsgId,    &AnchorData::m_MsgId}};
};

template <>
struct Layout<SyncCmd> {
    static constexpr auto descriptor = ialgsync::rdfCommand;
    static constexpr std::tuple columns{
        Carries{ialgsync::Command::FormatId, &SyncCmd::m_FormatId},
        Carries{ialgsync::Command::Command,  &SyncCmd::m_Cmd},
        Carries{ialgsync::Command::Accept,   &SyncCmd::m_Accept}};
};
// clang-format on

template <class T>
T toCell(T member) {
    return member;
}

vorn::Lrect toCell(const CamRect& member) {
    return toVornRect(member);
}

template <class T>
T toMember(T cell) {
    return cell;
}

CamRect toMember(const vorn::Lrect& cell) {
    return toRectangle(cell);
}

template <class Record>
vorn::Mrcrd write(const Record& record) {
    vorn::Mrcrd list(Layout<Record>::descriptor(), 1);
    std::apply([&](auto... column) { (list.set(0, column.field, toCell(record.*column.member)), ...); },
               Layout<Record>::columns);
    return list;
}

/// The commands have other numbers between the channels than within one.
struct CommandCode {
    int16_t peer;
    int16_t own;
};
constexpr CommandCode commandCodes[] = {{0, FmCmd::Shift}, {1, FmCmd::RefRefresh}, {3, FmCmd::Anchor}};

int16_t translate(const char* operation, int16_t code, int16_t CommandCode::*from, int16_t CommandCode::*to) {
    if (const auto* known = std::ranges::find(commandCodes, code, from); known != std::end(commandCodes))
        return known->*to;
    ZEL_LOG(ERROR) << "AlgFmRep::" << operation << " Unsupported Command=" << code;
    return code;
}

template <class Values, class Encode>
vorn::image oneRow(const Values& values, Encode encode) {
    vorn::image image(vorn::ImageKind::Bgr, static_cast<int32_t>(values.size()), 1);
    std::ranges::transform(values, image.writableColourRow(0).begin(), encode);
    return image;
}

} // namespace

vorn::Mrcrd toMrcrd(const SyncFmt& format) {
    return write(format);
}

vorn::Mrcrd toMrcrd(const SignalData& signal) {
    return write(signal);
}

vorn::Mrcrd toMrcrd(const AnchorData& anchor) {
    return write(anchor);
}

vorn::Mrcrd toMrcrd(const SyncCmd& command) {
    SyncCmd outgoing = command;
    outgoing.m_Cmd = translate("convertToIAlgsync", command.m_Cmd, &CommandCode::own, &CommandCode::peer);
    return write(outgoing);
}

template <class Record>
Record fromMrcrd(vorn::Mrcrd::ConstRow row, const std::string& source) {
    Record record;
    record.m_Source = source;
    std::apply([&](auto... column) { ((record.*column.member = toMember(row[column.field])), ...); },
               Layout<Record>::columns);
    if constexpr (std::is_same_v<Record, SyncCmd>)
        record.m_Cmd = translate("convertFromIAlgsync", record.m_Cmd, &CommandCode::peer, &CommandCode::own);
    return record;
}

template SyncFmt fromMrcrd(vorn::Mrcrd::ConstRow, const std::string&);
template SignalData fromMrcrd(vorn::Mrcrd::ConstRow, const std::string&);
template AnchorData fromMrcrd(vorn::Mrcrd::ConstRow, const std::string&);
template SyncCmd fromMrcrd(vorn::Mrcrd::ConstRow, const std::string&);

vorn::Mrcrd toMrcrd(const BalancedFmt& format) {
    namespace Info = izelformat::FormatInfo;
    vorn::Mrcrd list(izelformat::rdfFormatInfo());
    list.append()
        .set(Info::FormatId, format.m_FormatId)
        .set(Info::End, format.m_End)
        .set(Info::Length, format.m_Length)
        .set(Info::Quality, format.m_Quality)
        .set(Info::Skip, format.m_Skip)
        .set(Info::AnchorState, static_cast<uint16_t>(format.m_AnchorState));
    return list;
}

vorn::Mrcrd toMrcrd(const ReferenceData& reference) {
    ZEL_LOG(STARTUP) << "convertRefToMrcrd w=" << reference.m_AnchorImg.width()
                     << " h=" << reference.m_AnchorImg.height();
    vorn::Mrcrd list(ialgctrl::rdfRefdata());
    list.append()
        .set(ialgctrl::Refdata::FormatId, reference.m_FormatId)
        .set(ialgctrl::Refdata::IpmRange, reference.m_IpmRange)
        .set(ialgctrl::Refdata::AnchorImg, reference.m_AnchorImg);
    return list;
}

vorn::image writeToImage(const GpDataArray& projection) {
    return oneRow(projection, [](const GpEntry& entry) { return vorn::rgb(entry.red, entry.green, entry.blue); });
}

std::optional<GpDataArray> readFromImage(const vorn::image& image) {
    if (image.empty() || image.kind() != vorn::ImageKind::Bgr) {
        ZEL_LOG(ERROR) << "GpDataArray::readFromImage FAILURE";
        return std::nullopt;
    }
    GpDataArray projection;
    for (const vorn::rgb24& pixel : image.colourRow(0))
        projection.push_back({pixel.red, pixel.green, pixel.blue});
    return projection;
}

vorn::image writeToImage(const CorrSequence& curve) {
    return oneRow(curve.values, [](double value) {
        const int32_t millionths = vorn::roundHalfUp(value * 1e6);
        return vorn::rgb(millionths & 0xff, millionths >> 8 & 0xff, millionths >> 16 & 0xff);
    });
}

} // namespace zel::alignment
