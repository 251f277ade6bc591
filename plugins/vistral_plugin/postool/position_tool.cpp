/*
 * Connects the position tool to its servers and panel elements and supplies the steps for
 * registering, loading, browsing, storing and deleting positions. Requests to the process,
 * position and preset ports pass through send() and their answers through answered(), which frees
 * the port, starts the next waiting request and informs the machine that asked. The position list
 * and the displays are asked directly and report through a plain status. Loading fills rows, from
 * which the browser's queries are answered; thumbnails are fetched on request, one position after
 * the other, and dropped after the answer.
 */
#include "plugins/vistral_plugin/postool/position_tool.hpp"

#include "plugins/common/monitor/storable.hpp"

#include <algorithm>

namespace postools {

namespace {

namespace Camera = iposdata::VlCamera;
namespace Element = ilistdata::IdxValList;

// Columns of the browser's answers besides the item name: Text and SheetDim belong to
// buildItemCont(), Rect, Side and Type to buildRectCont().
constexpr vorn::Field<Str> Text{"Text"};
constexpr vorn::Field<vorn::Dpnt> SheetDim{"SheetDim"};
constexpr vorn::Field<vorn::Drect> Rect{"Rect"};
constexpr vorn::Field<Str> Side{"Side"};
constexpr vorn::Field<Str> Type{"Type"};

} // namespace

position_tool::position_tool()
    : scpCopCtrl(this, "scpCopCtrl", required,
                 {.cbRespond =
                      [this](std::int16_t status) {
                          diagn(".scpCopCtrl_cbRespond() %d\n", status);
                          answered(copRoute, status, evCopRsp);
                      },
                  .cbProcLevel = on(&position_tool::scpCopCtrl_cbProcLevel),
                  .cbProcRun =
                      [this] {
                          // Both machines follow the goto process, so this event and the level
                          // event go to each of them without regard to who owns the port.
                          post(Machine::main, evProcRun);
                          post(Machine::go, evProcRun);
                      },
                  .cbNotify = on(&position_tool::scpCopCtrl_cbNotify)}),
      scpPos(this, "scpPos", required,
             {.cbRespond =
                  [this](std::int16_t status) {
                      diagn(".scpPos_cbRespond() %d\n", status);
                      answered(posRoute, status, evPosRsp);
                  },
              .cbStoreOk = raise(evPosStoreOk),
              .cbStoreFault = raise(evPosStoreFault)}),
      scpMainList(this, "scpMainList", required, {.cbListChange = [this] { mainListChanged(); }}),
      scpPosList(this, "scpPosList", required,
                 {.cbRespond =
                      [this](std::int16_t status) {
                          diagn(".scpPosList_cbRespond() %d\n", status);
                          posListStatus = status;
                          fsm_event(evPosListRsp);
                      },
                  .cbListChange =
                      [this] {
                          // The server delivers into posDelivered, while the loading steps walk
                          // the copy in posList. posChanged stays set until startPosList() begins
                          // a new walk, so a change that arrives during a walk is not lost.
                          posList = posDelivered;
                          posChanged = true;
                          fsm_event(evListChange);
                      }}),
      mcpPreset(this, "mcpPreset", required | restart,
                [this](Presets::Channel& channel) {
                    // The handlers capture their channel, because each preset channel has its own
                    // route and the answer has to find the owner of exactly that port.
                    return iposprst::Client::Handlers{.cbRespond =
                                                          [this, &channel](std::int16_t status) {
                                                              diagn(".mcpPreset_cbRespond() %d\n", status);
                                                              answered(presetRoute(&channel), status, evPrstRsp);
                                                          },
                                                      .cbDone = [this] { post(Machine::go, evPrstReady); },
                                                      .cbFault = [this] { post(Machine::go, evPrstFault); }};
                }),
      mcpDisplay(this, "mcpDisplay", required | restart,
                 [this](Displays::Channel&) {
                     return ipixer::Client::Handlers{.cbRespond =
                                                         [this](std::int16_t status) {
                                                             diagn(".mcpDisplay_cbRespond() %d\n", status);
                                                             pixStatus = status;
                                                             fsm_event(evPixRsp);
                                                         },
                                                     .cbSrclist = [this](const vorn::Mstrpair&) { sourcesChanged(); }};
                 }),
      BrowseIf(this, "BrowseIf",
               positions.handlers({.onClear = on(&position_tool::BrowseIf_onClear),
                                   .onQryState = on(&position_tool::BrowseIf_onQryState),
                                   .onQryValue = on(&position_tool::BrowseIf_onQryValue),
                                   .onSelect = on(&position_tool::BrowseIf_onSelect),
                                   .onSelectAll = on(&position_tool::BrowseIf_onSelectAll),
                                   .onGetValueDiff = [this] { return browserValueDiff(); },
                                   .onSetCursor = on(&position_tool::BrowseIf_onSetCursor),
                                   .onGetCursor = [] { return Str{}; }}),
               {.enabled = false, .answersExplicitly = true}),
      repeatTools{RepeatTool{&RepeatOffStr}, RepeatTool{&RepeatXStr},    RepeatTool{&RepeatYStr},
                  RepeatTool{&RepeatRowStr}, RepeatTool{&RepeatBordStr}, RepeatTool{&RepeatColStr}},
      ImpressionIf(this, "ImpressionIf", {.onActivate = [this] { diagn(".ImpressionIf_onActivate() \n"); }},
                   vorn::startsDisabled),
      camData(iposdata::rdfVlCamera()),
      flashData(iposdata::rdfVlFlash()),
      viewData(iposdata::rdfViewBuf()),
      imgData(iposdata::rdfImgBuf()),
      thumbData(iposdata::rdfThumbBuf(), 1),
      dscrData(iposdata::rdfDscrDef()),
      gotoCam(iposdata::rdfVlCamera()),
      gotoFlash(iposdata::rdfVlFlash()),
      gotoView(iposdata::rdfViewBuf()),
      gotoImg(iposdata::rdfImgBuf()),
      gotoThumb(iposdata::rdfThumbBuf()),
      gotoDscr(iposdata::rdfDscrDef()) {
    // The order must match the initialiser of repeatTools, as names and texts are paired by index.
    // Each name yields two panel elements, for example RepeatXIf for the button and RepeatXStrIf
    // for its state text.
    static constexpr const char* names[] = {"RepeatOff", "RepeatX", "RepeatY", "RepeatRow", "RepeatBord", "RepeatCol"};
    for (std::size_t i = 0; i < repeatTools.size(); ++i) {
        // The handlers below keep this reference, so the elements of repeatTools must stay where
        // they are for the life of the tool.
        RepeatTool& tool = repeatTools[i];
        const Str name = names[i];
        tool.activator =
            std::make_unique<vorn::Activator>(this, name + "If",
                                              vorn::Activator::Handlers{.onActivate =
                                                                            [this, &tool, name] {
                                                                                diagn(".%sIf_onActivate() \n", name);
                                                                                RepeatIf_onActivate(tool);
                                                                            }},
                                              vorn::startsDisabled);
        tool.display = std::make_unique<vorn::StrDisplay>(
            this, name + "StrIf",
            vorn::StrDisplay::Handlers{.onGetInfo = [] { return Str{}; },
                                       .onGetValue =
                                           [this, &tool, name] {
                                               const Str value = RepeatStrIf_onGetValue(tool);
                                               diagn(".%sStrIf_onGetValue() %s\n", name, value);
                                               return value;
                                           }});
    }
    // Started last, when the members and panel elements that its steps may touch exist.
    gotoFsm.start();
}

position_tool::~position_tool() = default;

// Routes

int position_tool::send(Route& route, Machine machine, std::function<int()> request) {
    // A busy port is no failure: the caller gets 0 and waits for its event as if the request had
    // gone out. If the port refuses the request later, answered() reports that through the status
    // slot and the same event.
    if (route.owner) {
        diagn(".send(): the port is busy, the request waits\n");
        route.waiting.emplace_back(machine, std::move(request));
        return 0;
    }
    // The owner is entered before the call, so that an answer arriving inside request() finds its
    // machine.
    route.owner = machine;
    const int sent = request();
    // The owner is compared again because such an early answer may already have freed the port or
    // passed it to the other machine, whose claim must not be removed.
    if (sent < 0 && route.owner == machine)
        route.owner.reset(); // refused at once: no answer follows
    return sent;
}

// Status slot 0 belongs to the main machine and slot 1 to the goto machine, so one machine's
// failure does not overwrite the other's result on a shared port.
void position_tool::answered(Route& route, std::int16_t status, Event event) {
    if (!route.owner)
        return; // given up by an abort
    const Machine machine = *route.owner;
    // Freed before the loop, since send() would otherwise put the waiting request back into the
    // queue.
    route.owner.reset();
    route.status[int(machine)] = status;
    // Ends with the first request that is accepted, because that one owns the port again. A
    // refused one gets its -1 and its event here, and the loop goes on so that the requests behind
    // it are not stuck without an answer to wake them.
    while (!route.waiting.empty() && !route.owner) {
        auto [next, request] = std::move(route.waiting.front());
        route.waiting.pop_front();
        if (send(route, next, std::move(request)) < 0) {
            route.status[int(next)] = -1;
            post(next, event);
        }
    }
    // Posted after the queue was served: if this machine reacts with another request for the same
    // port, it lines up behind the one just sent. With a goto request waiting during a load, the
    // goto therefore gets its turn after the current query, not after the whole list.
    post(machine, event);
}

void position_tool::post(Machine machine, Event event) {
    if (machine == Machine::main)
        fsm_event(event);
    else
        gotoFsm.event(event);
}

// Emptying a route drops its owner, its waiting requests and both status values. An answer that
// still arrives finds no owner and is ignored by answered().
void position_tool::clearRoutes() {
    copRoute = {};
    posRoute = {};
    presetRoutes.clear();
}

// Start-up

void position_tool::enter_stRscReady() {
    diagn(".%s_enter_stRscReady()\n", prefix());
}

// The route is shared, so this also discards a claim or a waiting request of the goto machine.
void position_tool::copctrl_abort() {
    scpCopCtrl.abort();
    copRoute = {};
}

// As in the goto machine, a refused request is turned into a failed answer, here in slot 0, so
// that the main machine has one path for both kinds of failure.
void position_tool::enter_stCopReg() {
    if (send(copRoute, Machine::main, [this] { return scpCopCtrl.register_(); }) < 0) {
        copRoute.status[0] = -1;
        fsm_event(evCopRsp);
    }
}

void position_tool::enter_stCopRegEvt() {
    if (send(copRoute, Machine::main, [this] { return scpCopCtrl.event_register(*CamselEvt, ""); }) < 0) {
        copRoute.status[0] = -1;
        fsm_event(evCopRsp);
    }
}

// Runs after the event registration was answered; camSel takes from the client what it needs to
// recognise its notifications in scpCopCtrl_cbNotify().
void position_tool::action_read_evthndl() {
    camSel.registered(scpCopCtrl);
}

// Sets up gotoProcess, on which the goto machine's run, suspend and halt requests work, so it has
// to be done before the first goto.
void position_tool::enter_stGotoProcReg() {
    if (send(copRoute, Machine::main, [this] { return scpCopCtrl.begin(gotoProcess, {*GotoProc, ""}); }) < 0) {
        copRoute.status[0] = -1;
        fsm_event(evCopRsp);
    }
}

void position_tool::read_gotoprochndl() {
    diagn(".read_gotoprochndl(): %d level=%d\n", gotoProcess.handle(), gotoProcess.level());
}

// The list is registered without a route, since the goto machine does not use it. posDelivered is
// the buffer that the change callback copies from.
void position_tool::enter_stPosListReg() {
    if (scpPosList.register_(&posDelivered) < 0) {
        posListStatus = -1;
        fsm_event(evPosListRsp);
    }
}

void position_tool::openOperation() {
    halt();
    // From here on sourcesChanged() refreshes the tools as well, not just storeAllowed.
    operational = true;
    // A list server tells only its registered clients of a change; the answer needs no waiting for.
    scpMainList.register_(&mainDelivered);
    check_Srclist();
    UpdateIacts();
    for (const RepeatTool& tool : repeatTools)
        tool.activator->enable(true);
    svrp_open();
}

// operational is cleared first, so that a source change reported during the shutdown does not
// refresh the tools again. The ports are aborted and the routes emptied before evReset, so the
// goto machine returns to its idle state with no request of its own left on a port.
void position_tool::closeOperation() {
    operational = false;
    scpCopCtrl.abort();
    scpPos.abort();
    scpMainList.abort();
    scpPosList.abort();
    mcpPreset.abort();
    mcpDisplay.abort();
    clearRoutes();
    gotoFsm.event(evReset);
    disableTools();
    svrp_close();
    // A panel may still be waiting for thumbnails and gets a failure instead of silence. The
    // exchange empties the session before the answer, so the request cannot be answered twice.
    if (thumbs.session)
        std::exchange(thumbs.session, std::nullopt)->respond(-1);
}

void position_tool::disableTools() {
    diagn(".DisableIacts()\n");
    for (vorn::PanelElement* tool : std::initializer_list<vorn::PanelElement*>{
             &BrowseIf, &StorePosIf, &DeletePosIf, &DeleteAllPosIf, &GotoPosIf, &ImpressionIf})
        tool->enable(false);
    for (const RepeatTool& tool : repeatTools)
        tool.activator->enable(false);
}

void position_tool::enter_stIdle() {
    run();
    UpdateIacts();
}

// A preset channel without a route counts as failed. That is the case after clearRoutes(), when no
// answer can have been recorded for it.
bool position_tool::check_PresetPort_fail() const {
    const auto route = presetRoutes.find(storePreset);
    return route == presetRoutes.end() || route->second.status[0] < 0;
}

// Reads the goto's slot of the same kind of route: with status 0 in slot 0 and -1 in slot 1, the
// store goes on while the goto ends.
bool position_tool::check_GotoPrst_fail() const {
    const auto route = presetRoutes.find(gotoPreset);
    return route == presetRoutes.end() || route->second.status[1] < 0;
}

// Tools and configuration

bool position_tool::attr_check() {
    // The coming values of the channel pairs and of the camera assignment are checked against each
    // other, since a change of either can leave a camera assigned to a channel that does not
    // exist.
    if (!vistral::namesChannels(mcpDisplay.pairs().next(), CamMonAss.next())) {
        diagn(".check_cfg() monport failed\n");
        return false;
    }
    if (!vistral::namesChannels(mcpPreset.pairs().next(), CamPrstAss.next())) {
        diagn(".check_cfg() prstport failed\n");
        return false;
    }
    return true;
}

// Level changes of other processes are dropped here, so both machines can take evProcLevel as a
// statement about the goto process. lastGotoLevel supplies the old value for the log.
void position_tool::scpCopCtrl_cbProcLevel() {
    if (!scpCopCtrl.concerns(gotoProcess))
        return;
    diagn(".scpCopCtrl_cbProcLevel: m_GotoProc_Level %d -> %d\n", lastGotoLevel, gotoProcess.level());
    lastGotoLevel = gotoProcess.level();
    post(Machine::main, evProcLevel);
    post(Machine::go, evProcLevel);
}

void position_tool::scpCopCtrl_cbNotify() {
    if (!camSel.notified(scpCopCtrl))
        return;
    diagn(".scpCopCtrl_cbNotify() selcam=%s\n", camSel.camera());
    sourcesChanged();
}

// storeAllowed is kept current even outside operation, but the tools are left alone then, because
// closeOperation() has disabled them.
void position_tool::sourcesChanged() {
    check_Srclist();
    if (operational)
        UpdateIacts();
}

// Refreshes the whole group, since a change of mode affects two texts: the old mode turns to
// INACTIVE and the new one to ACTIVE.
void position_tool::UpdateRepeatIacts() {
    for (const RepeatTool& tool : repeatTools)
        tool.display->update();
}

// Both channels are fixed when the button is pressed, so that the position and the thumbnail come
// from the same camera even if another one is selected while the store runs. If either channel is
// missing, the press has no effect beyond the log.
void position_tool::StorePosIf_onActivate() {
    storeDisplay = channelOf(mcpDisplay, *CamMonAss, camSel.camera());
    storePreset = channelOf(mcpPreset, *CamPrstAss, camSel.camera());
    if (!storeDisplay || !storePreset) {
        diagn(".StorePosIf_onActivate()- chn fail\n");
        return;
    }
    fsm_event(evStorePosAct);
}

// The goto machine starts from idle with this event; while a preset is moving it cancels that
// movement and reads the position selected now. In its other states the press is ignored.
void position_tool::GotoPosIf_onActivate() {
    fsm_event(evGotoPosAct);
    gotoFsm.event(evGotoPosAct);
}

// Selects everything and then uses the normal delete, which takes the positions from the selection
// one by one.
void position_tool::DeleteAllPosIf_onActivate() {
    positions.SelectAll(true);
    fsm_event(evDeletePosAct);
}

void position_tool::RepeatIf_onActivate(const RepeatTool& tool) {
    if (activeRepeat == **tool.text)
        return;
    // Set before the displays are refreshed, because RepeatStrIf_onGetValue() compares each tool's
    // text with it.
    activeRepeat = **tool.text;
    UpdateRepeatIacts();
    setRepeat(activeRepeat);
    fsm_event(evUpdDataMap);
}

// Tools are told apart by their configured texts, so the six texts must differ; two equal ones
// would both show ACTIVE.
Str position_tool::RepeatStrIf_onGetValue(const RepeatTool& tool) const {
    return **tool.text == activeRepeat ? "ACTIVE" : "INACTIVE";
}

// Coordinates

std::optional<std::pair<double, double>> position_tool::productSigns(const Str& key, const char* way) const {
    // Both signs are needed for a conversion. The first faulty one is logged with its kind, and
    // the empty result tells the callers to keep the rectangle they have; way merely names the
    // caller in the log.
    const Direction kx = directionOf(*KX, key), ky = directionOf(*KY, key);
    for (const auto& [name, sign] : {std::pair{"KX", kx}, std::pair{"KY", ky}}) {
        if (sign.fault == Direction::Fault::none)
            continue;
        diagn(".%s_%s FAULT - parameter %s %s\n", prefix(), way, name,
              sign.fault == Direction::Fault::missing ? "missing" : "range");
        return std::nullopt;
    }
    return std::pair{double(kx.sign), double(ky.sign)};
}

// The inverse of tool_to_store() apart from the shift by a sheet height, which is not undone here.
// It returns nothing if a sign is missing or out of range.
std::optional<vorn::Drect> position_tool::store_to_tool(const Str& key, vorn::Drect product) const {
    diagn(".%s_store_to_tool prod l: %le t: %le r: %le b: %le \n", prefix(), product.x0, product.y0, product.x1,
          product.y1);
    const auto signs = productSigns(key, "store_to_tool");
    if (!signs)
        return std::nullopt;
    const vorn::Drect machine = productToMachine(product, signs->first, signs->second, *SheetOffsX);
    diagn(".%s_store_to_tool mach l: %le t: %le r: %le b: %le \n", prefix(), machine.x0, machine.y0, machine.x1,
          machine.y1);
    return machine;
}

std::optional<vorn::Drect> position_tool::tool_to_store(const Str& key, vorn::Drect machine) const {
    diagn(".%s_tool_to_store mach l: %le t: %le r: %le b: %le \n", prefix(), machine.x0, machine.y0, machine.x1,
          machine.y1);
    const auto signs = productSigns(key, "tool_to_store");
    if (!signs)
        return std::nullopt;
    vorn::Drect product = machineToProduct(machine, signs->first, signs->second, *SheetOffsX);
    diagn(".%s_tool_to_store prod l: %le t: %le r: %le b: %le \n", prefix(), product.x0, product.y0, product.x1,
          product.y1);
    // Stored centres lie within one sheet height: from -SheetH/2 up to, not including, +SheetH/2.
    const double cy = (product.y0 + product.y1) * 0.5;
    // Both edges move together, so the height is kept. With SheetH 1000, a rectangle from 600 to
    // 700 has its centre at 650 and is stored as -400 to -300; a centre of exactly 500 becomes
    // -500, while 499 stays.
    if (cy >= 0.5 * *SheetH) {
        product.y0 -= *SheetH;
        product.y1 -= *SheetH;
    }
    return product;
}

// Moves the centre and rebuilds the rectangle around it with its old size. For x from 100 to 300,
// SheetOffsX 50 and direction -1, the centre goes from 200 to 150 and then to -150, which gives
// -250 to -50. Dividing the edges themselves would swap left and right for a negative direction.
vorn::Drect position_tool::calc_sheetrect(vorn::Drect machine, const Str& key) const {
    diagn(".%s_calc_sheetrect()IN x: %f, y: %f, w: %f, h: %f\n", prefix(), machine.x0, machine.y0, machine.width(),
          machine.height());
    // A camera without a row yields 0, which the caller takes as no division, so its centre is
    // merely shifted.
    const auto divisor = [&](const Mrcrd& table) -> double {
        const auto row = table[table.find(DirDef::Id, key)];
        return row ? row[DirDef::Direction] : 0;
    };
    const double w = machine.width(), h = machine.height();
    double cx = (machine.x0 + machine.x1) * 0.5 - *SheetOffsX;
    double cy = (machine.y0 + machine.y1) * 0.5;
    if (const double x = divisor(*XDir); x != 0)
        cx /= x;
    if (const double y = divisor(*YDir); y != 0)
        cy /= y;
    const vorn::Drect sheet{cx - 0.5 * w, cy - 0.5 * h, cx + 0.5 * w, cy + 0.5 * h};
    diagn(".%s_calc_sheetrect()OUT x: %f, y: %f, w: %f, h: %f\n", prefix(), sheet.x0, sheet.y0, sheet.width(),
          sheet.height());
    return sheet;
}

// A camera that is not configured yields an empty side, which addEntry() passes on to
// isFrontCamera() and into the row.
Str position_tool::get_printside(const Str& key) const {
    const auto row = (*PrintSideCfg)[PrintSideCfg->find(PSDef::Id, key)];
    const Str side = row ? row[PSDef::PrintSide] : Str{};
    diagn(".%s_get_printside(): returning %s\n", prefix(), side);
    return side;
}

// Storing

void position_tool::check_Srclist() {
    // Depends on the selected camera and on its display channel, so it is worked out again at the
    // start of operation, after a camera notification and after a source list report.
    storeAllowed = monitor::storable(channelOf(mcpDisplay, *CamMonAss, camSel.camera()), *AllowStoreSrc);
}

// The answer lands in the records that queryPosition() also fills, so storing and loading must not
// overlap. The goto machine has records of its own for this reason.
void position_tool::enter_stQueryPos() {
    if (send(presetRoute(storePreset), Machine::main,
             [this] { return storePreset->query(&camData, &flashData, &viewData, &imgData); }) < 0) {
        presetRoute(storePreset).status[0] = -1;
        fsm_event(evPrstRsp);
    }
}

// The display has no route, as the goto machine does not use it; its result goes to pixStatus. The
// picture is held in capturedThumb until enter_stStorePosData() puts it into the record.
void position_tool::enter_stQueryThumb() {
    diagn(".enter_stQueryThumb zoom=%i ", *ThumbZoom);
    if (storeDisplay->read(&capturedThumb, *ThumbZoom, *ThumbZoom) < 0) {
        diagn(".enter_stQueryThumb() FAIL - 1\n");
        pixStatus = -1; // ends the store, where no answer would come
        fsm_event(evPixRsp);
    }
}

// camData holds machine rectangles from the preset and is converted in place, so this step must
// run once per query.
void position_tool::enter_stStorePosData() {
    for (auto camera : camData)
        if (const auto product = tool_to_store(camera[Camera::SrcKey], camera[Camera::CamRect]))
            camera.set(Camera::CamRect, *product); // a failed conversion keeps the camera's rectangle
    thumbData.set(0, iposdata::ThumbBuf::Thumbnail, capturedThumb);
    diagn(".enter_stStorePosData() New PosId=%i\n", newPosId);
    // The request may wait for the goto's answer on the port: the thumbnail is released once it is sent.
    if (send(posRoute, Machine::main, [this] {
            const int sent =
                scpPos.store_data(&newPosId, camData, flashData, viewData, imgData, thumbData, noDescriptor);
            // Both holders of the picture are emptied, also when the request was refused; a
            // further store needs a new capture.
            capturedThumb = {};
            thumbData.set(0, iposdata::ThumbBuf::Thumbnail, vorn::image{});
            return sent;
        }) < 0) {
        posRoute.status[0] = -1;
        fsm_event(evPosRsp);
    }
}

// Runs once the data is stored, because newPosId is filled by store_data(). The list thus refers
// to a position whose data already exists.
void position_tool::enter_stStorePosList() {
    diagn(".enter_stStorePosList(): %ld\n", newPosId);
    if (scpPosList.list_insert_last(&insertedKey, newPosId) < 0) {
        posListStatus = -1;
        fsm_event(evPosListRsp);
    }
}

// The browser

void position_tool::enter_stClear() {
    // positions and rows describe the same entries and have to be emptied together: with old rows
    // left, queryPosition() would take their ids for loaded and skip them.
    positions.SelectAll(false);
    positions.DeleteAll();
    BrowseIf.list();
    rows.clear();
}

// posChanged is cleared before the walk, so a list change during it sets the flag anew. An empty
// list leaves posValid false, and enter_stLoadPos() must not run then, as there is no element 0.
void position_tool::startPosList() {
    posChanged = false;
    posIndex = 0;
    posValid = !posList.empty();
    diagn(".enter_stLoadPosBegin(): list length %ld\n", posList.size());
}

void position_tool::enter_stLoadPos() {
    const std::int32_t value = posList.get(posIndex, Element::Value);
    currentKey = posList.get(posIndex, Element::Idx);
    queryPosition("enter_stLoadPos", value);
}

// Loads one position unless its id already has a row, as with a value listed twice, or is -1; such
// ids raise evSkip instead of an answer. posId is set before the test and is later the id under
// which addEntry() files the data. Image and thumbnail are not asked for: loadImage() fetches
// thumbnails when a panel wants them.
void position_tool::queryPosition(const Str& name, std::int32_t value) {
    posId = std::to_string(value);
    if (rowOf(posId) || value == -1) {
        diagn(".%s(): skipping PosId %s\n", name, posId);
        return fsm_event(evSkip);
    }
    diagn(".%s(): GetPosData(%d)\n", name, value);
    if (send(posRoute, Machine::main, [this, value] {
            return scpPos.query_data(value, &camData, &flashData, &viewData, nullptr, nullptr, &dscrData);
        }) < 0) {
        posRoute.status[0] = -1;
        fsm_event(evPosRsp);
    }
}

// Needs the answer to queryPosition(), since it builds the row from posId and camData. The first
// entry uses Insert() and the later ones InsertExtend(), switched by firstInsert. The item name
// they return is how panels address the row, while posId is how the server does.
BrowserRow& position_tool::addEntry(const char* action, const Str& text) {
    const Str item = firstInsert ? positions.Insert(posId, "") : positions.InsertExtend(posId, "");
    firstInsert = false;
    diagn(".%s(): Insert(%s, )\n", action, posId);
    diagn(".%s(): store at inspos=%s\n", action, item);
    rows.push_back({.itemName = item, .posId = posId, .sheetText = text});
    diagn(".%s(): resizing to %ld\n", action, rows.size());
    BrowserRow& row = rows.back();
    for (const auto camera : camData) {
        const Str key = camera[Camera::SrcKey];
        const Str side = get_printside(key);
        const vorn::Drect stored = camera[Camera::CamRect];
        // The rectangle goes from product to machine and then to sheet coordinates. If the first
        // conversion fails, the stored rectangle is used in its place, so the row still gets one.
        const vorn::Drect sheet = calc_sheetrect(store_to_tool(key, stored).value_or(stored), key);
        // A row has room for one front and one other camera; of two cameras on the same side the
        // later one in the record wins.
        if (isFrontCamera(key, side)) {
            row.side1 = side;
            row.rect1 = sheet;
        } else {
            row.side2 = side;
            row.rect2 = sheet;
        }
    }
    return row;
}

// The sum is compared instead of size() - 1, which would wrap around for an empty list. With three
// entries and posIndex 2, 3 < 3 fails: posValid turns false and the index stays on the last entry.
void position_tool::enter_stLoadPosNext() {
    posValid = posIndex + 1 < posList.size();
    if (posValid)
        ++posIndex;
}

// Searches by the server's position id, as a text; rowByItem() searches by the browser's item
// name. The result points into rows, so it must not be kept across a reload, and it is null if
// there is no match.
BrowserRow* position_tool::rowOf(const Str& id) {
    const auto row = std::ranges::find(rows, id, &BrowserRow::posId);
    return row == rows.end() ? nullptr : &*row;
}

const BrowserRow* position_tool::rowOf(const Str& id) const {
    const auto row = std::ranges::find(rows, id, &BrowserRow::posId);
    return row == rows.end() ? nullptr : &*row;
}

const BrowserRow* position_tool::rowByItem(const Str& item) const {
    const auto row = std::ranges::find(rows, item, &BrowserRow::itemName);
    return row == rows.end() ? nullptr : &*row;
}

BrowserRow* position_tool::rowByItem(const Str& item) {
    const auto row = std::ranges::find(rows, item, &BrowserRow::itemName);
    return row == rows.end() ? nullptr : &*row;
}

void position_tool::BrowseIf_onClear() {
    diagn(".BrowseIf_onClear()\n");
    clearSelections();
    UpdateIacts();
}

void position_tool::clearSelections() {
    positions.SelectAll(false);
    BrowseIf.state();
}

void position_tool::BrowseIf_onQryState(const PanelSession& panel, const Mstr& items, Mrcrd& answer) {
    positions.BuildStateCont(items, answer);
    panel.respond(answer);
}

void position_tool::BrowseIf_onSelect(const PanelSession& panel, const Str& item) {
    diagn(".BrowseIf_onSelect() %s\n", item);
    positions.ToggleSelection(item);
    positionsSelected();
    BrowseIf.state();
    UpdateIacts();
    // BrowseIf is set to explicit answers, so a handler that is given a session has to respond
    // itself or keep the session for later.
    panel.respond(0);
}

void position_tool::BrowseIf_onSelectAll(const PanelSession& panel, bool selected) {
    diagn(".BrowseIf_onSelectAll() %d\n", selected);
    positions.SelectAll(selected);
    positionsSelected();
    BrowseIf.state();
    UpdateIacts();
    panel.respond(0);
}

// The cursor is acknowledged but not stored; the matching query reports an empty item.
void position_tool::BrowseIf_onSetCursor(const PanelSession& panel, const Str& item) {
    diagn(".BrowseIf_onSetCursor Item:%s()\n", item);
    panel.respond(0);
}

void position_tool::BrowseIf_onQryValue(const PanelSession& panel, const Mstr& items, const Str& table, Mrcrd& answer) {
    diagn(".BrowseIf_onQryValue() %s\n", table);
    if (table == *ItemTbl) {
        buildItemCont(items, answer);
        return panel.respond(answer);
    }
    if (table == *RectTbl) {
        buildRectCont(
            items, [this](const Str& item) { return rowByItem(item); }, answer);
        return panel.respond(answer);
    }
    if (table == *ImageTbl) {
        Mstr ids;
        for (const Str& item : items) {
            const BrowserRow* row = rowByItem(item);
            // An unknown item gets an empty id instead of being left out, so that items and ids
            // stay paired by index. loadImage() skips empty ids.
            ids.push_back(row ? row->posId : Str{});
        }
        // No answer is sent here: the session is kept, and answerImages() responds when the
        // thumbnails have been read.
        return keepImageRequest(thumbs, panel, items, ids, evThumb);
    }
    panel.respond(-1); // a table that this browser does not know
}

// One unknown item leaves the answer without rows, unlike buildRectCont(), which skips just that
// item. The check also makes the unguarded access to the row below valid.
void position_tool::buildItemCont(const Mstr& items, Mrcrd& answer) const {
    if (!std::ranges::all_of(items, [&](const Str& item) { return rowByItem(item) != nullptr; }))
        return;
    for (const Str& item : items)
        answer.append()
            .set(vorn::ItemName, item)
            .set(Text, rowByItem(item)->sheetText)
            .set(SheetDim, vorn::Dpnt{*SheetW, *SheetH});
}

// The lookup is passed in, so the caller decides how an item is matched to its row.
void position_tool::buildRectCont(const Mstr& items, const std::function<const BrowserRow*(const Str&)>& entryOf,
                                  Mrcrd& answer) const {
    answer.resize(items.size() * 4);
    std::size_t filled = 0;
    for (const Str& item : items) {
        const BrowserRow* row = entryOf(item);
        if (!row)
            continue;
        diagn(".BuildRectCont():  '%s'\n", item);
        // Each entry yields two rows, side 1 before side 2, also when one side has no camera.
        // filled advances with the rows written, so an unknown item between two known ones leaves
        // no gap: the first takes rows 0 and 1, the second rows 2 and 3.
        for (const auto& [rect, side] : {std::pair{row->rect1, row->side1}, std::pair{row->rect2, row->side2}}) {
            answer.set(filled, vorn::ItemName, item);
            answer.set(filled, Rect, rect);
            answer.set(filled, Side, side);
            answer.set(filled, Type, Str(entryType));
            ++filled;
        }
    }
}

// One request is kept at a time. The event comes last, because the machine may start on the
// request at once and needs its items, ids and session complete.
void position_tool::keepImageRequest(ImageRequest& request, const PanelSession& panel, const Mstr& items,
                                     const Mstr& posIds, Event event) {
    if (request.session)
        request.session->respond(-1); // the older request is given up
    request.items = items;
    request.posIds = posIds;
    request.index = 0;
    request.session = panel;
    fsm_event(event);
}

// Thumbnails

void position_tool::startImages(ImageRequest& request) {
    request.index = 0;
    request.valid = !request.items.empty();
}

// evSkip has two meanings here: the list is finished, or this position cannot be loaded;
// request.valid tells them apart. The record is captured by reference and the request may wait for
// the port, so the record must be one that outlives this call.
void position_tool::loadImage(ImageRequest& request, Mrcrd& record, const char* name) {
    if (!request.valid) {
        diagn(".%s(): Thumblist finished\n", name);
        return fsm_event(evSkip);
    }
    const Str& id = request.posIds[request.index];
    diagn(".%s(): Current PosId %s\n", name, id);
    if (id.empty() || !rowOf(id)) {
        diagn(".%s(): skipping PosId %s\n", name, id);
        return fsm_event(evSkip);
    }
    // Emptied first, so that takeImage() cannot find the picture of the previous position. The
    // empty id was sorted out above, as std::stoi would throw on it.
    record.clear();
    const std::int32_t value = std::stoi(id);
    if (send(posRoute, Machine::main, [this, value, &record] {
            return scpPos.query_data(value, nullptr, nullptr, nullptr, nullptr, &record, &dscrData);
        }) < 0) {
        posRoute.status[0] = -1;
        fsm_event(evPosRsp);
    }
}

// Moves the picture from the record into its row and advances the request. If the row is gone, the
// picture is dropped but the index still advances; if the record is empty, the row's picture stays
// as it was.
void position_tool::takeImage(ImageRequest& request, bool automatic) {
    Mrcrd& record = automatic ? autoThumbRecord : thumbRecord;
    if (BrowserRow* row = rowOf(request.posIds[request.index])) {
        vorn::image& target = automatic ? row->autoThumbnail : row->thumbnail;
        for (const auto thumb : record)
            target = thumb[iposdata::ThumbBuf::Thumbnail];
        diagn(automatic ? ".action_stLoadThumbAuto(): m_Thumbnail get pos=%i thumbh=%i thumbw=%i\n"
                        : ".action_stLoadThumb(): pos=%i thumbh=%i thumbw=%i\n",
              int(request.index), target.height(), target.width());
    }
    // With two items, index 0 gives 1 < 2 and the request goes on; index 1 gives 2 < 2 and it ends
    // with index 2, past the end. posIds must therefore not be read before valid is checked.
    request.valid = request.index + 1 < request.items.size();
    ++request.index;
    record.clear();
}

// Items whose row is gone are left out of the answer, while a row without a loaded picture is
// listed with an empty image.
void position_tool::answerImages(ImageRequest& request, bool automatic) {
    Mrcrd answer(vorn::Rcrddscr{vorn::ItemName, iposdata::ThumbBuf::Thumbnail});
    for (std::size_t i = 0; i < request.items.size(); ++i) {
        BrowserRow* row = rowOf(request.posIds[i]);
        if (!row)
            continue;
        vorn::image& image = automatic ? row->autoThumbnail : row->thumbnail;
        diagn(automatic ? ".BuildAutoImageCont(): Name:%s thumbh=%i thumbw=%i\n"
                        : ".BuildImageCont(): Name:%s thumbh=%i thumbw=%i\n",
              request.items[i], image.height(), image.width());
        answer.append().set(vorn::ItemName, request.items[i]).set(iposdata::ThumbBuf::Thumbnail, image);
    }
    // The rows hold pictures just for the length of one request; they are released here even if
    // the session is gone and nobody is answered.
    for (BrowserRow& row : rows)
        (automatic ? row.autoThumbnail : row.thumbnail) = {};
    if (request.session)
        std::exchange(request.session, std::nullopt)->respond(answer);
}

// One failed read gives up the whole request: the pictures gathered so far are dropped and the
// panel gets -1 instead of a partial answer.
void position_tool::action_stLoadThumbFailed() {
    diagn(".action_stLoadThumbFailed()\n");
    for (BrowserRow& row : rows)
        row.thumbnail = {};
    if (thumbs.session)
        std::exchange(thumbs.session, std::nullopt)->respond(-1);
}

// Deleting

void position_tool::enter_stErasePosData() {
    // Takes one position off the selection per pass; the empty selection ends the loop with
    // evSkip. The panel is refreshed before that test, so it also sees the selection run empty.
    const std::optional<Str> id = positions.PopSelection();
    BrowseIf.state();
    if (!id)
        return fsm_event(evSkip);
    // Kept in a member because it is needed twice after this step: by the request, which may wait
    // for the port, and by enter_stErasePosList().
    erasedId = std::stoi(*id);
    diagn(".enter_stErasePosData(): Erasing id %ld\n", erasedId);
    if (send(posRoute, Machine::main, [this] { return scpPos.erase_data(erasedId); }) < 0) {
        posRoute.status[0] = -1;
        fsm_event(evPosRsp);
    }
}

// The list entry is removed by its value, the position id, so no list key has to be remembered
// from loading.
void position_tool::enter_stErasePosList() {
    diagn(".enter_stErasePosList(): %ld\n", erasedId);
    if (scpPosList.value_erase(erasedId) < 0) {
        posListStatus = -1;
        fsm_event(evPosListRsp);
    }
}

} // namespace postools
