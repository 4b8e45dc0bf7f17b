// SPDX-License-Identifier: MIT
// The assistant host's borrowings from the effect host.
#include "effect_bridge.h"

#include <algorithm>
#include <filesystem>

#include "effect_host.h"
#include "pixel_services.h"

namespace orv::host::assist {
namespace {

ArgbPixel Sample(const PixelWorld& world, int32_t x, int32_t y) { return orv::host::SampleAt(world, x, y); }

// Turns a slot's default into doubles; 16.16 values are divided by 65536. Kinds not listed still
// give an entry with kind and name, so the parameter numbers do not shift.
InstalledParam FromSlot(const orv::ParamSlot& d, const std::string& name) {
  InstalledParam p;
  p.kind = int32_t(d.kind);
  p.name = name;
  switch (d.kind) {
    case orv::ParamPoint:
      p.dimensions = 2;
      // A point's default is a percent of the source: 3276800 is 50, and DefaultParamStream turns
      // it into pixels.
      p.defaultValue[0] = d.u.point.defaultX / 65536.0;
      p.defaultValue[1] = d.u.point.defaultY / 65536.0;
      break;
    case orv::ParamIntSlider: p.defaultValue[0] = d.u.intSlider.defaultValue; break;
    case orv::ParamFixedSlider: p.defaultValue[0] = d.u.fixedSlider.defaultValue / 65536.0; break;
    case orv::ParamAngle: p.defaultValue[0] = d.u.angle.defaultValue / 65536.0; break;
    case orv::ParamCheckbox: p.defaultValue[0] = d.u.checkbox.defaultValue; break;
    case orv::ParamPopup: p.defaultValue[0] = d.u.popup.defaultValue; break;
    case orv::ParamColor: {
      const orv::ArgbPixel c = d.u.color.defaultValue;
      p.dimensions = 4;
      p.defaultValue[0] = c.alpha, p.defaultValue[1] = c.red, p.defaultValue[2] = c.green, p.defaultValue[3] = c.blue;
      break;
    }
    default: break;
  }
  return p;
}

}  // namespace

void InstallEffectHostPixels() { SetPixelServices({Sample, orv::host::BlurFourChannels}); }

InstalledEffect ReadInstalledEffect(const std::string& path) {
  auto module = LoadedEffect::Load(path);
  InstalledEffect fx;
  fx.fileName = std::filesystem::path(path).filename().string();
  fx.displayName = module->name();
  // Without this property the match name stays empty.
  if (const Property* match = module->properties().Find(StringToCode("eMNA"))) fx.matchName = match->AsCountedString();
  EffectSession session(module);
  session.Open();
  // The session lists the parameters the effect added; the layer parameter 0 comes before them.
  fx.params.push_back(InstalledParam{int32_t(orv::ParamLayer), "", 1, {}});
  // Appended in session order, so the session's entry i becomes parameter i + 1, the numbering the
  // FLT calls use.
  for (const ParamState& p : session.params()) fx.params.push_back(FromSlot(p.definition, p.Name()));
  session.Close();
  return fx;
}

PluginFolder ReadPluginFolder(const std::string& folder) {
  PluginFolder out;
  // The folder is listed outside the try, so its error reaches the caller, while one bad file
  // costs just itself.
  for (const std::string& file : ModuleFilesIn(folder)) {
    std::string matchName;  // known once the property list reads
    try {
      const PropertyList list = ReadPropertyList(file);
      bool effect = false;
      try {
        // Errors in reading these properties get the file's name put in front before the outer
        // handler records them.
        effect = list.Kind() == "eFKT";
        if (const Property* match = list.Find(StringToCode("eMNA")); effect && match) matchName = match->AsCountedString();
      } catch (const ModuleError& e) {
        throw ModuleError(file + ": " + e.what());
      }
      if (effect) out.effects.push_back(ReadInstalledEffect(file));
    } catch (const ModuleError& e) {
      // With the match name kept, MissingEffectText can give this reason to whoever asks for the
      // effect; it is empty when the failure came earlier.
      out.skipped.push_back({file, matchName, e.what()});
    }
  }
  return out;
}

}  // namespace orv::host::assist
