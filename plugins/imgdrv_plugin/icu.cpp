// The monitors as `iicu` serves them: each monitor's views and the pictures they show, their numbering and picture
// keys, single assignments, adjustment, and the read-back of what a monitor shows.
#include "plugins/imgdrv_plugin/imgdrv.hpp"
#include "plugins/imgdrv_plugin/rows.hpp"

#include "platform/vorn/values/text.hpp"

#include <cstdio>

namespace imgdrv {

namespace {

void print(const std::string& line) {
    std::fputs(line.c_str(), stdout);
}

/// Shown for a picture row whose image is empty: 100 x 100 of the colour whose first byte is 255.
const vorn::image& dummyImage() {
    static const vorn::image dummy = [] {
        vorn::image picture(vorn::ImageKind::Bgr, 100, 100);
        for (std::int32_t y = 0; y < picture.height(); ++y)
            for (vorn::rgb24& pixel : picture.writableColourRow(y))
                pixel = {255, 0, 0};
        return picture;
    }();
    return dummy;
}

/// The server takes 3-byte pixels: a grey picture is spread over its three channels.
vorn::image colourOf(const vorn::image& picture) {
    if (picture.kind() != vorn::ImageKind::Grey)
        return picture;
    vorn::image colour(vorn::ImageKind::Bgr, picture.width(), picture.height());
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        const auto grey = picture.row(y);
        const auto pixels = colour.writableColourRow(y);
        for (std::size_t x = 0; x < grey.size(); ++x)
            pixels[x] = {grey[x], grey[x], grey[x]};
    }
    return colour;
}

PictureEntry entryOf(const imgpict& picture) {
    const vorn::image& image = picture.image;
    return {{std::uint32_t(picture.key),
             std::uint32_t(image.width()),
             std::uint32_t(image.height()),
             std::uint32_t(image.bytesPerRow()),
             {}},
            image.bytes().data()};
}

zurovo::RelRect relOf(const vorn::Drect& rect) {
    return {rect.x0, rect.y0, rect.x1, rect.y1};
}

zurovo::IntRect intOf(const vorn::Lrect& rect) {
    return {rect.x0, rect.y0, rect.x1, rect.y1};
}

/// Gives the views their indices from the chain of their neighbours: 0 for the first that is its own next view,
/// then one more for each previous view in turn.
void numberViews(vorn::objctreg<Str, imgview>& views) {
    if (views.empty())
        return;
    imgview* start = views.findIf([](const imgview& view) { return view.NextView == view.ViewName; });
    std::int32_t next = 0;
    if (start)
        start->index = next++;
    else
        for (auto& [name, view] : views)
            start = &view; // the last, which keeps -1
    for (imgview* at = start; at->PrevView != at->ViewName;) {
        imgview* previous = views.find(at->PrevView);
        if (!previous || previous->index >= 0 || previous == start)
            break;
        previous->index = next++;
        at = previous;
    }
}

} // namespace

vorn::Mstrpair imgmon::srclist() const {
    vorn::Mstrpair pairs;
    for (const auto& [name, view] : views)
        pairs.emplace_back(name, view.SrcKey);
    return pairs;
}

void imgdrv::spIcu_attachackn(const cltpctxt& client) {
    diagn(".spIcu_attachreq()\n");
    if (icuclt* created = icuClients.create(client))
        created->context = client;
}

void imgdrv::spIcu_detach(const cltpctxt& client) {
    diagn(".spIcu_detach()\n");
    icuClients.destroy(client);
    if (readRequester == client)
        readRequester = {};
}

void imgdrv::spIcu_abort(const cltpctxt& client) {
    diagn(".spIcu_abort()\n");
    if (icuclt* found = icuClients.find(client)) {
        found->record = {};
        found->monitors.clear();
    }
    if (readRequester == client)
        readRequester = {};
}

vorn::Mstr imgdrv::spIcu_getCamlist() const {
    diagn(".spIcu_getCamlist()=%s\n", vorn::toText(camKeys));
    return camKeys;
}

vorn::Mstr imgdrv::spIcu_getMonlist() const {
    diagn(".spIcu_getMonlist()\n");
    return monKeys;
}

