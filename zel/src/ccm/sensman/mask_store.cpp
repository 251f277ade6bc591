/*
 * Keeps the masks and sensitivity sets that clients send, each as a list of one row under its Id,
 * and derives the labelled lists from them. An update first checks that the masks name sets sent
 * along with them, then stores the sets, then the masks, because storing a mask looks up its set
 * and may write a label into it. A mask whose set has a threshold is kept for tolerance and for
 * membership, any other for tolerance alone. The tolerance masks decide which sets are still in
 * use.
 */
#include "zel/src/ccm/sensman/mask_store.hpp"

#include "ifaces/zel_ifc/iccmsens.hpp"
#include "ifaces/zel_ifc/iipmmask.hpp"
#include "zel/src/tools/log.hpp"

#include <fmt/format.h>

#include <set>

namespace zel::ccm::sensman {
namespace {

// The clients' records have the same columns as these, less the labels.
namespace Mask = iipmmask::Mask;
namespace Sens = iccmsens::Sens;
using vorn::Mrcrd;

// The tolerance label of a mask whose set has no threshold. Other masks get 0 there.
constexpr uint8_t hardToleranceLabel = 255;

// Pairs the column that holds a set's rows for one class with the field of those rows that holds
// the threshold.
struct DefectClass {
    vorn::Field<Mrcrd> rows;
    vorn::Field<double> threshold;
};

// A set with rows only for a class absent from this table would count as hard and lose its
// membership masks.
constexpr DefectClass defectClasses[] = {{Sens::Flaw, iccmsens::Flaw::Size},
                                         {Sens::Streak, iccmsens::Streak::Width},
                                         {Sens::Colour, iccmsens::Colour::Delta},
                                         {Sens::Register, iccmsens::Register::Deviation},
                                         {Sens::Sporadic, iccmsens::Sporadic::Distance}};

// Hard means that no class has a row. One row is enough to make a set not hard, whatever its
// threshold is, even 0.
bool isHard(Mrcrd::ConstRow set) {
    return std::ranges::all_of(defectClasses, [&](const DefectClass& kind) { return set[kind.rows].empty(); });
}

std::string describeThresholds(Mrcrd::ConstRow set) {
    std::string text;
    for (const auto& [rows, threshold] : defectClasses)
        if (!set[rows].empty())
            text += fmt::format("{}({}={:g}) ", rows.name, threshold.name, set[rows].get(0, threshold));
    return text;
}

std::string describeRect(Mrcrd::ConstRow mask) {
    const bool isRect = mask[Mask::Type] == iipmmask::MaskType::Rect;
    // The contour is read as a rectangle only if the type says so. Other masks are logged with a
    // default rectangle.
    const vorn::Drect rect = isRect ? mask[Mask::Contour].get(0, iipmmask::Rect::Rect) : vorn::Drect{};
    return fmt::format("{:g}, {:g}, {:g}, {:g}", rect.x0, rect.y0, rect.x1, rect.y1);
}

Mrcrd listOf(const std::map<std::string, Mrcrd>& masks) {
    Mrcrd list(iipmmask::rdfMask());
    for (const auto& [id, mask] : masks)
        list.appendAll(mask);
    return list;
}

} // namespace

std::string eachWithComma(const vorn::Mstr& ids) {
    std::string text;
    for (const std::string& id : ids)
        text += id + ", ";
    return text;
}

bool MaskStore::update(const Mrcrd& masks, const Mrcrd& sets) {
    // All masks are checked before anything is stored, so a refusal leaves the store as it was. A
    // set that is already stored does not count: it has to come in the same call.
    for (const auto mask : masks) {
        if (!sets.contains(Sens::Id, mask[Mask::SensId])) {
            ZEL_LOG(WARNING) << mOwner << ".update() incorrect data:  sensid=" << mask[Mask::SensId] << " not found!";
            return false;
        }
    }
    // The sets go first, as storeMask finds them with at() and writes labels into them.
    for (const auto set : sets)
        storeSet(set);
    for (const auto mask : masks)
        storeMask(mask);
    return true;
}

void MaskStore::storeSet(Mrcrd::ConstRow set) {
    Mrcrd stored(iccmsens::rdfSens());
    // The label starts at 0 even if the set replaces one that had a label. storeMask then fills it
    // in from the masks of the same update.
    stored.append(set).set(Sens::Label, 0);
    mSensSets[set[Sens::Id]] = stored;
    ZEL_LOG(DEBUG) << mOwner << ".update() sens[" << set.index() << "]=(Id=" << set[Sens::Id] << "  "
                   << describeThresholds(set) << ")  hardmask=" << (isHard(set) ? "TRUE" : "FALSE");
}

void MaskStore::storeMask(Mrcrd::ConstRow mask) {
    // The row in the store, not the one received: the label written below has to be there when
    // labelledSets reads it.
    const auto set = mSensSets.at(mask[Mask::SensId])[0];
    const bool hard = isHard(set);
    const auto membershipLabel = static_cast<uint8_t>(mask[Mask::ZOrder]);
    const uint8_t toleranceLabel = hard ? hardToleranceLabel : 0;
    if (hard) {
        // An earlier update may have stored this mask with a set that had a threshold. Its
        // membership entry would otherwise still be distributed.
        mMshipMasks.erase(mask[Mask::Id]);
    } else {
        store(mMshipMasks, "membership", mask, membershipLabel);
        // Masks that share a set overwrite each other's label. With ZOrder 3 stored first and 5
        // second, the set ends up with 5, and labelledSets adds the row for 3.
        set.set(Sens::Label, membershipLabel);
    }
    ZEL_LOG(DEBUG) << mOwner << ".update() masks[" << mask.index() << "]=(Id=" << mask[Mask::Id]
                   << " Type=" << mask[Mask::Type] << " ZOrder=" << mask[Mask::ZOrder]
                   << " SensId=" << mask[Mask::SensId] << " mship_label=" << int{membershipLabel}
                   << " tol_label=" << int{toleranceLabel} << " rect=" << describeRect(mask) << " )";
    store(mTolMasks, "tolerance", mask, toleranceLabel);
}

void MaskStore::store(RowsById& masks, const char* kind, Mrcrd::ConstRow mask, uint8_t label) {
    Mrcrd stored(iipmmask::rdfMask());
    stored.append(mask).set(Mask::Label, label);
    const bool isNew = masks.insert_or_assign(mask[Mask::Id], stored).second;
    ZEL_LOG(DEBUG) << mOwner << ".update() " << (isNew ? "new " : "") << kind << " mask " << mask[Mask::Id];
}

void MaskStore::remove(const vorn::Mstr& maskIds) {
    for (const std::string& id : maskIds) {
        mTolMasks.erase(id);
        mMshipMasks.erase(id);
    }
    // Runs after the masks are erased, since findMaskSensId looks at those that remain. A set
    // shared with a remaining mask stays.
    std::erase_if(mSensSets, [this](const auto& set) {
        if (findMaskSensId(set.first))
            return false;
        ZEL_LOG(DEBUG2) << mOwner << ".remove() sensId=" << set.first;
        return true;
    });
}

void MaskStore::clear() {
    mTolMasks.clear();
    mMshipMasks.clear();
    mSensSets.clear();
}

bool MaskStore::findMaskSensId(const std::string& sensId) const {
    // The tolerance masks include the hard ones, so a set without a threshold is found to be in
    // use as well.
    return std::ranges::any_of(mTolMasks, [&](const auto& mask) { return mask.second[0][Mask::SensId] == sensId; });
}

vorn::Mstr MaskStore::maskIds() const {
    vorn::Mstr ids;
    for (const auto& [id, mask] : mTolMasks)
        ids.push_back(id);
    return ids;
}

izelsenspara::query_results MaskStore::query(const vorn::Mstr& maskIds) const {
    Mrcrd masks(izelsenspara::rdfMask());
    // Collects each Id once, so a set shared by several masks is returned a single time.
    std::set<std::string> sensIds;
    for (const std::string& id : maskIds) {
        // An unknown Id is logged and left out, and the rest are still answered. An Id asked for
        // twice gives two rows.
        if (const auto found = mTolMasks.find(id); found != mTolMasks.end())
            sensIds.insert(masks.append(found->second[0])[Mask::SensId]);
        else
            ZEL_LOG(WARNING) << mOwner << ".query() sel=" << id << " not found!";
    }
    Mrcrd sets(izelsenspara::rdfSens());
    for (const std::string& id : sensIds)
        sets.appendAll(mSensSets.at(id));
    ZEL_LOG(DEBUG2) << mOwner << ".query() sel=" << eachWithComma(maskIds)
                    << "sensIds=" << eachWithComma(sets.column(Sens::Id));
    return {masks, sets};
}

Mrcrd MaskStore::toleranceMasks() const {
    return listOf(mTolMasks);
}

Mrcrd MaskStore::membershipMasks() const {
    return listOf(mMshipMasks);
}

Mrcrd MaskStore::labelledSets() const {
    Mrcrd sets(iccmsens::rdfSens());
    // An update may store a set that none of its masks names. It stays out of the list until a
    // mask uses it.
    for (const auto& [id, set] : mSensSets)
        if (findMaskSensId(id) && !isHard(set[0]))
            sets.appendAll(set);

    // A set has the label of only one of its masks. The first row with a label decides, so the others go last.
    for (const auto& [id, mask] : mMshipMasks) {
        const uint8_t label = mask[0][Mask::Label];
        const auto set = mSensSets.at(mask[0][Mask::SensId])[0];
        // If a set was replaced without its masks, its label is 0 while a stored mask still has,
        // say, 3, and that 3 gets its row here. The second condition matters when the replacement
        // has no threshold: the mask is still in this map, but there is nothing to list for it.
        if (!sets.contains(Sens::Label, label) && !isHard(set))
            sets.append(set).set(Sens::Label, label);
    }
    return sets;
}

} // namespace zel::ccm::sensman
