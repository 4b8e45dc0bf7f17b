// SPDX-License-Identifier: MIT
// Exact renders: effects whose kernels are tuned for speed render a varied picture (soft and hard
// alpha edges, transparent holes, colour everywhere) to the same bytes as before, pinned by hash.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "classlib/dialog_runtime.h"
#include "effect_host.h"
#include "param_text.h"

namespace orv {
namespace {

// Size of the test picture and, unless a row says otherwise, of the other layers. The disc around
// (60, 40) fits inside it and the noise strip from x = 110 is 21 columns wide. The pinned hashes
// depend on these two numbers, so changing either one invalidates the table.
constexpr int32_t kWidth = 131, kHeight = 87;

// Colours from a mixing hash; alpha opaque in a disc and a bar, soft at the disc's rim, with a
// transparent hole and a strip of noise.
host::Image Picture(uint32_t seed, int32_t width = kWidth, int32_t height = kHeight) {
  // The shapes stay at fixed coordinates whatever the size, so a smaller picture is a crop and not
  // a scaled copy. At 50 x 33 there is neither bar nor noise strip and only part of the disc; at
  // 120 x 60 the strip is 10 columns wide and the bar is missing.
  host::Image image(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps modulo 2^32, so the products are well defined and the same on
      // every platform. The seed enters by XOR, which gives pictures with different seeds
      // different noise over the same shapes and gradients.
      uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed;
      // The shifts carry high bits down into the low ones. This matters because the colours below
      // take their noise from the low 14 bits while the strip's alpha takes the top eight.
      h ^= h >> 13, h *= 0x5BD1E995u, h ^= h >> 15;
      const int32_t dx = x - 60, dy = y - 40, d2 = dx * dx + dy * dy;
      // Squared distances avoid a root. Below 900 the disc is opaque; from 900 to 1295 alpha falls
      // by one for every two units: 1000 gives 255 - 50 = 205 and 1295 gives 255 - 197 = 58. From
      // 1296 on it is 0, so the soft rim itself ends in a hard step.
      int32_t alpha = d2 < 30 * 30 ? 255 : (d2 < 36 * 36 ? 255 - (d2 - 900) / 2 : 0);
      // The later tests win where shapes overlap, so their order is part of the picture. The bar
      // covers rows 70 to 77 and makes the lowest part of the disc's soft rim opaque.
      if (y >= 70 && y < 78 && x >= 10) alpha = 255;
      // The hole comes after the disc, or the disc would fill it again.
      if (d2 < 6 * 6) alpha = 0;
      // The strip comes last and so replaces the right end of the bar with noise. Its alpha can be
      // any value from 0 to 255.
      if (x >= 110) alpha = int32_t(h >> 24);
      // The casts wrap on purpose of the arithmetic, not by clamping: at x = 130 red is 260 plus
      // noise, which leaves 4 to 19. Colour is written where alpha is 0 as well, so an effect that
      // lets colour from under transparent pixels into its output changes the hash.
      image.at(x, y) = {uint8_t(alpha), uint8_t(x * 2 + (h & 15)), uint8_t(y * 3 + ((h >> 4) & 15)),
                        uint8_t((x ^ y) + ((h >> 8) & 63))};
    }
  return image;
}

// 64-bit FNV-1a over the pixels, row by row from the top left. Only pixel bytes enter, neither the
// width nor the height, so the hash alone does not tell apart two shapes holding the same byte
// stream. An image without pixels gives the start value.
uint64_t Fnv1a(const host::Image& image) {
  uint64_t h = 0xCBF29CE484222325u;
  // The XOR comes before the multiplication; the other order would be FNV-1 and give other hashes.
  // The product wraps modulo 2^64, as the algorithm requires.
  auto mix = [&h](uint8_t b) { h = (h ^ b) * 0x100000001B3u; };
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      const ArgbPixel& p = image.at(x, y);
      // The channels are named one by one, so the hash follows this order and not the layout of
      // ArgbPixel in memory.
      for (uint8_t b : {p.alpha, p.red, p.green, p.blue}) mix(b);
    }
  return h;
}

// One render and its expected hash. The members with defaults stand last so that most rows can end
// at the hash. Because the rows are filled by position, a row that sets the pixel aspect must also
// spell out the layer size before it, as in "kWidth, kHeight, 10, 11".
struct Row {
  const char* module;
  int32_t quality;
  // Parameter names with their values as text, applied in this order. A parameter not named keeps
  // the value it has after the effect is opened, so a changed default in an effect can change
  // hashes here.
  std::vector<std::pair<const char*, const char*>> settings;
  // The time rendered. It matters for effects that move by themselves and for those that read the
  // layer at other times.
  double seconds;
  uint64_t hash;
  int32_t layerWidth = kWidth, layerHeight = kHeight;  // of the other layers (a map of another size)
  int32_t aspectNum = 1, aspectDen = 1;  // the pixel aspect the render is asked for
};

// Arithmetic's rows differ only in these five settings and the hash; quality 1 and time 0 are the
// same for all of them. Every setting is given, so these rows do not lean on the defaults of the
// operator, the three values or clipping.
Row ArithmeticRow(const char* op, const char* red, const char* green, const char* blue, const char* clipping,
                  uint64_t hash) {
  return {"Arithmetic", 1,
          {{"Operator", op}, {"Red Value", red}, {"Green Value", green}, {"Blue Value", blue},
           {"Clipping", clipping}},
          0, hash};
}

// The table is built on the first call and lives until the program ends, so references to its rows
// stay valid. Failures name a row by its position, so a row inserted in the middle shifts the
// numbers of those after it.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"Twirl", 1, {{"Angle", "180"}, {"Twirl Radius", "40"}, {"Twirl Center", "55,38"}}, 0, 0x461CB35B0C2AB4CDu},
      {"Twirl", 1, {{"Angle", "-1500"}, {"Twirl Radius", "70"}}, 0, 0x5890E7117535A94Cu},
      {"Planeturn", 0, {{"Swivel", "35"}, {"Tilt", "-20"}, {"Distance to Image", "15"}}, 0, 0x85433F45424BA545u},
      {"Planeturn", 1, {{"Swivel", "35"}, {"Tilt", "-20"}, {"Distance to Image", "15"}}, 0, 0xDDDB5AEE7BDEE633u},
      {"Planeturn", 1, {{"Swivel", "-50"}, {"Tilt", "10"}, {"Specular Highlight", "on"}}, 0, 0xA1FDF28DB026D17Bu},
      {"Twirl", 1, {{"Angle", "400"}, {"Twirl Radius", "100"}, {"Twirl Center", "60.5,40.25"}}, 0,
       0x39AF939D9E74534Au},
      {"Twirl", 0, {{"Angle", "-75"}, {"Twirl Radius", "4"}, {"Twirl Center", "131,0"}}, 0, 0xE5C63CBA322AA176u},
      {"Twirl", 1, {{"Angle", "90"}, {"Twirl Radius", "60"}, {"Twirl Center", "-40,-30"}}, 0, 0x54709696E64FB7F6u},
      {"Twirl", 1, {{"Angle", "200"}, {"Twirl Radius", "55"}, {"Twirl Center", "20.75,70.5"}}, 0,
       0x7B4CE142D67FB0ADu, kWidth, kHeight, 10, 11},
      {"Twirl", 1, {{"Angle", "-130"}, {"Twirl Radius", "35"}, {"Twirl Center", "70,30"}}, 0,
       0xF993795707D84155u, kWidth, kHeight, 2, 1},
      {"Planeturn", 1,
       {{"Swivel", "400"}, {"Tilt", "-380"}, {"Distance to Image", "-40"}, {"Specular Highlight", "on"}}, 0,
       0x6939DC1B25B845EBu},
      {"Planeturn", 1, {{"Swivel", "75"}, {"Tilt", "60"}, {"Distance to Image", "250"}}, 0, 0x9DEB4BB9BFF816A7u},
      {"Planeturn", 1, {{"Tilt", "88"}, {"Specular Highlight", "on"}}, 0, 0xCD5F1A9B36392F1Fu},
      {"Planeturn", 1, {{"Swivel", "-89"}, {"Tilt", "3"}, {"Distance to Image", "-20"}}, 0, 0xE5DBFFD1BEDAF099u},
      {"Planeturn", 1, {{"Specular Highlight", "on"}}, 0, 0xB8AAE13E4C83899Au},
      {"Planeturn", 0, {{"Swivel", "-400"}, {"Tilt", "30"}, {"Distance to Image", "-45"}}, 0, 0xB6C8ACD7C007B3A1u},
      {"Planeturn", 0, {{"Tilt", "88"}, {"Swivel", "5"}}, 0, 0xEA16621875159B95u},
      {"Chiselrim", 0, {{"Edge Thickness", "3.5"}, {"Light Angle", "30"}}, 0, 0xF8B9D7C163555754u},
      {"Chiselrim", 1, {{"Edge Thickness", "3.5"}, {"Light Angle", "30"}}, 0, 0xF2E81AAE0EE893C5u},
      {"Chiselrim", 1, {{"Edge Thickness", "1.37"}, {"Light Intensity", "1"}, {"Light Color", "200,90,30"}}, 0,
       0xD065DB88459163C9u},
      {"Chiselrim", 1, {{"Edge Thickness", "40"}, {"Light Angle", "-100"}}, 0, 0xC3C314625BFE0DA7u},
      {"Chiselrim", 0,
       {{"Edge Thickness", "40"}, {"Light Angle", "-100"}, {"Light Intensity", "1"}, {"Light Color", "200,90,30"}}, 0,
       0xEB93ACC51611CD6Bu},
      {"Chiselrim", 0, {{"Edge Thickness", "1.37"}, {"Light Angle", "200"}}, 0, 0x04E740FBC137D512u},
      {"Sinewobble", 1, {{"Wave Height", "13"}, {"Direction", "30"}, {"Antialiasing (Best Quality Only)", "High"}},
       0.3, 0xB1A69B4FD56CB366u},
      {"Sinewobble", 1, {{"Wave Type", "Smooth Noise"}, {"Pinning", "Center"}}, 0, 0x4BB1023EA83E43A6u},
      {"Sinewobble", 0, {{"Wave Height", "13"}, {"Direction", "30"}, {"Pinning", "All Edges"}}, 0.3,
       0x79D27EE8C99BD148u},
      {"Sinewobble", 0, {{"Wave Type", "Smooth Noise"}, {"Pinning", "Center"}, {"Wave Width", "7.5"}}, 0,
       0xF757D67976531E01u},
      {"Sinewobble", 0, {{"Wave Height", "3000"}, {"Direction", "10"}, {"Pinning", "Horizontal Edges"}}, 0,
       0x7A65815613E6CE3Bu},
      {"Sinewobble", 1,
       {{"Wave Type", "Triangle"}, {"Wave Height", "-60"}, {"Direction", "200"}, {"Pinning", "Vertical Edges"},
        {"Antialiasing (Best Quality Only)", "Medium"}},
       0, 0xAC52393C16DD3DD8u},
      {"Sinewobble", 1, {{"Wave Type", "Square"}, {"Pinning", "Left Edge"}, {"Wave Speed", "2.5"}}, 0.7,
       0x7236FA31E79FE206u},
      {"Sinewobble", 1, {{"Wave Type", "Sawtooth"}, {"Pinning", "Bottom Edge"}, {"Direction", "-45"}}, 0,
       0x21D645785BA7EB03u},
      {"Quadfit", 1,
       {{"Upper Left", "10,5"}, {"Upper Right", "120,0"}, {"Lower Left", "0,80"}, {"Lower Right", "131,70"}}, 0,
       0xFAAF777715F6A763u},
      {"Quadfit", 0,
       {{"Upper Left", "10,5"}, {"Upper Right", "120,0"}, {"Lower Left", "0,80"}, {"Lower Right", "131,70"}}, 0,
       0x4CEF56A2E7F5EE1Cu},
      {"Bulge", 1,
       {{"Horizontal Radius", "50"}, {"Vertical Radius", "35"}, {"Antialiasing (Best Quality Only)", "High"},
        {"Taper Radius", "10"}, {"Pinning", "on"}}, 0, 0xFD711E3C20DD085Fu},
      {"Bulge", 1, {{"Horizontal Radius", "70"}, {"Bulge Height", "-2"}}, 0, 0x67F09393D235DA65u},
      // Mirrored, with corners between pixels and a strong perspective.
      {"Quadfit", 1,
       {{"Upper Left", "120.3,3.75"}, {"Upper Right", "8.5,10.2"}, {"Lower Left", "125.6,84.1"},
        {"Lower Right", "2.25,70.9"}}, 0, 0xF6414E5974B443C8u},
      {"Quadfit", 0,
       {{"Upper Left", "120.3,3.75"}, {"Upper Right", "8.5,10.2"}, {"Lower Left", "125.6,84.1"},
        {"Lower Right", "2.25,70.9"}}, 0, 0x038768185668599Fu},
      {"Quadfit", 1,
       {{"Upper Left", "60.4,0.5"}, {"Upper Right", "70.1,0"}, {"Lower Left", "0,86.5"}, {"Lower Right", "130.7,86"}},
       0, 0x0632F1967CE4EB2Fu},
      // Shrunk past the widest footprint, and enlarged beyond the layer on every side.
      {"Quadfit", 1,
       {{"Upper Left", "40.5,30.25"}, {"Upper Right", "46.6,30"}, {"Lower Left", "40.2,34.7"},
        {"Lower Right", "46.1,35.3"}}, 0, 0x22EA10D4ADA41080u},
      {"Quadfit", 1,
       {{"Upper Left", "-30.5,-20.25"}, {"Upper Right", "160,-10"}, {"Lower Left", "-10,110.5"},
        {"Lower Right", "150.3,95"}}, 0, 0x195E16B01775446Du},
      {"Quadfit", 0,
       {{"Upper Left", "-30.5,-20.25"}, {"Upper Right", "160,-10"}, {"Lower Left", "-10,110.5"},
        {"Lower Right", "150.3,95"}}, 0, 0x0944DFE7A689CF3Eu},
      {"Bulge", 1,
       {{"Horizontal Radius", "60"}, {"Vertical Radius", "45"}, {"Bulge Center", "70.5,35.25"},
        {"Bulge Height", "0.7"}, {"Taper Radius", "25"}, {"Pinning", "on"}}, 0, 0x2CAA0CC699DB82DFu},
      {"Bulge", 0,
       {{"Horizontal Radius", "80"}, {"Vertical Radius", "20"}, {"Bulge Center", "30.75,60.5"},
        {"Bulge Height", "-1.5"}, {"Antialiasing (Best Quality Only)", "High"}}, 0, 0xC883120CAC5E7739u},
      {"Bulge", 1, {{"Horizontal Radius", "50"}, {"Bulge Center", "64.3,40.6"}, {"Taper Radius", "8"}}, 0, 0xCD781C62570C305Bu, kWidth, kHeight, 2, 1},
      {"Bulge", 1,
       {{"Horizontal Radius", "30"}, {"Vertical Radius", "60"}, {"Bulge Height", "3.2"},
        {"Antialiasing (Best Quality Only)", "High"}, {"Pinning", "on"}}, 0, 0x653DCD572EA47204u, kWidth, kHeight, 1, 2},
      {"Ripple", 1, {{"Radius", "40"}, {"Wave Height", "9"}, {"Wave Width", "7"}, {"Ripple Phase", "30"}}, 0.35, 0x2A5FD3C8A4912B15u},
      {"Ripple", 1,
       {{"Radius", "70"}, {"Type of Conversion", "Symmetric"}, {"Center of Ripple", "40.5,30.25"},
        {"Wave Speed", "-2.5"}, {"Wave Height", "31"}}, 0.6, 0xC9B495CEDAD65D54u},
      {"Ripple", 1, {{"Radius", "100"}, {"Type of Conversion", "Symmetric"}, {"Center of Ripple", "0,80"}}, 0.1, 0x68AA377589A10349u,
       kWidth, kHeight, 2, 1},
      {"Ripple", 1, {{"Radius", "60"}, {"Wave Height", "50"}, {"Center of Ripple", "100.75,20.5"}}, 0, 0x8D64AF375A79C845u, kWidth, kHeight, 2, 3},
      {"Chronoshift", 1, {{"Max Displacement Time [sec]", "1.5"}, {"Time Resolution [fps]", "10"}}, 0.8,
       0x0CE29EA0E4716C22u},
      {"Chronoshift", 1,
       {{"Max Displacement Time [sec]", "-2.3"}, {"Time Resolution [fps]", "7"}, {"If Layer Sizes Differ", "off"}},
       2.1, 0x28A43BD6FB82EC90u, 120, 60},
      {"Displacement", 1, {{"Max Horizontal Displacement", "23.7"}, {"Max Vertical Displacement", "-9.1"}}, 0,
       0xBB6A1CFA377753D7u},
      {"Displacement", 1,
       {{"Use For Horizontal Displacement", "Luminance"}, {"Use For Vertical Displacement", "Hue"},
        {"Max Horizontal Displacement", "-31"}, {"Max Vertical Displacement", "17.5"},
        {"Displacement Map Behavior", "Center Map"}, {"Edge Behavior", "off"}},
       0, 0x98E55CE186CE7340u, 120, 60},
      {"Displacement", 1,
       {{"Use For Horizontal Displacement", "Lightness"}, {"Use For Vertical Displacement", "Saturation"},
        {"Max Horizontal Displacement", "300"}, {"Max Vertical Displacement", "-140"}},
       0, 0xF8F9572028015554u, 120, 60},
      {"Displacement", 1,
       {{"Use For Horizontal Displacement", "Alpha"}, {"Use For Vertical Displacement", "Blue"},
        {"Max Horizontal Displacement", "12.3"}, {"Max Vertical Displacement", "41"},
        {"Displacement Map Behavior", "Tile Map"}},
       0, 0x5ED5BF3BEB5E685Cu, 50, 33},
      {"Displacement", 1,
       {{"Use For Horizontal Displacement", "Red"}, {"Use For Vertical Displacement", "Full"},
        {"Max Horizontal Displacement", "-6.6"}, {"Max Vertical Displacement", "2.2"},
        {"Displacement Map Behavior", "Tile Map"}, {"Edge Behavior", "off"}},
       0, 0x5A4ECF6089B4A205u, 160, 95},
      {"Displacement", 0,
       {{"Use For Horizontal Displacement", "Half"}, {"Use For Vertical Displacement", "Off"},
        {"Max Horizontal Displacement", "700"}, {"Max Vertical Displacement", "-3000"},
        {"Displacement Map Behavior", "Center Map"}},
       0, 0x402687EB93318644u, 160, 95},
      {"Borderslope", 1, {{"Edge Thickness", "0.23"}, {"Light Angle", "100"}}, 0, 0xE4FA3F59CA39351Fu},
      {"Borderslope", 1, {{"Edge Thickness", "0.5"}, {"Light Intensity", "1"}, {"Light Color", "10,200,255"}}, 0,
       0x614557B645C11B9Du},
      {"Glyphline", 1, {{"Size", "40"}, {"Composite On Original", "on"}}, 0, 0x48BE83F1BDB99361u},
      {"Glyphline", 0, {{"Size", "40"}}, 0, 0xAED674AF2E063E09u},
      ArithmeticRow("And", "200", "77", "128", "on", 0xB2CD1FFDC32FC2CAu),
      ArithmeticRow("Or", "200", "77", "128", "on", 0x66D6B0417C9E1E9Fu),
      ArithmeticRow("Xor", "200", "77", "128", "on", 0x2B6E1FCF3D909F16u),
      ArithmeticRow("Add", "200", "77", "128", "on", 0x1FB697087347931Fu),
      ArithmeticRow("Subtract", "200", "77", "128", "on", 0x0D981456180B4F6Au),
      ArithmeticRow("Difference", "200", "77", "128", "on", 0x4CD84FD955510A26u),
      ArithmeticRow("Min", "200", "77", "128", "on", 0x56251FAB6420D08Bu),
      ArithmeticRow("Max", "200", "77", "128", "on", 0xF3204AD55848703Eu),
      ArithmeticRow("Block Above", "200", "77", "128", "on", 0x7AA787DBA6DBFE8Eu),
      ArithmeticRow("Block Below", "200", "77", "128", "on", 0xB727ACA4205514B2u),
      ArithmeticRow("Slice", "200", "77", "128", "on", 0xBE72A55E4C5F4D16u),
      ArithmeticRow("Multiply", "200", "77", "128", "on", 0x6665B6169E0202E5u),
      ArithmeticRow("Screen", "200", "77", "128", "on", 0xCE61A678F97EE4D1u),
      ArithmeticRow("Add", "200", "77", "128", "off", 0xFDF26BE6ACB178ACu),
      ArithmeticRow("Subtract", "200", "77", "128", "off", 0x02EDFA02A7C8E376u),
      ArithmeticRow("Difference", "0", "255", "1", "on", 0x5717A36890316DA7u),
      ArithmeticRow("Block Below", "0", "255", "1", "on", 0x5172D3FA708D812Eu),
      ArithmeticRow("Slice", "0", "255", "1", "on", 0x5A19B05C9100E28Au),
      ArithmeticRow("Multiply", "0", "255", "1", "on", 0x51CA913D93447552u),
      ArithmeticRow("Screen", "0", "255", "1", "on", 0x88120BAD9B749A45u),
      {"Extract", 1,
       {{"Black Point", "60"}, {"White Point", "200"}, {"Black Softness", "20"}, {"White Softness", "30"}}, 0,
       0x2B09B8364852CC1Au},
      {"Extract", 1, {{"Channel", "Red"}, {"Black Point", "60"}, {"Black Softness", "20"}}, 0, 0xA21837CA07A20C72u},
      {"Extract", 1,
       {{"Channel", "Green"}, {"Black Point", "30"}, {"White Point", "150"}, {"White Softness", "80"}}, 0,
       0xC54A3D1C233211A7u},
      {"Extract", 1,
       {{"Channel", "Blue"}, {"White Point", "100"}, {"Black Point", "140"}, {"Black Softness", "50"}}, 0,
       0x31E65C108E4CB0E4u},
      {"Extract", 1,
       {{"Channel", "Alpha"}, {"Black Point", "10"}, {"White Point", "240"}, {"Black Softness", "9"}}, 0,
       0x74EF780AA08B056Cu},
      {"Extract", 1,
       {{"Black Point", "90"}, {"White Point", "170"}, {"White Softness", "255"}, {"Invert", "on"}}, 0,
       0x3258C030B24E8D07u},
      {"Duokey4", 1,
       {{"Key Color", "60,160,80"}, {"Color Matching Accuracy", "More Accurate"}, {"Spill Suppression", "0.6"},
        {"Choke Matte", "3"}, {"Partial A Gamma", "1.7"}},
       0, 0x0A90E5B780A8711Au},
      {"Duokey4", 0, {{"Key Color", "200,40,120"}, {"Color Matching Accuracy", "More Accurate"}, {"View", "10"}}, 0,
       0x85B7BA8593A5BF54u},
      {"Chromasplit", 1, {{"Key Color", "60,160,80"}, {"Color Matching Accuracy", "More Accurate"}}, 0, 0x02867132F6DE0FFAu},
      {"Chromasplit", 1,
       {{"Key Color", "255,230,10"}, {"Color Matching Accuracy", "More Accurate"}, {"View", "Matte Uncorrected"}}, 0,
       0x78C8F96A7EA70FFDu},
      {"Difference", 1, {{"Matching Softness", "10"}, {"Blur Before Difference", "2"}}, 0, 0xD5C42E78BDEAB750u},
      {"Difference", 0, {{"Matching Tolerance", "4"}, {"Blur Before Difference", "7.3"}}, 0, 0xC991D5C0FDA389FDu},
  };
  return rows;
}

