// The base of the classes that only show what the inspection's results say. It enables the results, asks for the
// defects that are open already, and then is operational; a restart in that state does not ask again.
#pragma once

#include "ifaces/zel_ifc/izelresult.hpp"
#include "plugins/zel_plugin/product_frame.hpp"

class ResultConsumer : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stEnable, stQueryBegin, stOperational, stFailure };
    enum Event { evZelResult };

protected:
    /// Of the defect images that the results are to carry; none for 0 by 0.
    virtual vorn::Lpnt imageSize() const { return {}; }

    /// Takes the `QueryRes` rows of the start-up query.
    virtual void querydefect(const vorn::Mrcrd& open) = 0;
    /// Once per format, also before the object is operational.
    virtual void scpResult_cbResult(const izelresult::Result& result) = 0;
    /// Takes the `StrategyState` of every strategy, on becoming operational and after each change.
    virtual void takeStrategy(const std::vector<std::int16_t>& /*states*/) {}
    /// Before the server ports open.
    virtual void startShowing() {}
    /// Before they close.
    virtual void stopShowing() = 0;

    /// In mm, as it was when the object became operational.
    vorn::Dpnt formatSize() const { return formatSize_; }

private:
    vorn::Tables tables() override;

    void enable();
    void query();
    void readQuery();
    void readStrategy();
    void scpResult_cbStrategy();
    void enter_stOperational();
    void leave_stOperational();
    void leave_stRscReady();

    Attr<vorn::Str> JobDataBase{this, "JobDataBase", required | restarts};
    Port<izelresult::Client> scpResult{this,
                                       "scpResult",
                                       required,
                                       {.cbRespond = traced(".scpResult_cbRespond() %d\n", raise(evZelResult)),
                                        .cbStrategy = on(&ResultConsumer::scpResult_cbStrategy),
                                        .cbResult = on(&ResultConsumer::scpResult_cbResult)}};
    vorn::Dpnt formatSize_;
};