void imgdrv::spIcu_query_monsize(const cltpctxt& client, const Str& key, const vorn::Out<vorn::Lpnt>& size) {
    diagn(".spIcu_query_monsize(%s)\n", key);
    const imgmon* monitor = monitors.find(key);
    if (!monitor) {
        diagn(".spIcu_query_monsize(%s) - MONITOR NOT FOUND\n", key);
        return client.respond(-1);
    }
    std::uint16_t width = 0, height = 0;
    if (server.icu_getMonSize(monitor->id, width, height) < 0) {
        diagn(".spIcu_query_monsize(%s) - GET MONSIZE FAILURE\n", key);
        return client.respond(-1);
    }
    diagn(".spIcu_query_monsize():  width=%u  height=%u\n", width, height);
    *size = {width, height};
    client.respond(0);
}

void imgdrv::spIcu_register(const cltpctxt& client, const vorn::Buffer<iicu::ViewState>& record) {
    diagn(".spIcu_register():  \n");
    icuclt* found = icuClients.find(client);
    client.respond(found ? adoptRecord(found->record, record) : -1);
}

void imgdrv::spIcu_unregister(const cltpctxt& client) {
    diagn(".spIcu_unregister()\n");
    if (icuclt* found = icuClients.find(client)) {
        found->record = {};
        found->monitors.clear();
    }
    client.respond(0);
}

void imgdrv::spIcu_attach(const cltpctxt& client, const vorn::Mstr& off, const vorn::Mstr& on) {
    diagn(".spIcu_attach()\n");
    icuclt* found = icuClients.find(client);
    const auto refuse = [&] {
        diagn(".spIcu_attach()   false\n");
        client.respond(-1);
    };
    if (!found)
        return refuse();
    for (const Str& key : off) {
        imgmon* monitor = monitors.find(key);
        if (!monitor)
            return refuse();
        found->monitors.unlink(monitor->clients);
    }
    for (const Str& key : on) {
        imgmon* monitor = monitors.find(key);
        if (!monitor)
            return refuse();
        found->monitors.link(monitor->clients);
        do_cbViewsrc(*found, *monitor);
        do_cbViewadj(*found, *monitor);
    }
    diagn(".spIcu_attach()   ok\n");
    client.respond(0);
}

void imgdrv::spIcu_set(const cltpctxt& client, const Str& key, const vorn::Mrcrd& views, const vorn::Mrcrd& images) {
    diagn(".spIcu_set()\n");
    diagn(".imgdrv_check_parameters()\n");
    for (auto row : views) {
        const Str source = row.get<Str>("SrcKey");
        const auto src = row.get<vorn::Drect>("SrcRect");
        const auto dst = row.get<vorn::Drect>("DstRect");
        diagn(".key=%s pv=%s nv=%s vn=%s sr=%f,%f,%f,%f dr=%f,%f,%f,%f \n", source, row.get<Str>("PrevView"),
              row.get<Str>("NextView"), row.get<Str>("ViewName"), src.x0, src.y0, src.x1, src.y1, dst.x0, dst.y0,
              dst.x1, dst.y1);
        if (cameras.contains(source))
            continue;
        diagn(".imgdrv_check_parameters() -- no live cam, is static image??\n");
        if (!images.contains(vorn::Field<Str>{"SrcKey"}, source)) {
            print("spIcu_set() failure - no image found\n");
            return client.respond(-1);
        }
    }
    imgmon* monitor = monitors.find(key);
    if (!monitor) {
        print(fmt::format("spIcu_set() failure - mon ->{}<- not found\n", key));
        diagn(".spIcu_set()   false\n");
        return client.respond(-1);
    }
    if (imgmon_set(*monitor, views, images) < 0) {
        diagn(".spIcu_set()   false\n");
        return client.respond(-1);
    }
    diagn(".spIcu_set()   ok\n");
    spIcu.cbSrclist();
    flashStateDue();
    client.respond(0);
}

