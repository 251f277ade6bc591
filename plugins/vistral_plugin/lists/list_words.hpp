// The names in which the servers of index-value lists and the objects that keep such lists speak: the client's
// context, records, out arguments, texts, and the element of a list.
#pragma once

#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "platform/vorn/objects/applobjct.hpp"

namespace vistral::list_words {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Out;
using vorn::Str;
namespace Element = ilistdata::IdxValList;

} // namespace vistral::list_words
