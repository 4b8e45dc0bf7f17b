// SPDX-License-Identifier: MIT
// The property list Arithmetic carries in its file, against bytes laid out by hand: header, then
// per property vendor '7VNT', key, 0, length, value padded to 4 (codes stored least significant
// byte first, so their characters appear reversed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect_frame.h"
#include "module_file.h"

namespace orv {
namespace {

// clang-format off
const uint8_t kArithmeticList[] = {
    0x01, 0x00,  0x00, 0x00, 0x00, 0x00,  0x0b, 0x00, 0x00, 0x00,  // version 1, 0, 11 properties
    // kind = 'eFKT'
    'T', 'N', 'V', '7',  'd', 'n', 'i', 'k',  0, 0, 0, 0,  4, 0, 0, 0,  'T', 'K', 'F', 'e',
    // name = "Arithmetic": count byte and 10 characters padded to 12
    'T', 'N', 'V', '7',  'e', 'm', 'a', 'n',  0, 0, 0, 0,  12, 0, 0, 0,
    10, 'A', 'r', 'i', 't', 'h', 'm', 'e', 't', 'i', 'c', 0,
    // eMNA = "VORN Arithmetic" right after the name: 1 + 15 = 16, no padding
    'T', 'N', 'V', '7',  'A', 'N', 'M', 'e',  0, 0, 0, 0,  16, 0, 0, 0,
    15, 'V', 'O', 'R', 'N', ' ', 'A', 'r', 'i', 't', 'h', 'm', 'e', 't', 'i', 'c',
    // catg = "Channel"
    'T', 'N', 'V', '7',  'g', 't', 'a', 'c',  0, 0, 0, 0,  8, 0, 0, 0,  7, 'C', 'h', 'a', 'n', 'n', 'e', 'l',
    // wx86 = "main" as a C string, padding counted
    'T', 'N', 'V', '7',  '6', '8', 'x', 'w',  0, 0, 0, 0,  8, 0, 0, 0,  'm', 'a', 'i', 'n', 0, 0, 0, 0,
    // ePVR = 2, eSVR = 11
    'T', 'N', 'V', '7',  'R', 'V', 'P', 'e',  0, 0, 0, 0,  4, 0, 0, 0,  2, 0, 0, 0,
    'T', 'N', 'V', '7',  'R', 'V', 'S', 'e',  0, 0, 0, 0,  4, 0, 0, 0,  11, 0, 0, 0,
    // eVER = 2 << 19 | 5 << 15 | 0x600 = 0x00128600
    'T', 'N', 'V', '7',  'R', 'E', 'V', 'e',  0, 0, 0, 0,  4, 0, 0, 0,  0x00, 0x86, 0x12, 0x00,
    // eINF = u16 0, length 2, two padding bytes
    'T', 'N', 'V', '7',  'F', 'N', 'I', 'e',  0, 0, 0, 0,  2, 0, 0, 0,  0, 0, 0, 0,
    // eGLO = 0x1440
    'T', 'N', 'V', '7',  'O', 'L', 'G', 'e',  0, 0, 0, 0,  4, 0, 0, 0,  0x40, 0x14, 0x00, 0x00,
    // qzFL = 0, and so no qzRD
    'T', 'N', 'V', '7',  'L', 'F', 'z', 'q',  0, 0, 0, 0,  4, 0, 0, 0,  0, 0, 0, 0,
};
// clang-format on
static_assert(sizeof kArithmeticList == 258);

const std::string kArithmeticFile = std::string(ORVANE_PLUGIN_DIR) + "/Arithmetic.so";

TEST(PropertyList, ArithmeticFileCarriesTheHandLaidBytes) {
  const std::vector<host::Resource> resources = host::ReadModuleResources(kArithmeticFile);
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_EQ(resources[0].type, "PIPL");
  EXPECT_EQ(resources[0].id, 16000);
  EXPECT_EQ(resources[0].language, 1033);
  const std::vector<uint8_t> expected(std::begin(kArithmeticList), std::end(kArithmeticList));
  EXPECT_EQ(resources[0].bytes, expected);
}

TEST(PropertyList, DecodesArithmeticInFileOrder) {
  const host::PropertyList list =
      host::ParsePropertyList(std::vector<uint8_t>(std::begin(kArithmeticList), std::end(kArithmeticList)));
  std::string order;
  for (const host::Property& p : list.properties) order += host::CodeToString(p.key) + " ";
  EXPECT_EQ(order, "kind name eMNA catg wx86 ePVR eSVR eVER eINF eGLO qzFL ");
  EXPECT_EQ(list.Kind(), "eFKT");
  EXPECT_EQ(list.Name(), "Arithmetic");
  EXPECT_EQ(list.Entry(), "main");
  EXPECT_EQ(list.Find(key::eMNA)->AsCountedString(), "VORN Arithmetic");
  EXPECT_EQ(list.Find(key::eVER)->AsU32(), 0x128600u);
  EXPECT_EQ(list.Find(key::eGLO)->AsU32(), 0x1440u);
  EXPECT_EQ(list.Find(key::eINF)->AsU16(), 0);
  EXPECT_EQ(list.Find(key::qzRD), nullptr);
}

// A module with qzFL 1 gets qzRD as a twelfth property, and the standard order keeps eMNA late.
constexpr EffectInfo kBlendLike{.name = "Blend",
                                .category = "Channel",
                                .ballName = "Blend",
                                .matchName = "VORN Blend",
                                .ballId = 4024,
                                .major = 1,
                                .minor = 8,
                                .globalFlags = 0x440,
                                .qzFL = 1};
constexpr auto kBlendLikeProps = EffectProperties(kBlendLike);

TEST(PropertyList, StandardOrderWithQzRd) {
  constexpr auto bytes = pipl::Build<kBlendLikeProps>();
  // 10 + kind 20 + name 24 + catg 24 + wx86 24 + ePVR..eGLO 5 x 20 + eMNA 28 + qzFL 20 + qzRD 20
  static_assert(bytes.size() == 10 + 20 + 24 + 24 + 24 + 5 * 20 + 28 + 20 + 20);
  const host::PropertyList list = host::ParsePropertyList(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  std::string order;
  for (const host::Property& p : list.properties) order += host::CodeToString(p.key) + " ";
  EXPECT_EQ(order, "kind name catg wx86 ePVR eSVR eVER eINF eGLO eMNA qzFL qzRD ");
  EXPECT_EQ(bytes[6], 12);
  EXPECT_EQ(list.Find(key::eVER)->AsU32(), 0x000c0600u);
  EXPECT_EQ(list.Find(key::qzFL)->AsU32(), 1u);
  EXPECT_EQ(list.Find(key::qzRD)->AsU32(), 0u);
}

}  // namespace
}  // namespace orv