int imgdrv::imgmon_set(imgmon& monitor, const vorn::Mrcrd& views, const vorn::Mrcrd& images) {
    monitor.views.clear();
    bool failed = false;
    for (auto row : views) {
        const Str name = row.get<Str>("ViewName");
        imgview* view = monitor.views.create(name);
        if (!view) {
            print(fmt::format("imgmon_set():  failure objctreg_create_objct=->{}<-\n", name));
            failed = true;
            break;
        }
        view->ViewName = name;
        view->SrcKey = row.get<Str>("SrcKey");
        view->PrevView = row.get<Str>("PrevView");
        view->NextView = row.get<Str>("NextView");
        view->SrcRect = row.get<vorn::Drect>("SrcRect");
        view->DstRect = row.get<vorn::Drect>("DstRect");
    }
    numberViews(monitor.views);
    if (!failed)
        for (auto row : images) {
            const Str source = row.get<Str>("SrcKey");
            imgpict* picture = pictures.find(source);
            if (!picture)
                picture = create_pict(source);
            if (!picture) {
                print(fmt::format("imgmon_set():  failure imgdrv_create_pict=->{}<-\n", source));
                failed = true;
                break;
            }
            picture->srcKey = source;
            const vorn::image image = row.get<vorn::image>("Pict");
            if (image.empty())
                print(fmt::format("imgmon_set():  failure image empty for srckey=->{}<-\n", source));
            picture->image = image.empty() ? dummyImage() : colourOf(image);
        }
    for (auto& [name, view] : monitor.views) {
        if (imgcam* camera = cameras.find(view.SrcKey))
            view.camera.link(camera->views);
        else if (imgpict* picture = pictures.find(view.SrcKey))
            view.picture.link(picture->views);
    }
    if (failed)
        return -1;
    check_pict_objct();

    std::vector<zurovo::ViewEntry> entries;
    std::vector<PictureEntry> shown;
    for (auto& [name, view] : monitor.views) {
        zurovo::ViewEntry entry{std::uint32_t(view.index), 0, zurovo::KeyType::camera, relOf(view.SrcRect),
                                relOf(view.DstRect)};
        if (const imgpict* picture = view.picture.first()) {
            entry.keyType = zurovo::KeyType::picture;
            entry.key = std::uint32_t(picture->key);
            // Views that share a picture share its one copy on the server.
            if (std::ranges::none_of(shown, [&](const PictureEntry& sent) { return sent.header.key == entry.key; }))
                shown.push_back(entryOf(*picture));
        } else if (const imgcam* camera = cameras.find(view.SrcKey)) {
            entry.key = std::uint32_t(std::int32_t(camera->id));
        } else {
            print(fmt::format("imgmon_set():  failure imgdrv_find_cam=->{}<-\n", view.SrcKey));
            return -1;
        }
        entries.push_back(entry);
    }
    if (server.icu_set(monitor.id, entries, shown) < 0) {
        print("imgmon_set():  failure zurovo_icu_set\n");
        return -1;
    }
    imgmon_do_cbViewsrc(monitor);
    return 0;
}

imgpict* imgdrv::create_pict(const Str& source) {
    diagn(".imgdrv_create_pict():  src: %s\n", source);
    std::int32_t key = 0;
    if (!pictures.empty()) {
        std::int32_t smallest = std::numeric_limits<std::int32_t>::max(), largest = -1;
        for (const auto& [name, picture] : pictures) {
            smallest = std::min(smallest, picture.key);
            largest = std::max(largest, picture.key);
        }
        key = smallest >= 1 ? smallest - 1 : largest + 1;
    }
    diagn(".imgdrv_create_pict():  key: %d\n", key);
    imgpict* picture = pictures.create(source);
    if (picture)
        picture->key = key;
    return picture;
}

void imgdrv::check_pict_objct() {
    pictures.destroyIf([](const imgpict& picture) { return picture.views.empty(); });
    diagn(".imgdrv_check_pict_objct():  pict-size: %u\n", pictures.size());
}

void imgdrv::spIcu_query(const cltpctxt& client, const Str& key, const vorn::Out<vorn::Mrcrd>& views,
                         const vorn::Out<vorn::Mrcrd>& images) {
    diagn(".spIcu_query()\n");
    imgmon* monitor = monitors.find(key);
    if (!monitor || imgmon_query(*monitor, *views, &*images) < 0)
        return client.respond(-1);
    client.respond(0);
}

