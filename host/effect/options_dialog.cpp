// SPDX-License-Identifier: MIT
// CmdOptionsDialog: the effect's own dialog resources are the toolbox's current resources while the
// command runs, so its GetNewDialog and _GetMenu find them.
#include "effect_host.h"
#include "toolbox_dialog_hooks.h"

namespace orv::host {

int32_t EffectSession::OptionsDialog() {
  if (!open_) Open();
  std::vector<toolbox::ToolboxResource> resources;
  for (Resource& r : ReadModuleResources(module_->path()))
    if (r.type == "DLOG" || r.type == "DITL" || r.type == "MNUU")
      resources.push_back({r.type, r.id, std::move(r.bytes)});
  toolbox::SetResources(std::move(resources));

  std::vector<ParamSlot> slots(static_cast<size_t>(paramCount_));
  std::vector<ParamSlot*> params(slots.size());
  ForgetLayerWorlds();
  for (int32_t i = 0; i < paramCount_; ++i) {
    FillParam(i, seconds_, slots[size_t(i)], layerWorlds_[i]);
    params[size_t(i)] = &slots[size_t(i)];
  }
  const int32_t err = Call(CmdOptionsDialog, params.data(), nullptr);
  toolbox::SetResources({});
  return err;
}

}  // namespace orv::host
