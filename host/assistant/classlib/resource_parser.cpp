// SPDX-License-Identifier: MIT
#include "resource_parser.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace orv::host::assist {
namespace {

// Turns the bytes of dialog resources into structs, and a dialog item's type and text into the
// description of a pane. Reader is a cursor over the bytes that checks the remaining length before
// it takes anything and throws ResourceError when the data runs out. The three Parse functions
// call it strictly in stored order, so a read added, dropped or moved shifts every field after it.
// DescribeItem then works on one parsed item alone, choosing the kind by type code and, for some
// codes, by markers in the text.
class Reader {
 public:
  Reader(const std::vector<uint8_t>& bytes, const char* what) : bytes_(bytes), what_(what) {}
  void Need(size_t n) const {
    // pos_ never passes the end, so this subtraction can't wrap, whereas pos_ + n could for a huge
    // n.
    if (bytes_.size() - pos_ < n)
      throw ResourceError(std::string(what_) + ": ends early at byte " + std::to_string(pos_));
  }
  int16_t I16() {
    Need(2);
    // The low byte comes first: FE FF is 0xFFFE, which becomes -2.
    const int16_t v = int16_t(bytes_[pos_] | bytes_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  int32_t I32() {
    Need(4);
    uint32_t v = 0;
    // Runs from the highest byte down, in unsigned arithmetic so that the shifts can't overflow a
    // signed value.
    for (int i = 3; i >= 0; --i) v = v << 8 | bytes_[pos_ + size_t(i)];
    pos_ += 4;
    return int32_t(v);
  }
  uint8_t U8() {
    Need(1);
    return bytes_[pos_++];
  }
  std::string Bytes(size_t n) {
    Need(n);
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return s;
  }
  std::string CString() {
    const auto* begin = bytes_.data() + pos_;
    // The search stops at the end of the data, so a text without its zero byte throws instead of
    // reading on.
    const void* end = std::memchr(begin, 0, bytes_.size() - pos_);
    if (!end) throw ResourceError(std::string(what_) + ": unterminated text at byte " + std::to_string(pos_));
    const size_t n = size_t(static_cast<const uint8_t*>(end) - begin);
    std::string s(reinterpret_cast<const char*>(begin), n);
    // The extra 1 steps over the zero byte.
    pos_ += n + 1;
    return s;
  }
  ResourceRect Rect() {
    ResourceRect r;
    // The commas fix the order of the reads; as arguments of one call they could run in any order.
    r.top = I16(), r.left = I16(), r.bottom = I16(), r.right = I16();
    return r;
  }
  // For fields with a single accepted value: a different layout stops here rather than being
  // misread further on.
  void Expect(int32_t got, int32_t want, const char* field) const {
    if (got != want)
      throw ResourceError(std::string(what_) + ": " + field + " is " + std::to_string(got) + ", expected " +
                          std::to_string(want));
  }
  size_t pos() const { return pos_; }
  void Skip(size_t n) {
    Need(n);
    pos_ += n;
  }

 private:
  // Held by reference, so the vector must outlive the reader.
  const std::vector<uint8_t>& bytes_;
  const char* what_;
  size_t pos_ = 0;
};

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Parses a whole decimal number; false when anything else is there.
bool ParseNumber(const std::string& s, double* out) {
  // For an empty text strtod stops where it began, which the test below would take for success.
  if (s.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(s.c_str(), &end);
  // "10" passes; "10x" and "10 " leave something unread and fail.
  return end == s.c_str() + s.size();
}

// "value\r@#min#max#[.] JC L<len>"
void DescribeNumberField(const std::string& text, ItemSpec* spec) {
  // "5\r@#0#99#. L3" gives text "5", range 0 to 99, decimals allowed and a length of 3. Without "
  // L" the length keeps its default.
  const size_t cr = text.find('\r');
  spec->text = text.substr(0, cr);
  const std::string rules = text.substr(cr + 3);  // after "\r@#"
  const size_t hash1 = rules.find('#');
  const size_t hash2 = hash1 == std::string::npos ? hash1 : rules.find('#', hash1 + 1);
  if (hash2 == std::string::npos || !ParseNumber(rules.substr(0, hash1), &spec->minimum) ||
      !ParseNumber(rules.substr(hash1 + 1, hash2 - hash1 - 1), &spec->maximum))
    throw ResourceError("number field \"" + text + "\": expected @#min#max#");
  const std::string flags = rules.substr(hash2 + 1);
  spec->decimals = StartsWith(flags, ".");
  const size_t l = flags.find(" L");
  if (l != std::string::npos) spec->maxLength = std::atoi(flags.c_str() + l + 2);
  spec->kind = ItemSpec::Number;
}

}  // namespace

DlogResource ParseDlog(const std::vector<uint8_t>& bytes) {
  Reader r(bytes, "DLOG");
  r.Expect(r.I16(), 1, "format");
  DlogResource d;
  d.rect = r.Rect();
  // The difference of two 16-bit coordinates can reach 65535, so it is held in 32 bits. Sides of 0
  // and of exactly kDialogSideLimit are accepted.
  const int32_t width = int32_t{d.rect.right} - d.rect.left, height = int32_t{d.rect.bottom} - d.rect.top;
  if (width < 0 || height < 0 || width > kDialogSideLimit || height > kDialogSideLimit)
    throw ResourceError("DLOG: a dialog of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels; a dialog is 0 to " + std::to_string(kDialogSideLimit) + " pixels on a side");
  d.style = r.I16();
  d.visible = r.I16();
  d.word14 = r.I16();
  r.Expect(r.I32(), 0, "word at 16");
  d.ditlId = r.I16();
  const int16_t n = r.I16();
  // Checked before the cast, which would turn a negative length into an enormous size.
  if (n < 0) throw ResourceError("DLOG: negative title length");
  d.title = r.Bytes(size_t(n));
  r.Expect(r.I16(), 0, "word after the title");
  return d;
}

std::vector<DitlItemResource> ParseDitl(const std::vector<uint8_t>& bytes) {
  Reader r(bytes, "DITL");
  r.Expect(r.I16(), 1, "format");
  // The stored number is the last item's index, not a count: -1 means no items and 0 means one.
  const int16_t last = r.I16();
  if (last < -1) throw ResourceError("DITL: negative item count");
  std::vector<DitlItemResource> items;
  // The counter is wider than `last`, because a 16-bit one could not step past 32767 to end the
  // loop.
  for (int32_t i = 0; i <= last; ++i) {
    r.Expect(r.I32(), 0, "item's first word");
    DitlItemResource item;
    item.rect = r.Rect();
    item.type = r.U8();
    // The inner call takes the length byte first, then Bytes takes that many characters.
    item.text = r.Bytes(r.U8());
    // Each item starts at an even offset. The first begins at 4 and has 14 bytes before its text,
    // so 3 characters end at 21 and one filler byte is skipped. The filler must be there even
    // after the last item.
    if (r.pos() % 2) r.Skip(1);
    items.push_back(std::move(item));
  }
  return items;
}

MnuuResource ParseMnuu(const std::vector<uint8_t>& bytes) {
  Reader r(bytes, "MNUU");
  r.Expect(r.I16(), 3, "format");
  MnuuResource m;
  m.title = r.CString();
  const int16_t count = r.I16();
  if (count < 0) throw ResourceError("MNUU: negative item count");
  for (int32_t i = 0; i < count; ++i) {
    MnuuItem item;
    item.text = r.CString();
    r.Skip(8);
    item.number = r.I32();
    m.items.push_back(std::move(item));
  }
  return m;
}

std::string ShownText(const std::string& stored) {
  std::string out;
  for (size_t i = 0; i < stored.size(); ++i) {
    out += stored[i];
    // Skips the second of a pair, so "A&&B" shows "A&B" and "&&&&" shows "&&"; a single ampersand
    // stays.
    if (stored[i] == '&' && i + 1 < stored.size() && stored[i + 1] == '&') ++i;
  }
  return out;
}

ItemSpec DescribeItem(const DitlItemResource& item) {
  ItemSpec spec;
  spec.rect = item.rect;
  // A stored left of 16404 means hidden, with a real left of 20.
  spec.hidden = item.rect.left >= 0x4000;
  if (spec.hidden) spec.rect.left = int16_t(spec.rect.left - 0x4000), spec.rect.right = int16_t(spec.rect.right - 0x4000);
  spec.enabled = !(item.type & 0x80);
  // Trailing zero bytes must go before the markers are compared, or "@rg" with its zero would not
  // match.
  std::string text = item.text;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  switch (item.type & 0x7F) {
    case 0x04: {
      spec.kind = ItemSpec::Button;
      // The last '#' divides label from command, so a label may hold one itself: "Item #1#12" is
      // "Item #1" with command 12. With no '#' the whole text is the label and the command stays
      // 0.
      const size_t hash = text.rfind('#');
      spec.text = ShownText(text.substr(0, hash));
      if (hash != std::string::npos) spec.command = std::atoi(text.c_str() + hash + 1);
      return spec;
    }
    case 0x05: spec.kind = ItemSpec::CheckBox; break;
    case 0x06:
      // A radio button's 0x80 bit only keeps its clicks from the dialog itself (its group takes
      // them): the button stays choosable.
      spec.kind = ItemSpec::Radio;
      spec.enabled = true;
      break;
    case 0x08:
      // The markers are tried before the plain static text, which takes whatever is left under
      // this code.
      if (text == "@rg") {
        spec.kind = ItemSpec::RadioGroup;
        return spec;
      }
      if (StartsWith(text, "@*")) {
        // As on any static text, the 0x80 bit only keeps clicks from the dialog: the popup made
        // of it is choosable.
        spec.enabled = true;
        // Letters between "@*" and the number are passed over: "@*x130" gives menu 130.
        size_t at = 2;
        while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at]))) ++at;
        spec.kind = ItemSpec::Popup;
        spec.menuId = int16_t(std::atoi(text.c_str() + at));
        return spec;
      }
      if (StartsWith(text, "@Thermo")) {
        spec.kind = ItemSpec::Thermo;
        return spec;
      }
      spec.kind = ItemSpec::Static;
      if (const size_t cr = text.find("\r@Fa"); cr != std::string::npos) text.erase(cr);
      break;
    case 0x10:
      // Number rules are looked for first; a text without them is an ordinary edit field.
      if (const size_t cr = text.find("\r@#"); cr != std::string::npos) {
        DescribeNumberField(text, &spec);
        return spec;
      }
      spec.kind = ItemSpec::Edit;
      if (const size_t cr = text.find("\r@Fa"); cr != std::string::npos) {
        // Searching from the marker keeps the field's own text out of it: "Ann Lee\r@Fa L20" gives
        // 20, not the " L" of the name. The length is read before the erase removes it.
        const size_t l = text.find(" L", cr);
        if (l != std::string::npos) spec.maxLength = std::atoi(text.c_str() + l + 2);
        text.erase(cr);
      }
      break;
    default: spec.kind = ItemSpec::User; break;
  }
  spec.text = ShownText(text);
  return spec;
}

const char* KindName(ItemSpec::Kind kind) {
  switch (kind) {
    case ItemSpec::User: return "user";
    case ItemSpec::Static: return "static";
    case ItemSpec::Edit: return "edit";
    case ItemSpec::Number: return "number";
    case ItemSpec::Button: return "button";
    case ItemSpec::CheckBox: return "checkbox";
    case ItemSpec::Radio: return "radio";
    case ItemSpec::RadioGroup: return "radiogroup";
    case ItemSpec::Popup: return "popup";
    case ItemSpec::Thermo: return "thermo";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

}  // namespace orv::host::assist
