// The automatic measurement's cycle: the sensors' answers and samples, and each step from the preset to the delivery.
#include "plugins/pmmeas_plugin/automatic/pmauto.hpp"
#include "plugins/pmmeas_plugin/evaluation/measvalue.hpp"

namespace pmmeas {

using namespace icopctrl::Level;
using vorn::Dpnt;
using vorn::Mrcrd;
using vorn::Str;

// The handler given to sensorOps makes the answering sensor the current one and raises evSensRsp,
// which moves the cycle on.
void pmauto::mcpSensor_cbRespond(SensorChannel& sensor, int16_t status) {
    diagn(".mcpSensor_cbRespond(): sens %s, %d\n", sensor.name, status);
    sensorOps.answered(sensor, status);
}

void pmauto::mcpSensor_cbState(SensorChannel& sensor, int16_t state) {
    if (&sensor == curSensor && sensor.data.operation == pmasenschn::Measuring && state == SensorFailed)
        sensorFault();
}

// Serves the end of a preset and of a restore with the same event; restoreActive tells them apart.
// The sensor is set to Idle first, because meas_isprepared() demands it.
void pmauto::mcpSensor_cbDone(SensorChannel& sensor) {
    diagn(".mcpSensor_cbDone() %d\n", sensor.data.operation);
    if (sensor.data.operation != pmasenschn::Presetting && sensor.data.operation != pmasenschn::Restoring)
        return;
    sensor.data.operation = pmasenschn::Idle;
    curSensor = &sensor;
    fsm_event(evPrstDone);
}

void pmauto::mcpSensor_cbFault(SensorChannel& sensor) {
    diagn(".mcpSensor_cbFault() %d\n", sensor.data.operation);
    const int16_t operation = sensor.data.operation;
    if (operation == pmasenschn::Idle)
        return;
    // A measuring sensor keeps its operation, so that sensor_meascancelstart() still finds it and
    // switches it off. A failed preset or restore goes to Idle and is passed over by
    // sensor_prstcancelstart().
    if (operation != pmasenschn::Measuring)
        sensor.data.operation = pmasenschn::Idle;
    curSensor = &sensor;
    sensorFault();
}

void pmauto::sensorFault() {
    // Sets the flag before the event, so that check_cancel() is already true when the event is
    // handled.
    cycle_fail();
    fsm_event(evSensFault);
}

// Takes one sample: hands each unit its register and impression values, adds the deviation, and
// raises evMeasure only when the pattern has enough successes or has used up its attempts.
void pmauto::mcpSensor_cbMeasure(SensorChannel& sensor) {
    diagn(".mcpSensor_cbMeasure()\n");
    pmasenschn& data = sensor.data;
    pmaarryinst* array = data.current;
    pmapttninst* pattern = array ? array->pattern(searching) : nullptr;
    if (data.operation != pmasenschn::Measuring || !pattern)
        return;
    const ipmsens::Result& result = data.result;
    const Mrcrd& values = result.Values;
    RegSample reference;
    // The alignment unit's row is the reference for all units. If the array names none or the
    // result lacks it, the reference stays at its default.
    const size_t referenceRow =
        array->alignmentUnit.empty() ? values.size() : values.find(MeasValue::PuId, array->alignmentUnit);
    if (referenceRow < values.size())
        reference = RegSample::read(values, referenceRow);
    for (size_t row = 0; row < values.size(); ++row) {
        pmapunit* unit = model.unit(values.get(row, MeasValue::PuId));
        if (!unit)
            continue;
        unit->regval_deliver(RegSample::read(values, row), reference);
        unit->impval_deliver(ImpSample::read(values, row));
    }
    data.deviation.deliver(pattern->centre, result.State, result.BottomLeft, result.TopRight);
    // A search is content with one success within SearchMax samples. Otherwise the role chosen by
    // meas_start() decides: with SamplesImp 5 and SamplesReg 3, an impression pattern needs 5
    // successes, and SamplesMax limits the attempts.
    const int16_t need = searching ? 1 : pattern->measuringRole == *RoleImpression ? *SamplesImp : *SamplesReg;
    const int16_t limit = searching ? *SearchMax : *SamplesMax;
    if (!pattern->measstate_update(result.State, need, limit))
        return;
    data.deviation.evaluate(*xTrack, *yTrack);
    // After a search the sensor stays in Measuring, so a cancellation would still switch it off.
    if (!searching)
        data.operation = pmasenschn::Idle;
    fsm_event(evMeasure);
}

void pmauto::cycle_start() {
    diagn(".cycle_start()\n");
    setAutoState(Running);
    setMeasState(ipmmeas::State::Measuring);
}

// Empties the units' samples, so that the averages of a new run do not include values of an
// earlier one.
void pmauto::meas_prepare() {
    diagn(".meas_prepare()\n");
    for (auto& [_, unit] : model.units)
        unit.meas_clear();
}

void pmauto::sensor_acquire() {
    sensorRequest([](SensorChannel& s) { return s.acquire(true); });
}

void pmauto::sensor_release() {
    sensorRequest([](SensorChannel& s) { return s.acquire(false); });
}

void pmauto::sensor_ptdefine() {
    pmapttninst* pattern = curPattern();
    if (!pattern) {
        // A request that yields -1 stands in for the missing pattern, so the step still passes
        // through sensorOps like any other.
        sensorRequest([](SensorChannel&) { return -1; });
        return;
    }
    sensorRequest(
        [pattern](SensorChannel& s) { return s.ptdefine(pattern->markRoles, pattern->marks, pattern->types); });
}

// Computes the window from the array's position, the pattern's centre, the sensor's mounting and
// the deviation found so far, then sends it with the illumination. The division by 1000 concerns
// the diagnostic output alone.
void pmauto::sensor_preset() {
    pmaarryinst* array = curArray();
    pmapttninst* pattern = curPattern();
    if (!array || !pattern) {
        sensorRequest([](SensorChannel&) { return -1; });
        return;
    }
    const pmasenschn& data = curSensor->data;
    const vorn::Drect window = measuring_window(array->position, array->largest, pattern->centre, data.mounting,
                                                data.deviation.deviation(), *xTrack, *yTrack, *SheetOffsX);
    const Dpnt dev = data.deviation.deviation();
    diagn(".presetpara_compute(): pos (%f, %f), dim (%f, %f)\n                       sect (%f, %f, %f, %f)\n"
          "                       x_dev %f, y_dev %f\n",
          array->position.x, array->position.y, array->largest.x / 1000, array->largest.y / 1000, window.x0, window.y0,
          window.x1, window.y1, (*xTrack ? dev.x : 0) / 1000, (*yTrack ? dev.y : 0) / 1000);
    const Str illumination = array->illumId;
    const bool search = searching;
    sensorRequest([=](SensorChannel& s) { return s.preset(window, illumination, search); });
}

void pmauto::set_rstractive() {
    curSensor->data.operation = pmasenschn::Restoring;
    // Keeps nothingPending() false, so that the cycle does not finish while the sensor is still
    // restoring.
    restoreActive = true;
}

void pmauto::cycle_fail() {
    // Stays set until finish(), while the Failed state keeps check_measrestart() from scheduling
    // another sensor.
    sensorFailed = true;
    setAutoState(Failed);
}

// The sensor must be idle, with no run request open and no delivery unconfirmed. An array that has
// started goes on without a new look at the web; otherwise each side it depends on must be ready.
// One that depends on the left only ignores the right.
bool pmauto::meas_isprepared() const {
    pmaarryinst* array = curArray();
    if (!array || curSensor->data.operation != pmasenschn::Idle || runRequested || hold > 0)
        return false;
    const pmasenschn& data = curSensor->data;
    return array->started || ((!array->dependsLeft() || data.left.state == WebState::Ready) &&
                              (!array->dependsRight() || data.right.state == WebState::Ready));
}

// Includes the units that the pattern serves and settles which role sets the number of samples.
void pmauto::meas_start() {
    pmaarryinst* array = curArray();
    pmapttninst* pattern = curPattern();
    if (!pattern)
        return;
    // The middle lane counts as both sides; for other arrays the lane bits decide.
    const bool left = array->side == MiddleLane || (array->side & LeftLane);
    const bool right = array->side == MiddleLane || (array->side & RightLane);
    Str usage;
    bool impression = false, reg = false;
    for (auto& [unitName, object] : array->measobjs) {
        // isvacant() fills in usage, which puassigned() then needs, so the order of the two tests
        // matters.
        if (!object.isvacant(*RoleRegister, *RoleImpression, usage) || !pattern->puassigned(unitName, usage, true))
            continue;
        if (pmapunit* unit = model.unit(unitName))
            unit->meas_include(array, left, right);
        for (const pmameasreq* request : object.requests()) {
            // Requests that are not pending have no say in the role.
            if (!request->counted)
                continue;
            const auto lists = [&](const Str& role) {
                return std::find(request->usage.begin(), request->usage.end(), role) != request->usage.end();
            };
            impression = impression || lists(*RoleImpression);
            reg = reg || lists(*RoleRegister);
        }
    }
    // Impression wins when both roles are wanted, so SamplesImp then applies to the whole pattern.
    pattern->measuringRole = impression ? *RoleImpression : reg ? *RoleRegister : Str();
    // Lets meas_isprepared() accept the array's further patterns without checking the web again.
    array->started = true;
}

// Sends only the deviation of the axes that are not tracked; the tracking flags and the deviation
// already went into the preset window. With xTrack on, yTrack off and a deviation of (300, 200),
// the sensor gets (0, 200).
void pmauto::sensor_meason() {
    const pmasenschn& data = curSensor->data;
    Dpnt dev = data.deviation.deviation();
    if (*xTrack)
        dev.x = 0;
    if (*yTrack)
        dev.y = 0;
    const bool valid = data.deviation.valid();
    sensorRequest([=](SensorChannel& s) { return s.meason(valid, dev); });
}

void pmauto::sensor_measoff() {
    sensorRequest([](SensorChannel& s) { return s.measoff(); });
}

bool pmauto::search_issucc() const {
    const pmaarryinst* array = curArray();
    return array && array->search && array->search->successful > 0;
}

// Drops everything the search sampled, in the array and in the units, so that it does not enter
// the averages of the measurement that follows.
void pmauto::search_finish() {
    if (pmaarryinst* array = curArray()) {
        array->meas_clear();
        array->scheduler_reset();
    }
    searching = false;
    meas_prepare();
}

// In contrast to a successful search, the units are not emptied but have their register values
// marked as failed.
void pmauto::search_fail() {
    if (pmaarryinst* array = curArray())
        array->scheduler_reset();
    searching = false;
    for (auto& [_, unit] : model.units)
        unit.regval_setfail();
}

// Wanted only when the search pattern has failures and no success: 0 successes and 3 failures
// qualify, 1 and 2 do not, nor does an untried pattern. An alignment unit known not to print rules
// the search out.
bool pmauto::search_isindicated() const {
    const pmaarryinst* array = curArray();
    if (!array || !array->search)
        return false;
    const pmapttninst& search = *array->search;
    if (search.successful + search.failed == 0 || search.successful > 0)
        return false;
    const pmameasobj* object = array->measobjs.find(search.alignPu);
    return !object || object->isprint();
}

// Needs a current array, which search_isindicated() has established. The deviation is cleared so
// that the search window does not rest on an old one.
void pmauto::search_prepare() {
    pmaarryinst* array = curArray();
    array->meas_clear();
    array->scheduler_reset();
    curSensor->data.deviation.clear();
    searching = true;
    for (auto& [_, unit] : model.units)
        unit.meas_clear();
}

void pmauto::pttninst_next() {
    if (pmaarryinst* array = curArray())
        array->scheduler_next(model.lookup(), true, true);
}

// Stores the averages in the array's objects, then gives each client with counted requests here
// one callback with a row per request.
void pmauto::meas_evaluate() {
    pmaarryinst* array = curArray();
    if (!array)
        return;
    // A sensor mounted in reverse sees x with the opposite sign.
    const double xsign = curSensor->data.mounting.revers ? -1 : 1;
    for (auto& [unitName, object] : array->measobjs) {
        const pmapunit* unit = model.unit(unitName);
        object.reg = unit ? unit->regval_read(xsign, 1) : RegSample{};
        object.imp = unit ? unit->impval_read() : ImpSample{};
    }
    for (auto& [ctx, client] : clients) {
        const pmameasval* value = client.values.find(array->name);
        if (!value || value->count <= 0)
            continue;
        Mrcrd regRows(records::regvalue()), impRows(records::impvalue());
        bool delivered = false;
        for (auto& [id, request] : client.requests) {
            if (id.first != array->name)
                continue;
            RegSample reg;
            ImpSample imp;
            const bool present = request.measval_read(reg, imp);
            regRows.append()
                .set(records::PuId, id.second)
                .set(records::TotalCnt, reg.taken)
                .set(records::SuccCnt, reg.successful)
                .set(records::Position, reg.position);
            impRows.append()
                .set(records::PuId, id.second)
                .set(records::TotalCnt, imp.taken)
                .set(records::SuccCnt, imp.successful)
                .set(records::StddevFt, imp.stddevFt)
                .set(records::CovrgHt1, imp.covrgHt1)
                .set(records::CovrgHt2, imp.covrgHt2);
            // The row stays in the tables even without a value, but a client with no value at all
            // gets no callback.
            if (!present)
                continue;
            delivered = true;
            // A OncePerCycle request is served by this delivery and stops being pending; a
            // Continuous one stays counted for the next run.
            if (request.mode == pmameasreq::OncePerCycle)
                uncount(client, id, request);
        }
        if (!delivered)
            continue;
        measure = {array->name, regRows, impRows};
        spMeas.cbMeasure(ctx, measure);
        // Pairs with confirmed(): each callback adds one to hold, and meas_isprepared() stays
        // false until all are confirmed.
        client.awaiting = true;
        ++hold;
    }
    array->meas_clear();
}

// Runs once the deliveries are confirmed. Only units last included by the current array are
// promoted.
void pmauto::promote() {
    pmaarryinst* array = curArray();
    for (auto& [_, unit] : model.units)
        if (array && unit.includingArray == array)
            unit.promote();
    bool delivered = false;
    for (auto& [_, client] : clients)
        for (auto& [id, request] : client.requests)
            delivered = delivered || (request.mode == pmameasreq::OncePerCycle && !request.counted);
    // Arms the timer when some OncePerCycle request is uncounted and so waits for the next round.
    // A timer already running is left alone, so later arrays do not push the round back.
    if (delivered && cyclic && !cycleTimer.armed())
        cycleTimer.arm(cyclePeriod);
    webstates_update();
}

void pmauto::arryinst_next() {
    if (curSensor)
        curSensor->data.scheduler_next(model.lookup());
}

void pmauto::sensor_restore() {
    sensorRequest([](SensorChannel& s) { return s.restore(); });
}

// The last condition also acts: sensors_schedule() chooses the current sensor. It has to stay
// last, so that nothing is scheduled unless the others hold.
bool pmauto::check_measrestart() {
    return activeClient && autoState != Failed && procLevel == lvRun && webMoving && sensors_schedule();
}

bool pmauto::check_cancel() const {
    // Comes first because cycle_fail() has set the state to Failed, which the next test would take
    // for no running cycle.
    if (sensorFailed)
        return true;
    if (autoState != Running && autoState != Suspended)
        return false;
    return !activeClient || offRequest || !webMoving || procLevel != lvRun || nothingPending();
}

// Ends a cycle of either outcome, returning to Waiting while a client holds the switch and to
// Inactive otherwise.
void pmauto::finish() {
    diagn(".finish()\n");
    clients_finishall();
    schedules_reset();
    if (!(activeClient && webMoving))
        setMeasState(ipmmeas::State::NotReady);
    else if (measState == ipmmeas::State::Measuring)
        setMeasState(ipmmeas::State::Ready);
    setAutoState(activeClient ? Waiting : Inactive);
    // Answered after the state change, so the client finds the measurement switched off. The
    // request is taken out before the answer, which therefore goes out once.
    if (offRequest)
        std::exchange(offRequest, std::nullopt)->respond(0);
    evalHeld = restoreActive = sensorFailed = false;
}

// Looks at all sensors, not just the current one. Each is set to Idle before it is asked, so
// samples still arriving are dropped by mcpSensor_cbMeasure().
void pmauto::sensor_meascancelstart() {
    sensorOps.clear();
    for (SensorChannel& sensor : mcpSensor) {
        if (sensor.data.operation != pmasenschn::Measuring)
            continue;
        sensor.data.operation = pmasenschn::Idle;
        sensorOps.ask(sensor, [](SensorChannel& s) { return s.measoff(); });
    }
}

void pmauto::sensor_prstcancelstart() {
    sensorOps.clear();
    for (SensorChannel& sensor : mcpSensor) {
        if (sensor.data.operation != pmasenschn::Presetting && sensor.data.operation != pmasenschn::Restoring)
            continue;
        // Once Idle, a late completion is ignored by mcpSensor_cbDone() and raises no evPrstDone.
        sensor.data.operation = pmasenschn::Idle;
        sensorOps.ask(sensor, [](SensorChannel& s) { return s.cancel(); });
    }
}

// Ends a search and discards the samples of every array, since any of them may hold a partly
// measured pattern.
void pmauto::meas_cancel() {
    diagn(".meas_cancel()\n");
    searching = false;
    for (auto& [_, array] : model.arrays)
        array.meas_clear();
    for (SensorChannel& sensor : mcpSensor)
        sensor.data.deviation.cancel();
}

// Makes the served requests pending again and tries to start. The timer is not armed here but in
// promote(), so the period runs from a delivery, not from the previous expiry.
void pmauto::timer_event() {
    diagn(".timer_event()\n");
    measreq_setall();
    cycle_try();
}

} // namespace pmmeas