int imgdrv::imgmon_query(imgmon& monitor, vorn::Mrcrd& views, vorn::Mrcrd* images) {
    views.clear();
    for (auto& [name, view] : monitor.views) {
        zurovo::RelRect source{}, destination{};
        if (server.icu_get_view_rect(monitor.id, std::uint32_t(view.index), source, destination) < 0) {
            views.clear();
            if (images)
                images->clear();
            return -1;
        }
        view.SrcRect = {source.x0, source.y0, source.x1, source.y1};
        view.DstRect = {destination.x0, destination.y0, destination.x1, destination.y1};
        views.append()
            .set("ViewName", view.ViewName)
            .set("SrcKey", view.SrcKey)
            .set("PrevView", view.PrevView)
            .set("NextView", view.NextView)
            .set("SrcRect", view.SrcRect)
            .set("DstRect", view.DstRect);
    }
    if (!images)
        return 0;
    images->clear();
    for (auto& [name, view] : monitor.views)
        if (const imgpict* picture = view.picture.first())
            images->append().set("SrcKey", picture->srcKey).set("Pict", picture->image);
    return 0;
}

void imgdrv::spIcu_view_assign_live(const cltpctxt& client, const Str& key, const Str& view, const Str& camera) {
    diagn(".spIcu_view_assign_live()  view: %s  key: %s\n", view, camera);
    imgmon* monitor = monitors.find(key);
    if (!monitor || imgmon_view_assign_live(*monitor, view, camera) < 0)
        return client.respond(-1);
    flashStateDue();
    client.respond(0);
}

int imgdrv::imgmon_view_assign_live(imgmon& monitor, const Str& name, const Str& key) {
    imgview* view = monitor.views.find(name);
    imgcam* camera = cameras.find(key);
    if (!view || !camera)
        return -1;
    view->camera.clear();
    view->picture.clear();
    check_pict_objct();
    view->SrcKey = key;
    view->camera.link(camera->views);
    if (server.icu_view_assign_live(monitor.id, std::uint32_t(view->index), camera->id) < 0)
        return -1;
    imgmon_do_cbViewsrc(monitor);
    return 0;
}

void imgdrv::spIcu_view_assign_img(const cltpctxt& client, const Str& key, const Str& view, const Str& source,
                                   const vorn::image& picture) {
    diagn(".spIcu_view_assign_img()\n");
    imgmon* monitor = monitors.find(key);
    if (!monitor || imgmon_view_assign_img(*monitor, view, source, picture) < 0)
        return client.respond(-1);
    flashStateDue();
    client.respond(0);
}

int imgdrv::imgmon_view_assign_img(imgmon& monitor, const Str& name, const Str& source, const vorn::image& image) {
    imgview* view = monitor.views.find(name);
    if (!view)
        return -1;
    view->camera.clear();
    imgpict* picture = view->picture.first();
    if (!picture || picture->srcKey != source) {
        view->picture.clear();
        picture = pictures.find(source);
        if (!picture)
            picture = create_pict(source);
        if (!picture)
            return -1;
        view->picture.link(picture->views);
        view->SrcKey = source;
        picture->srcKey = source;
        check_pict_objct();
    }
    picture->image = image.empty() ? dummyImage() : colourOf(image);
    if (server.icu_view_assign_img(monitor.id, std::uint32_t(view->index), entryOf(*picture)) < 0)
        return -1;
    imgmon_do_cbViewsrc(monitor);
    return 0;
}

void imgdrv::spIcu_view_adjust(const cltpctxt& client, const Str& key, const Str& view, const vorn::Lrect& sourceStep,
                               const vorn::Lrect& destinationStep) {
    diagn(".spIcu_view_adjust()\n");
    imgmon* monitor = monitors.find(key);
    if (!monitor || imgmon_view_adjust(*monitor, view, sourceStep, destinationStep) < 0)
        return client.respond(-1);
    client.respond(0);
}

int imgdrv::imgmon_view_adjust(imgmon& monitor, const Str& name, const vorn::Lrect& sourceStep,
                               const vorn::Lrect& destinationStep) {
    const imgview* view = monitor.views.find(name);
    if (!view ||
        server.icu_view_adjust(monitor.id, std::uint32_t(view->index), intOf(sourceStep), intOf(destinationStep)) < 0)
        return -1;
    const bool adjusting = sourceStep != vorn::Lrect{} || destinationStep != vorn::Lrect{};
    if (adjusting != monitor.adjusting) {
        monitor.adjusting = adjusting;
        for (icuclt* client : monitor.clients.members())
            do_cbViewadj(*client, monitor);
    }
    for (icuclt* client : monitor.clients.members())
        do_cbViewrect(*client, monitor);
    return 0;
}

