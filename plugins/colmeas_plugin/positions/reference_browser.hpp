// The colour references as the reference tool and the setup editor keep them, and the position browser that both
// show them in: one entry per reference with its stored camera position, the item texts, the alignment state and
// the thumbnails, which are read from the position data one at a time before a picture request is answered.
#pragma once

#include "ifaces/vistral_ifc/iposdata.hpp"
#include "platform/vorn/panel/listbrowserclient.hpp"
#include "platform/vorn/values/image.hpp"

#include <optional>
#include <vector>

namespace colmeas {

using vorn::Mrcrd;
using vorn::Mstr;
using vorn::PanelSession;
using vorn::Str;

/// A colour reference: a stored camera position with the reference picture and pattern made there.
struct ColourReference {
    Str refId;
    std::int32_t posId = 0;
    vorn::Lpnt corPos{};
    vorn::ymddate date{};
    vorn::hmstime time{};
    bool modelDefined = false;
    double alignQuality = 0;
    std::int32_t nextField = 1; ///< the setup editor's next field number
};

/// The references of a job in the order they were read or made; names are unique.
class ReferenceRegistry {
public:
    /// Nothing when a reference has that name already.
    ColourReference* create(const Str& refId);
    ColourReference* find(const Str& refId);
    const ColourReference* find(const Str& refId) const;
    /// The last reference at that position.
    const ColourReference* atPosition(std::int32_t posId) const;
    void erase(const Str& refId);
    void clear() { refs_.clear(); }
    std::size_t size() const { return refs_.size(); }
    auto begin() const { return refs_.begin(); }
    auto end() const { return refs_.end(); }
    auto begin() { return refs_.begin(); }
    auto end() { return refs_.end(); }

private:
    std::vector<ColourReference> refs_;
};

/// The highest reference number in the `RefId`s, read as decimal, 0x hexadecimal or 0 octal; 0 for none.
long highestNumber(const ReferenceRegistry& refs);

/// One entry of the position browser.
struct BrowserEntry {
    Str itemName, posId, sheetText;
    Str side1, side2;
    vorn::Drect rect1{}, rect2{};
    Str repeat;
    std::int32_t listIdx = 0;
};

/// The entries of the browser and their selection.
class ReferenceBrowser {
public:
    vorn::listbrowserclient client;
    std::vector<BrowserEntry> entries;

    /// `own` with what the client answers itself, for an element that answers explicitly: the state query, the
    /// cursor and the item, list and state differences.
    vorn::ListBrowser::Handlers handlers(vorn::ListBrowser::Handlers own);
    /// `Insert` for the very first entry, `InsertExtend` after it; returns the item name.
    Str insert(const Str& id);
    BrowserEntry* byItem(const Str& item);
    const BrowserEntry* byItem(const Str& item) const;
    BrowserEntry* byPosId(const Str& posId);
    const BrowserEntry* byPosId(const Str& posId) const;

    /// The answer to the item table: when every item is an entry, one row each with its text, the sheet size and
    /// the pairs ("state", "CorrAlignOk" or "CorrAlignNo") and, with `repeats`, ("repstate", its repeat mode).
    /// `reference` gives the entry's reference; a missing one is traced by `trace`.
    void itemRows(const Mstr& items, vorn::Dpnt sheet, bool repeats,
                  const std::function<const ColourReference*(const BrowserEntry&)>& reference,
                  const std::function<void(const Str&)>& missing, Mrcrd& answer) const;

private:
    bool firstInsert_ = true;
};

/// A picture request of the browser, answered once the thumbnail of each requested entry has been read.
class ThumbnailLoop {
public:
    enum class Step { Sent, Skip, Refused };

    /// Gives up a request still under way (-1) and keeps this one.
    void keep(const PanelSession& panel, Mstr items, Mstr posIds);
    bool pending() const { return session_.has_value(); }

    /// To the first item; false when there is none.
    bool first();
    /// Asks for the current item's thumbnail when `known` holds for its position; otherwise a skip.
    Step query(iposdata::Client& port, const std::function<bool(const Str& posId)>& known, const char* name,
               const std::function<void(const Str&)>& trace);
    /// Keeps the last thumbnail of the answer for the current item.
    void take();
    /// To the next item; false after the last.
    bool next();
    /// Which rows the answer holds: one per item that has a thumbnail, or one per requested item, those that have
    /// one first and empty rows after them.
    enum class Rows { Found, Requested };
    /// One row (`ItemName`, `Thumbnail`) per item that has one, with `Requested` empty rows up to the number of
    /// items, and 0; the thumbnails are released.
    void answer(const std::function<void(const Str&)>& trace, Rows rows);
    /// -1.
    void fail();

private:
    Mstr items_, posIds_;
    std::vector<std::optional<vorn::image>> thumbnails_;
    std::size_t index_ = 0;
    Mrcrd record_{iposdata::rdfThumbBuf()};
    std::optional<PanelSession> session_;
};

} // namespace colmeas
