/*
 * Stands in for a camera by playing back image files. A grab is accepted at once and parked in
 * pending; the next Drive_cbClock reads the file whose turn it is and ends the grab with cbDone,
 * or with cbFault if there is no readable picture. The busy state that clients query is derived
 * from pending, so pending is changed first and cbBusy sent after it. The ImgCpt port is opened on
 * entry to stRscReady and closed on leaving it.
 */
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/values/bmp.hpp"
#include "plugins/vistral_plugin/classes.hpp"

namespace {

using vorn::cltpctxt;

/// Image capture without a camera: each grab is answered, at the web drive's next clock, with the next file of a
/// list of BMP files, the list taken round and round.
class imgcptctrlsim : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady };

    Attr<vorn::Mstr> ImgFileList{this, "ImgFileList", required | restarts};
    Port<iwebdrive::Client> Drive{this, "Drive", required, {.cbClock = on(&imgcptctrlsim::Drive_cbClock)}};
    Port<iimgcpt::Server> ImgCpt{this,
                                 "ImgCpt",
                                 {.detach = on(&imgcptctrlsim::ImgCpt_detach),
                                  .abort = on(&imgcptctrlsim::ImgCpt_abort),
                                  .getBusy = [this] { return bool(pending); },
                                  .grab = on(&imgcptctrlsim::ImgCpt_grab),
                                  .grab_cancel = on(&imgcptctrlsim::ImgCpt_grab_cancel)}};

    // Holds the last picture handed out until the next successful grab replaces it or stRscReady
    // is left.
    vorn::image delivered;
    std::size_t next = 0;
    cltpctxt pending;

    void ImgCpt_grab(const cltpctxt& client) {
        // One grab at a time, whoever asks: a second one gets -1, even from the same client, and
        // the first stays parked.
        if (pending)
            return client.respond(-1);
        pending = client;
        ImgCpt.cbBusy();
        client.respond(0);
    }

    // Answers 0 even when the client has no grab under way; a grab of another client is left
    // alone.
    void ImgCpt_grab_cancel(const cltpctxt& client) {
        if (pending && pending == client) {
            pending = {};
            ImgCpt.cbBusy();
        }
        client.respond(0);
    }

    void ImgCpt_abort(const cltpctxt& client) {
        if (!(pending && pending == client))
            return;
        pending = {};
        ImgCpt.cbBusy();
    }

    void ImgCpt_detach(const cltpctxt& client) {
        if (pending && pending == client)
            pending = {};
    }

    /// The image goes to the client as it was read, without a copy of its pixels.
    void Drive_cbClock(std::uint32_t) {
        if (!pending)
            return;
        const vorn::Mstr& files = *ImgFileList;
        // With three files next runs 0, 1, 2 and stands at 3 after the third grab; the fourth grab
        // brings it back to 0 here.
        if (next >= files.size())
            next = 0;
        // Emptied before the callbacks, so that a client which grabs again from within cbDone or
        // cbFault is accepted instead of getting -1.
        const cltpctxt client = std::exchange(pending, {});
        vorn::bmpstore reader;
        vorn::image picture;
        // The test for an empty list must come first, as files[next] would otherwise index past
        // the end.
        const bool read = !files.empty() && reader.open(files[next]) && vorn::image_read(picture, reader);
        // An unreadable file is stepped over too: it costs one cbFault, and the next grab takes
        // the file after it.
        if (!files.empty())
            ++next;
        if (read) {
            diagn(".delivered file=%s()\n", files[next - 1]);
            delivered = picture;
            ImgCpt.cbDone(client, delivered);
        } else {
            ImgCpt.cbFault(client);
        }
        ImgCpt.cbBusy();
    }

    void enter_stRscReady() {
        diagn(".enter_stRscReady()\n");
        ImgCpt.open();
    }

    void leave_stRscReady() {
        diagn(".leave_stRscReady()\n");
        ImgCpt.close();
        delivered = {};
        next = 0;
        pending = {};
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = imgcptctrlsim;
        // clang-format off
        static constexpr auto states = resourceStates<T, State>({.entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady});
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({
            {stRscReady, evRscChange, stRscReady},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_imgcptctrlsim = vorn::applclass<imgcptctrlsim>("imgcptctrlsim");
