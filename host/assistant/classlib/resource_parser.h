// SPDX-License-Identifier: MIT
// Reading the dialog resources a module ships ("DLOG", "DITL", "MNUU", little-endian) and the
// item-text conventions the class library builds its panes from.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv::host::assist {

class ResourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ResourceRect {
  int16_t top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const ResourceRect&) const = default;
};

/// A dialog's pixels are made from its DLOG rectangle: one that is inverted or wider or taller
/// than this (64 MiB of pixels) is damaged.
inline constexpr int32_t kDialogSideLimit = 4096;

struct DlogResource {
  ResourceRect rect;  // within 0 to kDialogSideLimit pixels wide and high
  int16_t style = 0, visible = 0, word14 = 0;
  int16_t ditlId = 0;
  std::string title;
};

struct DitlItemResource {
  ResourceRect rect;        // as stored: a hidden item has 0x4000 added to left and right
  uint8_t type = 0;   // 0x80 added: disabled
  std::string text;   // as stored, a counted trailing zero byte included
};

struct MnuuItem {
  std::string text;  // as stored ("&&" for an ampersand)
  int32_t number = 0;
};

struct MnuuResource {
  std::string title;
  std::vector<MnuuItem> items;
};

// Each throws ResourceError naming what is damaged.
DlogResource ParseDlog(const std::vector<uint8_t>& bytes);
std::vector<DitlItemResource> ParseDitl(const std::vector<uint8_t>& bytes);
MnuuResource ParseMnuu(const std::vector<uint8_t>& bytes);

// What an item becomes, read from its type and text.
struct ItemSpec {
  enum Kind { User, Static, Edit, Number, Button, CheckBox, Radio, RadioGroup, Popup, Thermo };
  Kind kind = User;
  ResourceRect rect;       // hidden offset removed
  bool enabled = true, hidden = false;
  std::string text;  // what the pane shows: a button's label, a field's initial text
  int32_t command = 0;               // a button's "label#command"
  double minimum = 0, maximum = 0;   // a number field's range
  bool decimals = false;             // a number field with "."
  int32_t maxLength = 255;           // an edit field's " L<n>"
  int16_t menuId = 0;                // a popup's "@*<id>"
};

ItemSpec DescribeItem(const DitlItemResource& item);
const char* KindName(ItemSpec::Kind kind);

/// A stored text as shown: "&&" becomes "&".
std::string ShownText(const std::string& stored);

}  // namespace orv::host::assist
