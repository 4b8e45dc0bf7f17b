// SPDX-License-Identifier: MIT
// Glyphline's flattened instance data (its text, alignment and version), restored and rendered
// with the bitmap test font at a small size (fuzz/common/instance_fuzz.h).
#include "instance_fuzz.h"
#include "toolbox_text.h"

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  static InstanceFuzz glyphline("Glyphline", [](host::EffectSession& s) {
    toolbox::UseTestFont(true);
    s.params()[0].value.u.intSlider.value = 6;  // Size
    s.params()[1].pointInPercent = false;  // Position, in layer pixels
    s.params()[1].value.u.point.x = 4 << 16;
    s.params()[1].value.u.point.y = 8 << 16;
    // A record with a text, so the stored seed has one to mutate: the text starts at byte 6.
    std::vector<uint8_t> record = s.StoreInstance();
    std::memcpy(record.data() + 6, "Ag, 0x!", 8);
    s.RestoreInstance(record);
  });
  glyphline.Run(data, size);
}
