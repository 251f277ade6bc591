// The sensitivity manager: holds the masks and sensitivity sets that its clients send, and distributes each change
// under one version, the sets to the multi-result and then the masks to every process. See docs/sensitivity.md.
#pragma once

#include "ifaces/zel_ifc/iccmsens.hpp"
#include "ifaces/zel_ifc/iipmmask.hpp"
#include "zel/src/ccm/sensman/mask_store.hpp"
#include "zel/src/frmw/ports.hpp"

namespace zel::ccm::sensman {

class SensMan : public frmw::ZelComp {
public:
    explicit SensMan(const std::string& name);
    ~SensMan() override { terminate(); }

private:
    struct stRscReady;
    struct stIdle;
    struct stUpdateSens;
    struct stUpdateSens2;
    struct stUpdateMask;

    using SensManSvrRep = frmw::Representative<iipmmask::Client>;
    static constexpr int32_t noVersion = -1;

    bool checkAttributes(const frmw::ZelAttributes& proposed) const override;
    void cbAttributes(const frmw::ZelAttributes& previous) override;

    izelsenspara::Server::Handlers makeHandlers();
    vorn::Drect getFormatRect() const;
    vorn::Mstr getMasklist() const;
    int32_t getSensVersion() const;
    void update(const vorn::cltpctxt& client, int32_t version, const vorn::Mrcrd& masks, const vorn::Mrcrd& sets);
    void remove(const vorn::cltpctxt& client, int32_t version, const vorn::Mstr& maskIds);
    void query(const vorn::cltpctxt& client, const vorn::Mstr& maskIds);
    void release(const vorn::cltpctxt& client, const char* operation);
    void clearAll();

    void distribute(const vorn::cltpctxt& client, int32_t version);
    void updateSens();
    void updateAllSvrRep();
    void sensParaRespond();
    void abortAllSvr();

    iccmsens::Client::Handlers makeSensHandlers();
    void cbSensOpen();
    void cbSensClose();
    void cbSensRespond(int16_t status);
    iipmmask::Client::Handlers handlersOf(SensManSvrRep& rep);
    void cbUpdateRespond(const SensManSvrRep& rep, int16_t status);

    frmw::Attr<double> mFormatWidth{this, "FormatWidth", 0.0, frmw::positive};
    frmw::Attr<double> mFormatLength{this, "FormatLength", 0.0, frmw::positive};

    MaskStore mStore{name()};
    int32_t mVersion = noVersion;
    /// Who sent the latest change. It owns the store, also after its answer: its abort or detach empties it.
    vorn::cltpctxt mPendingClient;
    int16_t mRetVal = 0;     ///< the last negative answer of this distribution
    size_t mAnswersLeft = 0; ///< of the processes
    bool mSensOwed = false;  ///< the multi-result has opened and not been sent the sets since

    frmw::ServerPort<izelsenspara::Server> spZelSensPara{this, "spZelSensPara", makeHandlers()};
    frmw::ClientPort<iccmsens::Client> scpCcmSens{this, "scpCcmSens", makeSensHandlers()};
    frmw::MultiClientPort<iipmmask::Client> mcpIpmMask{this, "mcpIpmMask", frmw::required,
                                                       vorn::method(this, &SensMan::handlersOf)};
};

} // namespace zel::ccm::sensman
