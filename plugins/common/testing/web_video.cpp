/*
 * Plays the servers of the web video: a position list, the stored positions, the camera preset and
 * the mixer. Requests go to the test's Script along with an action that changes or hands out the
 * state held here; the mixer's two name lists are answered directly. Changes to the list are
 * pushed to the registered clients, while the end of a camera move is reported only when the test
 * calls `done` or `fault`.
 */
#include "plugins/common/testing/web_video.hpp"

namespace test {

namespace Element = ilistdata::IdxValList;
namespace Camera = iposdata::VlCamera;
// Two further columns that `publish` puts beside the index and value of each element.
constexpr vorn::Field<int32_t> SrcIdx{"SrcIdx"}, SrcValue{"SrcValue"};

PositionList::PositionList(Script& script, const vorn::Str& address)
    : script_(script),
      server_({.register_ =
                   [this](const vorn::cltpctxt& client, const vorn::Buffer<vorn::Mrcrd>& mirror) {
                       // The new client joins `mirrors_` before `publish`, so its mirror is filled
                       // at once. Clients registered earlier hear a change too, although the list
                       // is the same.
                       script_.serve(client, "register", [this, client = client.context(), mirror] {
                           mirrors_.emplace_back(client, mirror);
                           publish();
                       });
                   },
               .list_insert_last =
                   [this](const vorn::cltpctxt& client, const vorn::Out<int32_t>& idx, int32_t value) {
                       script_.serve(
                           client, "insert_last",
                           [this, idx, value] {
                               // Both vectors grow together, since `publish` reads them with one
                               // index. The position handed back counts from 1: the third value
                               // gets 3.
                               values_.push_back(value);
                               sources_.push_back(value);
                               *idx = int32_t(values_.size());
                               publish();
                           },
                           value);
                   },
               .value_erase =
                   [this](const vorn::cltpctxt& client, int32_t value) {
                       script_.serve(
                           client, "value_erase",
                           [this, value] {
                               // Runs from the back, so an erasure shifts only elements already
                               // visited. Erasing 3 from 3, 5, 3 removes index 2, passes index 1,
                               // removes index 0 and leaves 5.
                               for (size_t i = values_.size(); i-- > 0;)
                                   if (values_[i] == value) {
                                       values_.erase(values_.begin() + std::ptrdiff_t(i));
                                       sources_.erase(sources_.begin() + std::ptrdiff_t(i));
                                   }
                               // Clients are told even if no element had the value.
                               publish();
                           },
                           value);
                   }}) {
    serveAt(server_, address);
}

void PositionList::assign(const std::vector<int32_t>& values, const std::vector<int32_t>& sources) {
    values_ = values;
    sources_ = sources;
    // Brings the sources to the length of the values: surplus ones are cut off, and the loop below
    // gives each value without a source itself as source. Values 4, 5, 6 with the single source 9
    // end up with the sources 9, 5, 6.
    sources_.resize(values_.size());
    for (size_t i = sources.size(); i < values_.size(); ++i)
        sources_[i] = values_[i];
    publish();
}

void PositionList::publish() {
    vorn::Mrcrd rows({Element::Idx, Element::Value, SrcIdx, SrcValue});
    for (size_t i = 0; i < values_.size(); ++i)
        rows.append()
            .set(Element::Idx, int32_t(i + 1))
            .set(Element::Value, values_[i])
            .set(SrcIdx, int32_t(i + 1))
            .set(SrcValue, sources_[i]);
    // The mirror is written before the callback, so a client that reads it on cbListChange finds
    // the new rows. If there is no buffer to write to, the callback is still sent.
    for (auto& [client, mirror] : mirrors_) {
        if (vorn::Mrcrd* target = mirror.get())
            *target = rows;
        server_.cbListChange(client);
    }
}

PositionData::PositionData(Script& script, const vorn::Str& address)
    : server({.query_data =
                  [this](const vorn::cltpctxt& client, int32_t number, const vorn::Out<vorn::Mrcrd>& cameras,
                         const vorn::Out<vorn::Mrcrd>& flashes, const vorn::Out<vorn::Mrcrd>&,
                         const vorn::Out<vorn::Mrcrd>&, const vorn::Out<vorn::Mrcrd>& thumbnail,
                         const vorn::Out<vorn::Mrcrd>&) {
                      const auto position = positions_.find(number);
                      if (position == positions_.end()) {
                          // An unknown number still passes through the script, with an empty
                          // action, so the test sees the request before it is refused with -1.
                          script_.serve(client, "query_data", {}, number);
                          return client.respond(-1);
                      }
                      script_.serve(
                          client, "query_data",
                          [position, cameras, flashes, thumbnail] {
                              if (cameras.wanted())
                                  *cameras = position->second.cameras;
                              if (flashes.wanted())
                                  *flashes = position->second.flashes;
                              if (thumbnail.wanted())
                                  *thumbnail = position->second.thumbnail;
                          },
                          number);
                  },
              .store_data =
                  [this](const vorn::cltpctxt& client, const vorn::Out<int32_t>& number, const vorn::Mrcrd& cameras,
                         const vorn::Mrcrd& flashes, const vorn::Mrcrd&, const vorn::Mrcrd&,
                         const vorn::Mrcrd& thumbnail, const vorn::Mrcrd&) {
                      // The answer brings the number; the store's end follows it.
                      bool stored = false;
                      // The action sets the local `stored` by reference, so it has to run before
                      // `serve` returns. If it does not run, no number is given out and cbStoreOk
                      // is not sent.
                      script_.serve(
                          client, "store_data",
                          [this, number, cameras, flashes, thumbnail, &stored] {
                              positions_[next_] = {cameras, flashes, thumbnail};
                              *number = next_++;
                              stored = true;
                          },
                          cameras.get(0, Camera::SrcKey));
                      if (stored)
                          server.cbStoreOk(client.context());
                  },
              .erase_data =
                  [this](const vorn::cltpctxt& client, int32_t number) {
                      if (!positions_.contains(number)) {
                          script_.serve(client, "erase_data", {}, number);
                          return client.respond(-1);
                      }
                      script_.serve(
                          client, "erase_data", [this, number] { positions_.erase(number); }, number);
                  }}),
      script_(script) {
    serveAt(server, address);
}

void PositionData::put(int32_t number, const vorn::Mrcrd& cameras, const vorn::Mrcrd& flashes,
                       const vorn::Mrcrd& thumbnail) {
    positions_[number] = {cameras, flashes, thumbnail};
    // Keeps later stores from overwriting this position: after `put(7)` the next stored one gets 8
    // or more. Putting a lower number leaves `next_` as it is.
    next_ = std::max(next_, number + 1);
}

// Sets only the key, the rectangle and the iris; the other columns of the record keep what
// `append` gives them.
vorn::Mrcrd cameraRows(std::initializer_list<std::tuple<vorn::Str, vorn::Drect, double>> rows) {
    vorn::Mrcrd cameras(iposdata::rdfVlCamera());
    for (const auto& [key, rect, iris] : rows)
        cameras.append().set(Camera::SrcKey, key).set(Camera::CamRect, rect).set(Camera::Iris, iris);
    return cameras;
}

PositionPreset::PositionPreset(Script& script, const vorn::Str& address)
    : flashes(iposdata::rdfVlFlash()),
      views(iposdata::rdfViewBuf()),
      server({.query =
                  [this](const vorn::cltpctxt& client, const vorn::Out<vorn::Mrcrd>& cameras,
                         const vorn::Out<vorn::Mrcrd>& flashOut, const vorn::Out<vorn::Mrcrd>& viewOut,
                         const vorn::Out<vorn::Mrcrd>&) {
                      // The cameras are always written, but the flashes and views only if the
                      // client asked for them.
                      script_.serve(client, "query", [this, cameras, flashOut, viewOut] {
                          *cameras = current;
                          if (flashOut.wanted())
                              *flashOut = flashes;
                          if (viewOut.wanted())
                              *viewOut = views;
                      });
                  },
              .set =
                  [this](const vorn::cltpctxt& client, const vorn::Mrcrd& cameras, const vorn::Mrcrd&,
                         const vorn::Mrcrd&, const vorn::Mrcrd&) {
                      // The script is given the key, rectangle and iris of the first camera row
                      // only, while the action takes over all rows.
                      script_.serve(
                          client, "set",
                          [this, client = client.context(), cameras] {
                              // The new cameras are current at once, before the move is reported
                              // as done. A second `set` replaces `mover_`, so only the latest
                              // client hears how the move ended.
                              current = cameras;
                              mover_ = client;
                          },
                          cameras.get(0, Camera::SrcKey), cameras.get(0, Camera::CamRect),
                          cameras.get(0, Camera::Iris));
                  },
              .cancel = script.handler("cancel")}),
      script_(script) {
    serveAt(server, address);
}

void PositionPreset::done() {
    // Clears `mover_` as it is read, so each `set` is reported once: a further `done` or `fault`
    // sends nothing until the next one.
    if (mover_)
        server.cbDone(*std::exchange(mover_, std::nullopt));
}

void PositionPreset::fault() {
    if (mover_)
        server.cbFault(*std::exchange(mover_, std::nullopt));
}

Mixer::Mixer(Script& script, const vorn::Str& address)
    : server({.getCamlist = [this] { return cameras; },
              .getSrclist = [this] { return sources; },
              .read =
                  [this](const vorn::cltpctxt& client, const vorn::Out<vorn::image>& picture, int16_t width,
                         int16_t height) {
                      // The picture is 4 × 3 grey pixels whatever size is asked for; the requested
                      // width and height only go to the script, where the test can check them.
                      script_.serve(
                          client, "read", [picture] { *picture = vorn::image(vorn::ImageKind::Grey, 4, 3); }, width,
                          height);
                  }}),
      script_(script) {
    serveAt(server, address);
}

} // namespace test
