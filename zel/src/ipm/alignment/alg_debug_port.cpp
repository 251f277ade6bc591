#include "zel/src/ipm/alignment/alg_debug_port.hpp"

#include "zel/src/ipm/alignment/alg_records.hpp"

namespace zel::alignment {
namespace {

enum DebugType : int16_t { FoundFormat = 0, Projection = 1, Curve = 2, PublishedFormat = 4 };

vorn::Mrcrd formatRecord(DebugType type, const SyncFmt& format, uint32_t nomLines) {
    static const vorn::Rcrddscr descriptor("Type:int16,FormatId:uint32,NomFormatLen:uint32,FormatLen:double,"
                                           "FormatEnd:double,QLength:double,OffsSide:double,RefFmtId:uint32,"
                                           "QSide:double,Skip:bool");
    vorn::Mrcrd record(descriptor);
    record.append()
        .set<int16_t>("Type", type)
        .set("FormatId", format.m_FormatId)
        .set("NomFormatLen", nomLines)
        .set("FormatLen", format.m_Length)
        .set("FormatEnd", format.m_End)
        .set("QLength", format.m_QualL)
        .set("OffsSide", format.m_OffsX)
        .set("RefFmtId", format.m_RefFmtId)
        .set("QSide", format.m_QualS)
        .set("Skip", format.m_Skip);
    return record;
}

vorn::Mrcrd projectionRecord(const std::vector<PrjInfo>& projections) {
    static const vorn::Rcrddscr descriptor(
        "Type:int16,Text:string,FirstIdx:int32,LastIdx:int32,First:uint64,Last:uint64,Data:image,Reason:int16");
    vorn::Mrcrd record(descriptor);
    for (const PrjInfo& projection : projections)
        record.append()
            .set<int16_t>("Type", Projection)
            .set("Text", projection.m_Text)
            .set("FirstIdx", projection.m_Id)
            .set<uint64_t>("First", projection.m_First)
            .set<uint64_t>("Last", projection.m_Last)
            .set("Data", writeToImage(projection.m_Data));
    return record;
}

vorn::Mrcrd curveRecord(const CorrDebug& curves) {
    static const vorn::Rcrddscr descriptor("Type:int16,Text:string,First:uint64,Data:image");
    vorn::Mrcrd record(descriptor);
    for (const auto& [text, curve] : {std::pair{"Length", &curves.m_Length}, {"Side", &curves.m_Side}})
        if (!curve->values.empty())
            record.append()
                .set<int16_t>("Type", Curve)
                .set("Text", text)
                .set<uint64_t>("First", curve->start)
                .set("Data", writeToImage(*curve));
    return record;
}

} // namespace

AlgDebugPort::AlgDebugPort(frmw::ZelComp& component, std::function<void()> onChange)
    : m_Name(component.name()),
      m_OnChange(std::move(onChange)),
      spDebug(&component, "spDebug",
              {.attachackn = [this] { ZEL_LOG(STARTUP) << m_Name << ".attachreq spDebug()"; },
               .detach = [this](const vorn::cltpctxt& client) { setEnabled("detach spDebug()", client, false); },
               .abort = [this](const vorn::cltpctxt& client) { setEnabled("abort spDebug()", client, false); },
               .enable =
                   [this](const vorn::cltpctxt& client, bool on) {
                       setEnabled(on ? "enable spDebug()=1" : "enable spDebug()=0", client, on);
                       client.respond(0);
                   }}) {}

void AlgDebugPort::setEnabled(const char* event, const vorn::cltpctxt& client, bool enabled) {
    ZEL_LOG(STARTUP) << m_Name << "." << event;
    if (enabled)
        m_DebugClients.insert(client);
    else
        m_DebugClients.erase(client);
    m_OnChange();
}

void AlgDebugPort::sendDebug(const SyncFmt& format, uint32_t nomLines) {
    m_RefFmtId = format.m_RefFmtId;
    publish(formatRecord(FoundFormat, format, nomLines));
}

void AlgDebugPort::sendDebug(const BalancedFmt& format, uint32_t nomLines) {
    const SyncFmt figures{.m_FormatId = format.m_FormatId,
                          .m_RefFmtId = m_RefFmtId,
                          .m_End = static_cast<double>(format.m_End),
                          .m_OffsX = static_cast<double>(format.m_SideOffs),
                          .m_QualL = format.m_Quality,
                          .m_Skip = format.m_Skip,
                          .m_Length = static_cast<double>(format.m_Length)};
    publish(formatRecord(PublishedFormat, figures, nomLines));
}

void AlgDebugPort::sendDebug(const DebugInfo& debug) {
    publish(projectionRecord(debug.m_PrjDebug));
    publish(curveRecord(debug.m_CorrDebug));
}

void AlgDebugPort::publish(const vorn::Mrcrd& record) {
    if (record.empty())
        return;
    spDebug.setInfo(record);
    for (const vorn::cltpctxt& client : std::set(m_DebugClients)) // a client may leave in its callback
        spDebug.cbInfo(client);
}

} // namespace zel::alignment