void imgdrv::viewrect() {
    spIcu.cbViewrect();
}

void imgdrv::imgmon_do_cbViewsrc(imgmon& monitor) {
    for (icuclt* client : monitor.clients.members())
        do_cbViewsrc(*client, monitor);
}

void imgdrv::do_cbViewsrc(icuclt& client, const imgmon& monitor) {
    iicu::ViewState* state = client.record.get();
    if (!state)
        return;
    state->Monitor = monitor.key;
    state->Srclist = monitor.srclist();
    state->Adjust = monitor.adjusting;
    spIcu.cbSrclist(client.context);
}

void imgdrv::do_cbViewrect(icuclt& client, const imgmon& monitor) {
    iicu::ViewState* state = client.record.get();
    if (!state)
        return;
    state->Monitor = monitor.key;
    state->Srclist = monitor.srclist();
    spIcu.cbViewrect(client.context);
}

void imgdrv::do_cbViewadj(icuclt& client, const imgmon& monitor) {
    iicu::ViewState* state = client.record.get();
    if (!state)
        return;
    state->Monitor = monitor.key;
    state->Adjust = monitor.adjusting;
    spIcu.cbViewadj(client.context);
}

void imgdrv::spIcu_read(const cltpctxt& client, const Str& key, const vorn::Out<vorn::image>& picture,
                        std::int16_t xShrink, std::int16_t yShrink) {
    diagn(".spIcu_read()\n");
    const imgmon* monitor = monitors.find(key);
    const icuclt* asking = icuClients.find(client);
    if (!monitor || readRequester || xShrink <= 0 || yShrink <= 0 || !asking || !asking->record ||
        server.icu_read(monitor->id, std::uint16_t(xShrink), std::uint16_t(yShrink)) < 0)
        return client.respond(-1);
    readRequester = client;
    readTarget = picture;
    fsm_event(evIcuRead);
}

bool imgdrv::guard_getReadStateError() {
    diagn(".guard_getReadStateError()\n");
    return server.icu_getReadstate(readState) < 0;
}

bool imgdrv::guard_ContextNull() const {
    diagn(".guard_ContextNull()\n");
    return !readRequester;
}

bool imgdrv::guard_ReadWorking() const {
    diagn(".guard_ReadWorking()  %u\n", readState);
    return zurovo::ReadState(readState) == zurovo::ReadState::reading;
}

bool imgdrv::guard_ReadError() const {
    diagn(".guard_ReadError()\n");
    return zurovo::ReadState(readState) == zurovo::ReadState::failed;
}

bool imgdrv::guard_getImageHdrError() {
    diagn(".guard_getImageHdrError()\n");
    return server.icu_getImageHdr(readHeader) < 0;
}

// The read-back's lines are padded to 4 bytes; each row of the image takes its 3 x width bytes of one.
bool imgdrv::guard_ImageReadError() {
    diagn(".guard_ImageReadError()\n");
    vorn::image read;
    std::vector<std::uint8_t> lines;
    const bool done =
        read.redef(vorn::ImageKind::Bgr, std::int32_t(readHeader.width), std::int32_t(readHeader.height)) &&
        (lines.resize(std::size_t(readHeader.height) * readHeader.bpl), server.icu_getImageData(lines) == 0) &&
        copyRows(lines, readHeader.bpl, read);
    if (!done)
        return true;
    *readTarget = std::move(read);
    return false;
}

void imgdrv::answerRead(int status) {
    const cltpctxt requester = std::exchange(readRequester, {});
    readTarget = {};
    requester.respond(status);
}

void imgdrv::action_ReadRspFalse() {
    diagn(".action_ReadRspFalse()\n");
    answerRead(-1);
}

void imgdrv::action_ReadRspOk() {
    diagn(".action_ReadRspOk()\n");
    answerRead(0);
}

} // namespace imgdrv
