// SPDX-License-Identifier: MIT
// A dialog's resources from an input's pieces, as the dialog targets take them: the DLOG, the
// DITL under the id the DLOG names, and the MNUU under every id the DITL's popups name. The
// harness only arranges what the code under test will look for; that code reads them.
#pragma once

#include <vector>

#include "classlib/resource_parser.h"
#include "fuzz_input.h"
#include "module_file.h"

namespace orv::fuzz {

inline std::vector<host::Resource> DialogResources(int16_t dlogId, const Bytes& dlog, const Bytes& ditl,
                                                   const Bytes& mnuu) {
  using namespace host::assist;
  std::vector<host::Resource> resources{{"DLOG", dlogId, 0, dlog}};
  try {
    resources.push_back({"DITL", ParseDlog(dlog).ditlId, 0, ditl});
    for (const DitlItemResource& item : ParseDitl(ditl)) {
      const ItemSpec spec = DescribeItem(item);
      if (spec.kind == ItemSpec::Popup) resources.push_back({"MNUU", spec.menuId, 0, mnuu});
    }
  } catch (const ResourceError&) {
  }
  return resources;
}

}  // namespace orv::fuzz
