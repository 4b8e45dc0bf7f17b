// SPDX-License-Identifier: MIT
// Parameter values typed as text: checkbox words in any case, colours in their two documented
// forms and no other spelling a number reader would take.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "param_text.h"

namespace orv::host {
namespace {

ParamState Param(uint32_t kind, const char* name) {
  ParamState p;
  p.definition.kind = p.value.kind = kind;
  std::strncpy(p.definition.name, name, sizeof p.definition.name - 1);
  return p;
}

// The message of a refused value, "" when it was taken.
std::string Refusal(ParamState& p, const std::string& text) {
  try {
    SetParamFromText(p, text);
  } catch (const ParamValueError& e) {
    return e.what();
  }
  return "";
}

TEST(ParamText, CheckboxWordsInAnyCase) {
  ParamState box = Param(ParamCheckbox, "Clipping");
  const struct {
    const char* text;
    int32_t value;
  } taken[] = {{"ON", 1}, {"off", 0}, {"On", 1}, {"OFF", 0}, {"True", 1}, {"false", 0}, {"1", 1}, {"0", 0}};
  for (const auto& t : taken) {
    SCOPED_TRACE(t.text);
    box.value.u.checkbox.value = 1 - t.value;
    EXPECT_EQ(Refusal(box, t.text), "");
    EXPECT_EQ(box.value.u.checkbox.value, t.value);
  }
  for (const char* text : {"yes", "onn", "o", "", "2", " on"})
    EXPECT_EQ(Refusal(box, text), "\"Clipping\": a checkbox is on or off") << text;
}

TEST(ParamText, ColoursAsRgbOfWholeDecimalsOrSixHexDigitsOnly) {
  ParamState colour = Param(ParamColor, "Key Color");
  const struct {
    const char* text;
    uint8_t red, green, blue;
  } taken[] = {{"255,0,128", 255, 0, 128}, {"007,0,00255", 7, 0, 255}, {"#0A0b0C", 10, 11, 12}};
  for (const auto& t : taken) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(Refusal(colour, t.text), "");
    EXPECT_EQ(colour.value.u.color.value.red, t.red);
    EXPECT_EQ(colour.value.u.color.value.green, t.green);
    EXPECT_EQ(colour.value.u.color.value.blue, t.blue);
  }
  // Hex, exponents, signs, decimals, blanks and missing or extra channels: none is a colour.
  for (const char* text : {"0x10,1e2,0", "1e2,0,0", "+1,2,3", "-1,2,3", "1.0,2,3", " 1,2,3", "1, 2,3", "1,2,3 ",
                           "1,2", "1,2,3,", "1,2,3,4", ",,", "", "inf,0,0", "#FFF"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(Refusal(colour, text).find("is not a colour"), std::string::npos);
  }
  for (const char* text : {"256,0,0", "0,0,99999999999999999999"})
    EXPECT_EQ(Refusal(colour, text), "\"Key Color\": value out of range (0 to 255)") << text;
}

}  // namespace
}  // namespace orv::host
