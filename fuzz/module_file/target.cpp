// SPDX-License-Identifier: MIT
// A module file as the loaders read it before anything of the module runs: the ELF header, the
// program headers checked against the file, the section table, the `orvane_rsrc` section and its
// entries, then the property list ("PIPL" 16000) and every property as each of its types.
#include "fuzz_support.h"
#include "module_file.h"

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  using namespace orv::host;
  const std::vector<uint8_t> file(data, data + size);
  try {
    CheckLoadable(file, "fuzz.so");
  } catch (const ModuleError&) {
  }
  std::vector<Resource> resources;
  try {
    resources = ParseModuleResources(file, "fuzz.so");
  } catch (const ModuleError&) {
    return;
  }
  for (const Resource& r : resources) {
    if (r.type != "PIPL") continue;
    try {
      const PropertyList list = ParsePropertyList(r.bytes);
      for (auto read : {&PropertyList::Kind, &PropertyList::Name, &PropertyList::Entry}) try {
          (void)(list.*read)();
        } catch (const ModuleError&) {
        }
      for (const Property& p : list.properties) {
        try { (void)p.AsU32(); } catch (const ModuleError&) {}
        try { (void)p.AsU16(); } catch (const ModuleError&) {}
        try { (void)p.AsCountedString(); } catch (const ModuleError&) {}
        try { (void)p.AsCString(); } catch (const ModuleError&) {}
      }
    } catch (const ModuleError&) {
    }
  }
}
