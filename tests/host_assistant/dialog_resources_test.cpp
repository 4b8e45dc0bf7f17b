// SPDX-License-Identifier: MIT
// The dialog resources as bytes: Zezududi's DLOG, DITL and MNUU read from its file against bytes
// worked out by hand from the resource layouts, and the host's reading of item texts.
#include <gtest/gtest.h>

#include <cstring>

#include "classlib/resource_parser.h"
#include "module_file.h"

namespace orv::test {
namespace {

using namespace orv::host::assist;
using Bytes = std::vector<uint8_t>;

// Builds the expected resources byte by byte and compares them with what the module file holds,
// then checks the host's parsers on the same resources and on small handmade ones. Append,
// AppendText and Item write the layouts, with numbers wider than a byte low byte first, while
// ZezududiResources and Find supply the real bytes. The later tests go from ParseDlog, ParseDitl
// and ParseMnuu to DescribeItem, which turns an item's type and text into its meaning.
void Append(Bytes& b, std::initializer_list<int> bytes) {
  for (int v : bytes) b.push_back(uint8_t(v));
}
// Leaves out the terminating zero; callers add one where the layout has it.
void AppendText(Bytes& b, const char* text) { b.insert(b.end(), text, text + std::strlen(text)); }

// One DITL item: 4 zero bytes, the rectangle bytes, type, length, text, pad to even.
void Item(Bytes& b, std::initializer_list<int> rectBytes, int type, const char* text, bool zeroByte = false) {
  Append(b, {0, 0, 0, 0});
  Append(b, rectBytes);
  // The zero byte counts towards the stored length, whereas the pad byte below does not.
  const size_t n = std::strlen(text) + (zeroByte ? 1 : 0);
  // The length takes a single byte, so a text longer than 255 would be cut to its low eight bits
  // here.
  Append(b, {type, int(n)});
  AppendText(b, text);
  if (zeroByte) b.push_back(0);
  // The 14 bytes before the text are even, so only the text's length decides the padding: "@rg"
  // takes 14 + 3 + 1 = 18 bytes.
  if (n % 2) b.push_back(0);
}

// The result refers into the given vector, which therefore has to outlive it. A missing resource
// throws, so the test fails with the type and number named.
const host::Resource& Find(const std::vector<host::Resource>& all, const char* type, int32_t id) {
  for (const host::Resource& r : all)
    if (r.type == type && r.id == id) return r;
  throw std::logic_error(std::string("no resource ") + type + " " + std::to_string(id));
}

const std::vector<host::Resource>& ZezududiResources() {
  // Read once and kept until the program ends, which keeps the references from Find valid.
  static const std::vector<host::Resource> all =
      host::ReadModuleResources(std::string(ORVANE_PLUGIN_DIR) + "/Zezududi.so");
  return all;
}

TEST(DialogResources, ZezududiDlogByteForByte) {
  Bytes expected;
  Append(expected, {0x01, 0x00, 0xEB, 0x00, 0x22, 0x01, 0xA2, 0x01, 0x53, 0x02});  // format 1; 235, 290, 418, 595
  Append(expected, {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});  // style 5, hidden, 0, int32 0
  // 5003 is 0x138B, stored as 8B 13.
  Append(expected, {0x8B, 0x13, 0x0C, 0x00});                                      // DITL 5003, title length 12
  AppendText(expected, "The Zezududi");
  Append(expected, {0x00, 0x00});
  // 10 + 10 + 4 bytes, the 12 of the title and 2 zeros. Checking the handmade bytes first tells a
  // slip in them from a difference in the module.
  ASSERT_EQ(expected.size(), 38u);
  EXPECT_EQ(Find(ZezududiResources(), "DLOG", 5003).bytes, expected);
}

TEST(DialogResources, ZezududiDitlByteForByte) {
  Bytes e;
  Append(e, {0x01, 0x00, 0x0A, 0x00});  // format 1, eleven items
  Item(e, {0x35, 0x00, 0x10, 0x00, 0x70, 0x00, 0x21, 0x01}, 0x00, "");
  Item(e, {0x11, 0x00, 0x0F, 0x00, 0x25, 0x00, 0x53, 0x00}, 0x88, "Tolerance:");
  Item(e, {0x11, 0x00, 0x5B, 0x00, 0x21, 0x00, 0xAB, 0x00}, 0x10, "0.00000001\r@#0.00000001#999999999#. JC L10", true);
  Item(e, {0x11, 0x00, 0xB3, 0x00, 0x21, 0x00, 0x20, 0x01}, 0x88, "Units");
  Item(e, {0x2D, 0x00, 0x18, 0x00, 0x3D, 0x00, 0x54, 0x00}, 0x88, "Apply To");
  Item(e, {0x3F, 0x00, 0x1C, 0x00, 0x6B, 0x00, 0x08, 0x01}, 0x08, "@rg");
  Item(e, {0x42, 0x00, 0x1F, 0x00, 0x52, 0x00, 0x9F, 0x00}, 0x06, "Temporal Graph");
  Item(e, {0x56, 0x00, 0x1F, 0x00, 0x66, 0x00, 0x8B, 0x00}, 0x06, "Spatial Path");
  // The left and right edges are 31 and 255 with 0x4000 added, which marks the item as hidden. The
  // doubled ampersand is stored as it stands, so the text counts 30 bytes.
  Item(e, {0x67, 0x00, 0x1F, 0x40, 0x77, 0x00, 0xFF, 0x40}, 0x88, "Spatial Path && Temporal Graph");
  Item(e, {0x91, 0x00, 0x8A, 0x00, 0xA5, 0x00, 0xCA, 0x00}, 0x04, "Cancel#101");
  Item(e, {0x91, 0x00, 0xDA, 0x00, 0xA5, 0x00, 0x1E, 0x01}, 0x04, "OK#100");
  // 4 bytes of header, 11 times 14 bytes before the texts, and 144 bytes of texts with their
  // padding.
  ASSERT_EQ(e.size(), 302u);
  EXPECT_EQ(Find(ZezududiResources(), "DITL", 5003).bytes, e);
  // Item 3's text is 43 bytes with its zero byte, so a pad byte follows it.
  EXPECT_EQ(e[4 + 14 + 24 + 13], 43);
}

TEST(DialogResources, UntitledMenuByteForByte) {
  Bytes e;
  Append(e, {0x03, 0x00});
  AppendText(e, "Untitled");
  Append(e, {0x00, 0x04, 0x00});
  // Each entry takes 14 bytes, its digit as text and its number as four bytes, so the total is 2 +
  // 8 + 3 + 4 * 14 = 69.
  for (int item = 1; item <= 4; ++item) {
    Append(e, {'0' + item, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Append(e, {item, 0, 0, 0});
  }
  ASSERT_EQ(e.size(), 69u);
  EXPECT_EQ(Find(ZezududiResources(), "MNUU", 128).bytes, e);
}

TEST(DialogResources, ParsedBackAsWritten) {
  const DlogResource d = ParseDlog(Find(ZezududiResources(), "DLOG", 5003).bytes);
  EXPECT_EQ(d.rect, (ResourceRect{235, 290, 418, 595}));
  EXPECT_EQ(d.style, 5);
  EXPECT_EQ(d.ditlId, 5003);
  EXPECT_EQ(d.title, "The Zezududi");
  const auto items = ParseDitl(Find(ZezududiResources(), "DITL", 5003).bytes);
  ASSERT_EQ(items.size(), 11u);
  // Lengths without padding: "Units" gives 5 although it occupies 6 bytes, and item 3 keeps its
  // zero byte and gives 43.
  const size_t lengths[] = {0, 10, 43, 5, 8, 3, 14, 12, 30, 10, 6};
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].text.size(), lengths[i]) << i;
  const MnuuResource m = ParseMnuu(Find(ZezududiResources(), "MNUU", 128).bytes);
  EXPECT_EQ(m.title, "Untitled");
  ASSERT_EQ(m.items.size(), 4u);
  EXPECT_EQ(m.items[3].text, "4");
  EXPECT_EQ(m.items[3].number, 4);
}

// What the class library makes of an item's type and text.
TEST(DialogResources, ItemTextConventions) {
  const struct Row {
    const char* name;
    ResourceRect rect;
    uint8_t type;
    // A view with an explicit length can carry a zero byte, at which a plain C string would end.
    std::string_view text;
    ItemSpec::Kind kind;
    std::string shown;
    // The number after the # of a button's text: "OK#100" shows "OK" and sends 100. Items without
    // one expect 0.
    int32_t command;
    // Taken from the part after the carriage return: "@#0.001#100#. JC L7" gives 0.001 to 100, the
    // dot allows decimals and L7 limits the text to 7 characters. Without an L the limit is 255.
    double minimum, maximum;
    bool decimals;
    int32_t maxLength;
    // The digits after "@*", with a letter before them skipped, so "@*a5000 " gives 5000.
    int16_t menuId;
    // The type's 0x80 bit disables an item: 0x88 is disabled static text, while 0x08 stays
    // enabled.
    bool enabled, hidden;
  } rows[] = {
      {"OK button", {1, 2, 3, 4}, 0x04, "OK#100", ItemSpec::Button, "OK", 100, 0, 0, false, 255, 0, true, false},
      {"capture button", {}, 0x04, "Start Capture#100", ItemSpec::Button, "Start Capture", 100, 0, 0, false, 255, 0,
       true, false},
      {"decimal field", {}, 0x10, std::string_view("10.0000\r@#0.001#100#. JC L7"), ItemSpec::Number, "10.0000", 0,
       0.001, 100, true, 7, 0, true, false},
      {"integer field", {}, 0x10, "10\r@#1#99# JC L2", ItemSpec::Number, "10", 0, 1, 99, false, 2, 0, true, false},
      {"field with a zero byte", {}, 0x10, std::string_view("0.5\r@#0#1#. JC L3\0", 19), ItemSpec::Number, "0.5", 0, 0,
       1, true, 3, 0, true, false},
      {"plain text field", {}, 0x10, "\r@Fa L4096", ItemSpec::Edit, "", 0, 0, 0, false, 4096, 0, true, false},
      {"radio group", {}, 0x08, "@rg", ItemSpec::RadioGroup, "", 0, 0, 0, false, 255, 0, true, false},
      {"popup", {}, 0x08, "@*7000", ItemSpec::Popup, "", 0, 0, 0, false, 255, 7000, true, false},
      {"popup with a letter", {}, 0x08, "@*a5000 ", ItemSpec::Popup, "", 0, 0, 0, false, 255, 5000, true, false},
      {"static text", {}, 0x88, "Tolerance:", ItemSpec::Static, "Tolerance:", 0, 0, 0, false, 255, 0, false, false},
      {"static with @Fa", {}, 0x88, "Errors\r@Fa", ItemSpec::Static, "Errors", 0, 0, 0, false, 255, 0, false, false},
      {"hidden ampersands", {103, 31 + 0x4000, 119, 255 + 0x4000}, 0x88, "A && B", ItemSpec::Static, "A & B", 0, 0,
       0, false, 255, 0, false, true},
      {"check box", {}, 0x05, "Smooth", ItemSpec::CheckBox, "Smooth", 0, 0, 0, false, 255, 0, true, false},
      {"user area", {}, 0x00, "", ItemSpec::User, "", 0, 0, 0, false, 255, 0, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ItemSpec s = DescribeItem({r.rect, r.type, std::string(r.text)});
    EXPECT_EQ(s.kind, r.kind);
    EXPECT_EQ(s.text, r.shown);
    EXPECT_EQ(s.command, r.command);
    EXPECT_EQ(s.minimum, r.minimum);
    EXPECT_EQ(s.maximum, r.maximum);
    EXPECT_EQ(s.decimals, r.decimals);
    EXPECT_EQ(s.maxLength, r.maxLength);
    EXPECT_EQ(s.menuId, r.menuId);
    EXPECT_EQ(s.enabled, r.enabled);
    EXPECT_EQ(s.hidden, r.hidden);
    if (r.hidden) {
      // The 0x4000 is taken off again, so a left edge of 16415 comes back as 31.
      EXPECT_EQ(s.rect, (ResourceRect{103, 31, 119, 255}));
    }
  }
}

TEST(DialogResources, DamagedResourcesAreRefusedWithTheirFault) {
  // Ends inside the rectangle, right after the format number.
  EXPECT_THROW(ParseDlog({0x01, 0x00, 0x00}), ResourceError);
  // Announces one item but stops after its first four bytes.
  EXPECT_THROW(ParseDitl({0x01, 0x00, 0x01, 0x00, 0, 0, 0, 0}), ResourceError);
  // The title has no closing zero byte.
  EXPECT_THROW(ParseMnuu({0x03, 0x00, 'a', 'b'}), ResourceError);
  // Well formed apart from its leading number, 2 where the module's menu has 3.
  EXPECT_THROW(ParseMnuu({0x02, 0x00, 0x20, 0x00, 0x00, 0x00}), ResourceError);
  // The minimum is not a number, so the field's range cannot be read.
  EXPECT_THROW(DescribeItem({{}, 0x10, "1\r@#x#2# JC L1"}), ResourceError);
}

}  // namespace
}  // namespace orv::test
