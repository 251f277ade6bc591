/*
 * Gives each open image channel its view of the sheet and hands the selected camera's image to the
 * display. Entering stOperational notes which channels are open; stCheck then picks one, stUpdate
 * sends it the view rectangle, stEnable enables the view, and the machine returns to stCheck until
 * no open channel is left and it goes idle. Images arrive independently of that loop and are
 * stored per channel, so a selection just looks up the channel and shows what is stored there. The
 * pointer to the channel being set up ties each request to the answer that follows.
 */
#include "ifaces/vistral_ifc/iimgview.hpp"
#include "platform/vorn/interfaces/istrin.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/vistral_plugin/classes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using vorn::Str;

/// Shows the live image of the selected camera's source, cut to the sheet. Each source gets one view of the sheet as
/// soon as its channel opens, one channel after the other; the last image of every source is kept, so that a change
/// of camera shows at once.
class vlformatview : public vorn::applobjct {
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stStartup,
        stFailure,
        stOperational,
        stCheck,
        stIdle,
        stUpdate,
        stEnable
    };
    enum Event { evRsp = vorn::firstClassEvent, evOpen, evClose, evSelect };

    // Progress of one channel. It is unused outside stOperational, and the open, close and refresh
    // callbacks return early on that value. A failed channel is not picked again until it has
    // reopened or stOperational is entered anew.
    enum class Chn : std::int16_t { unused = 0, closed = 1, open = 2, settingUp = 3, ready = 4, failed = 5 };
    struct Source {
        vorn::image image;
        Chn state = Chn::unused;
    };
    using Sources = MultiPort<iimgview::Client, Source>;
    using Channel = Sources::Channel;

    Attr<Str> ViewId{this, "ViewId", required};
    Attr<std::int16_t> MaxRepeat{this, "MaxRepeat", {.init = 0, .min = 0, .max = 10}};
    Attr<vorn::Lpnt> ImgSize{this, "ImgSize"};
    Attr<Str> DefaultCam{this, "DefaultCam"};
    Attr<vorn::Mstrpair> CamImgAss{this, "CamImgAss", required};
    Attr<double> SheetW{this, "SheetW", {.init = 500, .min = 0, .max = 99999999}};
    Attr<double> SheetH{this, "SheetH", {.init = 1000, .min = 0, .max = 99999999}};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0, .min = -99999999, .max = 99999999}};
    Port<istrin::Client> scpSelect{this, "scpSelect", optional, {.cbValue = on(&vlformatview::scpSelect_cbValue)}};
    Sources mcpImgsrc{
        this, "mcpImgsrc", plain, [this](Channel& channel) {
            return iimgview::Client::Handlers{
                .cbOpen = [this, &channel] { mcpImgsrc_cbOpen(channel); },
                .cbClose = [this, &channel] { mcpImgsrc_cbClose(channel); },
                .cbRespond =
                    [this, &channel](std::int16_t status) {
                        diagn(".mcpImgsrc_cbRespond(): %s %d\n", channel.name, status);
                        fsm_event(evRsp);
                    },
                .cbViewlist = [this,
                               &channel](const vorn::Mstr&) { diagn(".mcpImgsrc_cbViewlist(): %s\n", channel.name); },
                .cbUpdate = [this,
                             &channel](const iimgview::Update&) { diagn(".mcpImgsrc_cbUpdate(): %s\n", channel.name); },
                .cbRefresh = [this,
                              &channel](const iimgview::Refresh& refresh) { mcpImgsrc_cbRefresh(channel, refresh); }};
        }};
    vorn::Display FormatDspIf{this, "FormatDspIf", {.onGetValue = [this] { return shown; }}};

    Str camera;
    Str source; ///< the channel of the selected camera; empty when it has none
    vorn::image shown;
    Channel* settingUp = nullptr;
    bool unsent = false; ///< the latest request could not be sent, which counts as a failed answer
    vorn::Mrcrd views{iimgview::rdfView()};
    vorn::Mstr ids;

    /// Equal, or apart by less than the precision of the larger.
    static bool same(double a, double b) {
        // The equality test comes first because two zeros give a tolerance of 0, and 0 < 0 is
        // false. Near 1000 the tolerance is about 2.2e-13, so neighbouring doubles there count as
        // the same while a change of 0.001 does not.
        return a == b || std::abs(a - b) < std::max(std::abs(a), std::abs(b)) * std::numeric_limits<double>::epsilon();
    }

    void attr_postupd() override {
        // A change in one of the three values that form the view rectangle, or in the list of
        // channels, takes stOperational back through stStartup, where the views are built and sent
        // again.
        const bool sheet = !same(SheetW.previous(), *SheetW) || !same(SheetH.previous(), *SheetH) ||
                           !same(SheetOffsX.previous(), *SheetOffsX);
        if (mcpImgsrc.pairs().changed() || sheet)
            rsc_change();
    }

    Channel* channelOf(const Str& key) const {
        const auto pair = std::ranges::find(*CamImgAss, key, &vorn::Strpair::first);
        return pair == CamImgAss->end() ? nullptr : mcpImgsrc.find(pair->second);
    }

    void update_image(const Channel* channel) {
        if (channel) {
            shown = channel->data.image;
            FormatDspIf.enable(true);
        } else {
            FormatDspIf.enable(false);
            shown.clear();
        }
        FormatDspIf.update();
    }

    void select(const Str& key) {
        camera = key;
        const Channel* channel = channelOf(key);
        source = channel ? channel->name : Str();
        update_image(channel);
    }

    void scpSelect_cbValue(const Str&) {
        const Str key = scpSelect.getValue().value_or("");
        diagn(".scpSelect_cbValue(): %s\n", key);
        if (!fsm_in(stOperational))
            return;
        select(key);
        fsm_event(evSelect);
    }

    void mcpImgsrc_cbOpen(Channel& channel) {
        diagn(".mcpImgsrc_cbOpen(): %s\n", channel.name);
        if (channel.data.state == Chn::unused)
            return;
        // The state is set before the event, so a channel that opens while another is being set up
        // simply waits: stUpdate and stEnable have no row for evOpen, and the next pass through
        // stCheck finds it.
        channel.data.state = Chn::open;
        fsm_event(evOpen);
    }

    void mcpImgsrc_cbClose(Channel& channel) {
        diagn(".mcpImgsrc_cbClose(): %s\n", channel.name);
        if (channel.data.state == Chn::unused)
            return;
        channel.data.image.clear();
        channel.data.state = Chn::closed;
        // Without this event the machine could wait in stUpdate or stEnable for an answer that
        // does not come. The channel is already marked closed by then, so stCheck does not pick it
        // again.
        if (settingUp == &channel)
            fsm_event(evClose);
        if (channel.name == source)
            update_image(&channel);
    }

    /// The image goes on to the display without a copy of its pixels.
    void mcpImgsrc_cbRefresh(Channel& channel, const iimgview::Refresh& refresh) {
        diagn(".mcpImgsrc_cbRefresh(): %s\n", channel.name);
        // A refresh without views keeps the last image. Otherwise row 0 is read, matching the
        // single view that startup() puts in the record.
        if (channel.data.state == Chn::unused || refresh.Views.empty())
            return;
        channel.data.image = refresh.Views.get(0, iimgview::ViewImage::Image);
        if (channel.name == source)
            update_image(&channel);
    }

    void startup() {
        // Prepares the one-row record that goes to each channel in turn. Its ViewRect is filled in
        // by enter_stUpdate(), which relies on row 0 being there.
        views = vorn::Mrcrd(iimgview::rdfView());
        views.append()
            .set(iimgview::View::Id, *ViewId)
            .set(iimgview::View::ImgSize, *ImgSize)
            .set(iimgview::View::Quality, iimgview::Quality::Bilinear)
            .set(iimgview::View::Repeat, *MaxRepeat);
        ids = {*ViewId};
    }
    bool noIds() const { return ids.empty(); }

    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        // While the selection channel is open its value counts, even an empty one; DefaultCam is
        // used when that channel is not open.
        const Str key = scpSelect.isopen() ? scpSelect.getValue().value_or("") : *DefaultCam;
        // Channels may have opened before this state was entered, when their callback was ignored,
        // so they are marked here for stCheck to find.
        for (Channel& channel : mcpImgsrc)
            channel.data.state = channel.isopen() ? Chn::open : Chn::closed;
        select(key);
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        svrp_close();
        for (Channel& channel : mcpImgsrc) {
            if (channel.isopen() && !channel.isready())
                channel.abort();
            channel.data = {};
        }
        views = vorn::Mrcrd(iimgview::rdfView());
        ids.clear();
        camera.clear();
        source.clear();
        shown.clear();
        settingUp = nullptr;
    }

    /// The first open channel in port order.
    bool find_chnOpen() {
        // This is a guard with a side effect: on true, setting_up() and the entry of stUpdate use
        // the pointer set here. On false it stays null, so a ready channel that closes later
        // raises no evClose.
        settingUp = nullptr;
        for (Channel& channel : mcpImgsrc)
            if (channel.data.state == Chn::open) {
                settingUp = &channel;
                return true;
            }
        return false;
    }
    void setting_up() { settingUp->data.state = Chn::settingUp; }

    void sent(int status) {
        // After a negative status evRsp is raised here in place of an answer, and rsp_failed()
        // sees the flag. A request that was sent clears the flag left by an earlier one.
        unsent = status < 0;
        if (unsent)
            fsm_event(evRsp);
    }
    // The status passed to cbRespond is just logged; the verdict is read here from retval() of the
    // channel being set up.
    bool rsp_failed() const { return unsent || !settingUp || settingUp->retval() < 0; }
    void chn_failed() {
        if (settingUp)
            settingUp->data.state = Chn::failed;
    }
    void chn_ready() {
        if (settingUp)
            settingUp->data.state = Chn::ready;
    }

    void enter_stUpdate() {
        // The rectangle is centred on SheetOffsX in x and on 0 in y: width 500, height 1000 and
        // offset 100 give -150,-500 to 350,500.
        const vorn::Drect rect{*SheetOffsX - *SheetW * 0.5, *SheetH * -0.5, *SheetOffsX + *SheetW * 0.5, *SheetH * 0.5};
        views.set(0, iimgview::View::ViewRect, rect);
        const vorn::Drect frame = settingUp->getFrameRect().value_or(vorn::Drect{});
        diagn(".vlformatview_update(): rect=%f,%f,%f,%f framerect=%f,%f,%f,%f\n", rect.x0, rect.y0, rect.x1, rect.y1,
              frame.x0, frame.y0, frame.x1, frame.y1);
        sent(settingUp->update(views));
    }

    void enter_stEnable() {
        diagn(".vlformatview_enable()\n");
        sent(settingUp->enable({}, ids));
    }

    void enter_stIdle() { run(); }
    void leave_stIdle() { halt(); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = vlformatview;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stStartup}), rowsOf<S>({
            {stStartup,     stRscReady,    leaf,             &T::startup},
            {stFailure,     stRscReady},
            {stOperational, stRscReady,    initial(stCheck), &T::enter_stOperational, &T::leave_stOperational},
            {stCheck,       stOperational},
            {stIdle,        stOperational, leaf,             &T::enter_stIdle,        &T::leave_stIdle},
            {stUpdate,      stOperational, leaf,             &T::enter_stUpdate},
            {stEnable,      stOperational, leaf,             &T::enter_stEnable},
        }));
        // Rows for the same state and event depend on their order: the guarded row stands before
        // the plain one that takes the rest. A failed or closed channel leads back to stCheck just
        // like a ready one, so one bad source does not hold up the others. After evSelect the
        // machine also passes through stCheck and is idle again if no channel is open.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stStartup,     evTrans,     stFailure,     when(&T::noIds)},
            {stStartup,     evTrans,     stOperational},
            {stFailure,     evRscChange, stStartup},
            {stOperational, evRscChange, stStartup},
            {stCheck,       evTrans,     stUpdate,      when(&T::find_chnOpen), then(&T::setting_up)},
            {stCheck,       evTrans,     stIdle},
            {stIdle,        evOpen,      stCheck},
            {stIdle,        evSelect,    stCheck},
            {stUpdate,      evRsp,       stCheck,       when(&T::rsp_failed), then(&T::chn_failed)},
            {stUpdate,      evRsp,       stEnable},
            {stUpdate,      evClose,     stCheck},
            {stEnable,      evRsp,       stCheck,       when(&T::rsp_failed), then(&T::chn_failed)},
            {stEnable,      evRsp,       stCheck,       then(&T::chn_ready)},
            {stEnable,      evClose,     stCheck},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_vlformatview = vorn::applclass<vlformatview>("vlformatview");
