// SPDX-License-Identifier: MIT
// Parameter values typed as text: numbers in decimal only, checkbox words in any case, colours in
// their two documented forms and no other spelling a number reader would take.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "numeric.h"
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
    EXPECT_EQ(Refusal(box, text), "\"Clipping\": a checkbox is on or off (or true or false, 1 or 0)") << text;
}

// Every range end the description shows is one the text reader takes, and a value just past it is
// refused with the same ends: a slider whose lowest value is 1/65536 does not show 0; angles and
// points, limited to what 16.16 holds, show their range.
TEST(ParamText, RangeEndsAreShownAsTheyAreTaken) {
  ParamState gamma = Param(ParamFixedSlider, "Gamma");
  gamma.definition.u.fixedSlider.validMin = 1, gamma.definition.u.fixedSlider.validMax = DoubleToFixed(10);
  gamma.definition.u.fixedSlider.defaultValue = DoubleToFixed(1);
  EXPECT_EQ(DescribeParam(gamma), "0.0000152587890625 to 10, default 1");
  EXPECT_EQ(Refusal(gamma, "0.0000152587890625"), "");
  EXPECT_EQ(gamma.value.u.fixedSlider.value, 1);
  EXPECT_EQ(Refusal(gamma, "0"), "\"Gamma\": value out of range (0.0000152587890625 to 10)");
  ParamState angle = Param(ParamAngle, "Angle");
  EXPECT_EQ(DescribeParam(angle), "-32767 to 32767\u00b0, default 0\u00b0");
  EXPECT_EQ(Refusal(angle, "-32767"), "");
  EXPECT_EQ(Refusal(angle, "40000"), "\"Angle\": value out of range (-32767 to 32767)");
  ParamState centre = Param(ParamPoint, "Center");
  EXPECT_EQ(DescribeParam(centre), "X,Y -32767 to 32767 pixels each, default 0%, 0% of the layer");
  EXPECT_EQ(Refusal(centre, "32767,-32767"), "");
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

// Every number is written in decimal: hex, hex floats, inf, nan, a plus sign and blanks around it
// are refused by every kind that takes one, not read as some other value.
TEST(ParamText, NumbersInDecimalOnly) {
  ParamState angle = Param(ParamAngle, "Angle");
  const struct {
    const char* text;
    double value;
  } taken[] = {{"12", 12},  {"-0.5", -0.5}, {".5", 0.5},   {"3.", 3},      {"007", 7},
               {"1e2", 100}, {"2E+1", 20},  {"-15e-1", -1.5}, {"0.000", 0}, {"32767", 32767}};
  for (const auto& t : taken) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(Refusal(angle, t.text), "");
    EXPECT_EQ(angle.value.u.angle.value, DoubleToFixed(t.value));
  }
  const char* const refused[] = {"0x10", "0X1A", "0x1p4", " 5", "5 ", "\t5", "5\n", "+5", "inf", "-inf", "nan",
                                 "infinity", "1e", "e5", "1e+", ".", "-", "", "1,5", "5f", "1_000", "--5",
                                 "1.2.3", "١"};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Refusal(angle, text), "\"Angle\": \"" + std::string(text) + "\" is not a decimal number");
  }
  // A number of the form, past what a double holds, is one: the refusal says so.
  EXPECT_EQ(Refusal(angle, "-1e999"), "\"Angle\": \"-1e999\" is past the range of numbers (about 1.8e308 either way)");

  // The other kinds that take numbers: an integer slider, a popup's entry number, a point.
  ParamState count = Param(ParamIntSlider, "Count");
  count.definition.u.intSlider.validMin = -100, count.definition.u.intSlider.validMax = 100;
  ParamState mode = Param(ParamPopup, "Mode");
  mode.definition.u.popup.choices = mode.value.u.popup.choices = "Add|Subtract|Multiply";
  mode.definition.u.popup.choiceCount = 3;
  ParamState centre = Param(ParamPoint, "Center");
  const struct {
    ParamState* param;
    const char* text;
    const char* says;  // "" when taken
  } cases[] = {
      {&count, "-20", ""},
      {&count, "2.0", ""},
      {&count, "0x10", "\"Count\": \"0x10\" is not a decimal number"},
      {&count, "16 ", "\"Count\": \"16 \" is not a decimal number"},
      {&count, "1e1", ""},
      {&mode, "3", ""},
      {&mode, "0x2", "\"Mode\": \"0x2\" is not one of its choices (\"Add\", \"Subtract\", \"Multiply\")"},
      {&mode, " 2", "is not one of its choices"},
      {&mode, "+2", "is not one of its choices"},
      {&mode, "99999999999999999999", "\"Mode\": value out of range (1 to 3)"},
      {&centre, "1e1,-2.5", ""},
      {&centre, "0x10,5", "\"Center\": \"0x10\" is not a decimal number"},
      {&centre, "1, 5", "\"Center\": \" 5\" is not a decimal number"},
      {&centre, "nan,5", "is not a decimal number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string says = Refusal(*c.param, c.text);
    if (*c.says == 0) EXPECT_EQ(says, "");
    else EXPECT_NE(says.find(c.says), std::string::npos) << says;
  }
  EXPECT_EQ(count.value.u.intSlider.value, 10);
  EXPECT_EQ(mode.value.u.popup.value, 3);
  EXPECT_EQ(centre.value.u.point.x, DoubleToFixed(10));
  EXPECT_EQ(centre.value.u.point.y, DoubleToFixed(-2.5));
}

}  // namespace
}  // namespace orv::host
