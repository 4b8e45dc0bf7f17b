// SPDX-License-Identifier: MIT
// Loading an effect module: the property list is read from the file first (no code of the module
// runs) and its segments are checked against the file, then the file is loaded and the entry the
// list names is bound.
#include <dlfcn.h>

#include "effect_host.h"

namespace orv::host {

std::shared_ptr<LoadedEffect> LoadedEffect::Load(const std::string& path) {
  std::shared_ptr<LoadedEffect> m(new LoadedEffect);
  m->path_ = path;
  m->properties_ = ReadPropertyList(path);
  std::string kind, entry;
  try {
    kind = m->properties_.Kind();
    entry = m->properties_.Entry();
    m->properties_.Name();
  } catch (const ModuleError& e) {
    throw ModuleError(path + ": " + e.what());
  }
  if (kind == "QZgp") throw ModuleError(path + ": a keyframe assistant, not an image effect (orvane assist runs it)");
  if (kind != "eFKT") throw ModuleError(path + ": not an effect (its kind is '" + kind + "')");
  CheckLoadableFile(path);
  m->library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m->library_ == nullptr) throw ModuleError(path + ": cannot be loaded: " + dlerror());
  void* symbol = dlsym(m->library_, entry.c_str());
  if (symbol == nullptr) throw ModuleError(path + ": has no entry '" + entry + "'");
  m->entry_ = reinterpret_cast<EffectEntry>(symbol);
  return m;
}

LoadedEffect::~LoadedEffect() {
  if (library_ != nullptr) dlclose(library_);
}

}  // namespace orv::host