// Every layer shows the picture; the effect's own layer is a sequence whose frames differ, so
// effects that read other times (Chronoshift) see different pictures.
host::RenderResult RenderRow(const Row& row) {
  // A new session per row keeps settings, layers and dialog results of one row out of the next.
  // The module name is also the file name of the plug-in.
  host::EffectSession s(host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/" + row.module + ".so"));
  // Open has to come before the settings and the other layers: until the effect has defined its
  // parameters there is nothing to find by name and no kind to test.
  s.Open();
  for (const auto& [name, value] : row.settings) {
    const int32_t index = s.FindParam(name);
    // An EXPECT, since gtest's ASSERT cannot be used in a function that returns a value. A
    // misspelt name is reported here and the render still runs without that setting.
    EXPECT_GT(index, 0) << name;
    // Index 0 is the effect's own layer, which params() leaves out, so parameter 3 is params()[2].
    // The guard keeps an index of 0 from turning into a huge unsigned subscript.
    if (index > 0) host::SetParamFromText(s.params()[size_t(index) - 1], value);
  }
  host::LayerSource sequence;
  sequence.fps = 10;
  // Forty frames at 10 per second cover four seconds. Frame 0 has seed 0 and frame 3 has seed
  // 2931, so frames differ in their colour noise and, within the strip, in alpha.
  for (uint32_t i = 0; i < 40; ++i) sequence.frames.push_back(Picture(i * 977u));
  s.SetLayer(0, sequence);
  // The count includes the layer at index 0, so the loop starts at 1 and stops before paramCount.
  // The other layers get one still picture with a seed of its own, which keeps a map the same at
  // every time.
  for (int32_t i = 1; i < s.paramCount(); ++i)
    if (s.params()[size_t(i) - 1].definition.kind == ParamLayer)
      s.SetLayer(i, Picture(12345u, row.layerWidth, row.layerHeight));
  // Glyphline takes its text from its options dialog and not from a parameter. The answers have to
  // be queued before the dialog is opened: first the text, in two lines parted by a carriage
  // return, then the Return action.
  if (std::string(row.module) == "Glyphline") {
    host::assist::ScriptDialog(0, {host::assist::ParseDialogAnswer("3=Orvane\rglyphs"),
                                   host::assist::DialogAction{host::assist::DialogAction::Return}});
    s.OptionsDialog();
  }
  s.input().aspectNum = row.aspectNum;
  s.input().aspectDen = row.aspectDen;
  host::RenderRequest request;
  request.quality = row.quality;
  request.seconds = row.seconds;
  // Twelve bytes are three pixels of four bytes. With this padding a kernel that steps from row to
  // row by the width instead of the row length lands on wrong pixels and misses the hash.
  request.rowPadBytes = 12;
  return s.Render(request);
}

// Renders each row in a session of its own, hashes the result and compares it with the pinned
// number. A hash only says that something differs, not where, so a change that is meant to alter
// the picture needs its new look checked before the number is replaced.
TEST(ExactRender, TunedKernelsRenderAsPinned) {
  for (size_t i = 0; i < Rows().size(); ++i) {
    const Row& row = Rows()[i];
    SCOPED_TRACE("row " + std::to_string(i) + " " + row.module + " quality " + std::to_string(row.quality));
    const host::RenderResult r = RenderRow(row);
    // A failed render ends the whole test, since there would be no picture to hash. A wrong hash
    // below is only noted, so a single run lists every row that changed.
    ASSERT_EQ(r.error, 0) << r.message;
    char got[32];
    // Prints the hash with 16 digits as the table writes it, lacking only the u suffix. The cast
    // is there because uint64_t is not unsigned long long on every platform, while %llX demands
    // exactly that.
    std::snprintf(got, sizeof got, "0x%016llX", static_cast<unsigned long long>(Fnv1a(r.output.ToImage())));
    // ToImage hands over the pixels as a plain image, so the comparison covers picture content
    // only.
    EXPECT_EQ(Fnv1a(r.output.ToImage()), row.hash) << "got " << got;
  }
}

}  // namespace
}  // namespace orv
