// SPDX-License-Identifier: MIT
// Arithmetic through the host: the operators on a fixture image, prepare-frame, the frame's
// handlers and their failure paths. Expected channel values were worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Arithmetic_kernel.h"
#include "effect_host.h"

namespace orv::arithmetic_cases {
namespace {

using host::EffectSession;
using host::Image;

std::shared_ptr<host::LoadedEffect> Module() {
  static std::shared_ptr<host::LoadedEffect> m =
      host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/Arithmetic.so");
  return m;
}

struct Row {
  int op;       // popup value
  int i, c;     // input channel, constant
  int clip;     // 1 on, 0 off, -1 both (the operator ignores clipping)
  int expected;
};

// clang-format off
const Row kRows[] = {
    {arithmetic::And, 0xCA, 0x0F, -1, 0x0A},
    {arithmetic::And, 0xFF, 0x00, -1, 0x00},
    {arithmetic::Or, 0xCA, 0x0F, -1, 0xCF},
    {arithmetic::Or, 0x00, 0x00, -1, 0x00},
    {arithmetic::Xor, 0xCA, 0x0F, -1, 0xC5},
    {arithmetic::Xor, 0x5A, 0x00, -1, 0x5A},
    {arithmetic::Xor, 0xFF, 0xFF, -1, 0x00},
    {arithmetic::Add, 100, 200, 1, 255},
    {arithmetic::Add, 100, 200, 0, 44},
    {arithmetic::Add, 100, 155, 1, 255},
    {arithmetic::Add, 100, 155, 0, 255},
    {arithmetic::Add, 10, 20, 1, 30},
    {arithmetic::Add, 255, 1, 0, 0},
    {arithmetic::Subtract, 100, 200, 1, 0},
    {arithmetic::Subtract, 100, 200, 0, 156},
    {arithmetic::Subtract, 200, 100, 1, 100},
    {arithmetic::Subtract, 200, 100, 0, 100},
    {arithmetic::Subtract, 0, 1, 0, 255},
    {arithmetic::Difference, 100, 200, -1, 100},
    {arithmetic::Difference, 200, 100, -1, 100},
    {arithmetic::Difference, 37, 255, -1, 218},
    {arithmetic::Difference, 9, 9, -1, 0},
    {arithmetic::Min, 100, 128, -1, 128},   // the constant is a floor
    {arithmetic::Min, 200, 128, -1, 200},
    {arithmetic::Max, 100, 128, -1, 100},   // the constant is a ceiling
    {arithmetic::Max, 200, 128, -1, 128},
    {arithmetic::BlockAbove, 128, 128, -1, 128},
    {arithmetic::BlockAbove, 129, 128, -1, 0},
    {arithmetic::BlockAbove, 127, 128, -1, 127},
    {arithmetic::BlockBelow, 128, 128, -1, 0},
    {arithmetic::BlockBelow, 129, 128, -1, 129},
    {arithmetic::BlockBelow, 127, 128, -1, 0},
    {arithmetic::Slice, 128, 128, -1, 0},
    {arithmetic::Slice, 129, 128, -1, 255},
    {arithmetic::Slice, 0, 0, -1, 0},
    {arithmetic::Multiply, 200, 255, -1, 200},
    {arithmetic::Multiply, 100, 128, -1, 50},   // 12800 / 255 = 50.2
    {arithmetic::Multiply, 255, 255, -1, 255},
    {arithmetic::Multiply, 1, 254, -1, 0},
    {arithmetic::Multiply, 77, 0, -1, 0},
    {arithmetic::Screen, 77, 0, -1, 77},
    {arithmetic::Screen, 77, 255, -1, 255},
    {arithmetic::Screen, 128, 128, -1, 192},    // 255 - (127 * 127 + 127) / 255
    {arithmetic::Screen, 0, 0, -1, 0},
    {arithmetic::Screen, 100, 50, -1, 130},     // 255 - (155 * 205 + 127) / 255
};
// clang-format on

std::string Describe(const Row& r, int clip) {
  return "op " + std::to_string(r.op) + " i " + std::to_string(r.i) + " c " + std::to_string(r.c) + " clip " +
         std::to_string(clip);
}

template <class F>
void ForEachCase(F f) {
  for (const Row& r : kRows)
    for (int clip = 0; clip <= 1; ++clip)
      if (r.clip < 0 || r.clip == clip) {
        SCOPED_TRACE(Describe(r, clip));
        f(r, clip);
      }
}

TEST(ArithmeticKernel, ChannelTable) {
  ForEachCase([](const Row& r, int clip) {
    arithmetic::ArithmeticRecord rec{};
    rec.op = uint8_t(r.op);
    rec.red = rec.green = rec.blue = uint8_t(r.c);
    rec.constant = {0, rec.red, rec.green, rec.blue};
    rec.clipping = uint8_t(clip);
    ArgbPixel in{0x81, uint8_t(r.i), uint8_t(r.i), uint8_t(r.i)};
    ArgbPixel out{1, 2, 3, 4};
    EXPECT_EQ(arithmetic::ArithmeticKernel(&rec, 0, 0, &in, &out), 0);
    EXPECT_EQ(out.alpha, 0x81);
    EXPECT_EQ(out.red, r.expected);
    EXPECT_EQ(out.green, r.expected);
    EXPECT_EQ(out.blue, r.expected);
  });
}

// The operator table as the user's manual gives it, one channel at a time.
int Expected(int op, int i, int c, bool clip) {
  switch (op) {
    case arithmetic::And: return i & c;
    case arithmetic::Or: return i | c;
    case arithmetic::Xor: return i ^ c;
    case arithmetic::Add: return clip ? (i + c > 255 ? 255 : i + c) : (i + c) % 256;
    case arithmetic::Subtract: return clip ? (i - c < 0 ? 0 : i - c) : (i - c + 256) % 256;
    case arithmetic::Difference: return i > c ? i - c : c - i;
    case arithmetic::Min: return i > c ? i : c;
    case arithmetic::Max: return i < c ? i : c;
    case arithmetic::BlockAbove: return i > c ? 0 : i;
    case arithmetic::BlockBelow: return i > c ? i : 0;
    case arithmetic::Slice: return i > c ? 255 : 0;
    case arithmetic::Multiply: return i * c / 255;
    case arithmetic::Screen: return 255 - ((255 - i) * (255 - c) + 127) / 255;
    default: return i;
  }
}

// Every operator, both clipping states, every input byte against every constant byte. The three
// channels carry different pairs at once and alpha runs through every value, so a channel that
// leaks a carry or a borrow into its neighbour shows.
TEST(ArithmeticKernel, EveryOperatorOnEveryPairOfBytes) {
  for (int op = 0; op <= 14; ++op)
    for (int clip = 0; clip <= 1; ++clip) {
      SCOPED_TRACE("op " + std::to_string(op) + " clip " + std::to_string(clip));
      int wrong = 0;
      for (int i = 0; i < 256 && wrong < 5; ++i)
        for (int c = 0; c < 256 && wrong < 5; ++c) {
          const int in[3] = {i, 255 - i, (i * 7 + 3) & 255};
          const int k[3] = {c, c ^ 0xA5, 255 - c};
          arithmetic::ArithmeticRecord rec{};
          rec.op = uint8_t(op);
          rec.red = uint8_t(k[0]), rec.green = uint8_t(k[1]), rec.blue = uint8_t(k[2]);
          rec.constant = {0, rec.red, rec.green, rec.blue};
          rec.clipping = uint8_t(clip);
          ArgbPixel pixel{uint8_t(i ^ c), uint8_t(in[0]), uint8_t(in[1]), uint8_t(in[2])};
          ArgbPixel out{};
          ASSERT_EQ(arithmetic::ArithmeticKernel(&rec, 0, 0, &pixel, &out), 0);
          const int got[3] = {out.red, out.green, out.blue};
          for (int ch = 0; ch < 3; ++ch) {
            const int want = Expected(op, in[ch], k[ch], clip != 0);
            if (got[ch] != want) {
              ADD_FAILURE() << "channel " << ch << " i " << in[ch] << " c " << k[ch] << ": " << got[ch] << ", want "
                            << want;
              ++wrong;
            }
          }
          if (out.alpha != pixel.alpha) {
            ADD_FAILURE() << "alpha " << int(pixel.alpha) << " became " << int(out.alpha) << " at i " << i << " c " << c;
            ++wrong;
          }
        }
    }
}

// A pass in place: the kernel reads and writes the same pixel.
TEST(ArithmeticKernel, InPlace) {
  for (int op = arithmetic::And; op <= arithmetic::Screen; ++op) {
    SCOPED_TRACE(op);
    arithmetic::ArithmeticRecord rec{};
    rec.op = uint8_t(op);
    rec.red = 200, rec.green = 77, rec.blue = 128;
    rec.constant = {0, 200, 77, 128};
    rec.clipping = 1;
    ArgbPixel p{0x33, 100, 150, 250};
    ASSERT_EQ(arithmetic::ArithmeticKernel(&rec, 0, 0, &p, &p), 0);
    EXPECT_EQ(p.alpha, 0x33);
    EXPECT_EQ(p.red, Expected(op, 100, 200, true));
    EXPECT_EQ(p.green, Expected(op, 150, 77, true));
    EXPECT_EQ(p.blue, Expected(op, 250, 128, true));
  }
}

// One open session; each render sets the parameters as a user would and renders the fixture.
class ArithmeticRender : public ::testing::Test {
 protected:
  ArithmeticRender() : s(Module()) {
    s.Open();
    EXPECT_EQ(s.paramCount(), 6);
  }

  void Set(int op, int red, int green, int blue, int clip) {
    s.params()[0].value.u.popup.value = op;
    s.params()[1].value.u.intSlider.value = red;
    s.params()[2].value.u.intSlider.value = green;
    s.params()[3].value.u.intSlider.value = blue;
    s.params()[4].value.u.checkbox.value = clip;
  }

  Image Render(const Image& in) {
    s.SetLayer(0, in);
    host::RenderRequest req;
    req.rowPadBytes = 12;
    host::RenderResult r = s.Render(req);
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(s.instrumentation().faults.empty());
    return r.output.ToImage();
  }

  EffectSession s;
};

TEST_F(ArithmeticRender, EveryOperatorOnAFixture) {
  // The channel under test in each of red, green and blue, beside a pixel whose channels differ;
  // alpha values show they pass through untouched.
  ForEachCase([&](const Row& r, int clip) {
    Set(r.op, r.c, r.c, r.c, clip);
    Image in(2, 2);
    in.at(0, 0) = {0xFF, uint8_t(r.i), uint8_t(r.i), uint8_t(r.i)};
    in.at(1, 0) = {0x00, uint8_t(r.i), uint8_t(r.i), uint8_t(r.i)};
    in.at(0, 1) = {0x42, uint8_t(r.i), uint8_t(r.i), uint8_t(r.i)};
    in.at(1, 1) = {0x80, uint8_t(r.i), uint8_t(r.i), uint8_t(r.i)};
    const Image out = Render(in);
    ASSERT_EQ(out.width, 2);
    ASSERT_EQ(out.height, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(out.at(x, y).alpha, in.at(x, y).alpha);
        EXPECT_EQ(out.at(x, y).red, r.expected);
        EXPECT_EQ(out.at(x, y).green, r.expected);
        EXPECT_EQ(out.at(x, y).blue, r.expected);
      }
  });
}

TEST_F(ArithmeticRender, EachChannelUsesItsOwnConstant) {
  Image in(1, 1);
  in.at(0, 0) = {0x7F, 100, 150, 250};
  Set(arithmetic::Add, 10, 120, 7, 1);
  Image out = Render(in);
  EXPECT_EQ(out.at(0, 0).alpha, 0x7F);
  EXPECT_EQ(out.at(0, 0).red, 110);
  EXPECT_EQ(out.at(0, 0).green, 255);
  EXPECT_EQ(out.at(0, 0).blue, 255);
  Set(arithmetic::Xor, 0x0F, 0xF0, 0xFF, 1);  // the constant's alpha (0) must not reach the output
  out = Render(in);
  EXPECT_EQ(out.at(0, 0).alpha, 0x7F);
  EXPECT_EQ(out.at(0, 0).red, 100 ^ 0x0F);
  EXPECT_EQ(out.at(0, 0).green, 150 ^ 0xF0);
  EXPECT_EQ(out.at(0, 0).blue, 250 ^ 0xFF);
}

TEST_F(ArithmeticRender, DefaultSettingsLeaveTheImageUnchanged) {
  Image in(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) in.at(x, y) = {uint8_t(x * 40), uint8_t(y * 60), uint8_t(x * y * 9), uint8_t(255 - x)};
  const Image out = Render(in);
  ASSERT_EQ(out.pixels.size(), in.pixels.size());
  EXPECT_EQ(std::memcmp(out.pixels.data(), in.pixels.data(), in.pixels.size() * 4), 0);
}

TEST_F(ArithmeticRender, InterruptionIsReturned) {
  s.instrumentation().interruptAt = s.instrumentation().polls + 2;
  s.SetLayer(0, Image(4, 4));
  EXPECT_EQ(s.Render({}).error, ErrInterrupted);
}

// Prepare-frame with crafted worlds: the output is the layer's overlap with the output world.
TEST(ArithmeticPrepareFrame, OutputIsTheOverlap) {
  const struct {
    Rect16 layer, output;
    int32_t width, height;
    int16_t originY, originX;
  } cases[] = {
      {{0, 0, 100, 200}, {50, 150, 300, 400}, 50, 50, -50, -150},
      {{0, 0, 10, 10}, {20, 20, 30, 30}, 0, 0, 0, 0},  // disjoint
      {{0, 0, 10, 10}, {0, 10, 10, 20}, 0, 0, 0, 0},   // touching
      {{-5, 7, 45, 107}, {-100, -100, 1000, 1000}, 100, 50, 5, -7},
      {{0, 0, 48, 64}, {0, 0, 48, 64}, 64, 48, 0, 0},
  };
  EffectSession s(Module());
  s.Open();
  for (const auto& c : cases) {
    SCOPED_TRACE("layer " + std::to_string(c.layer.top) + "," + std::to_string(c.layer.left));
    std::vector<ParamSlot> slots(6);
    std::vector<ParamSlot*> ptrs;
    for (ParamSlot& p : slots) ptrs.push_back(&p);
    slots[0].u.world.extent = c.layer;
    PixelWorld output{};
    output.extent = c.output;
    EXPECT_EQ(s.Call(CmdPrepareFrame, ptrs.data(), &output), 0);
    EXPECT_EQ(s.reply().outWidth, c.width);
    EXPECT_EQ(s.reply().outHeight, c.height);
    EXPECT_EQ(s.reply().outOriginY, c.originY);
    EXPECT_EQ(s.reply().outOriginX, c.originX);
  }
}

TEST(ArithmeticFrame, AboutText) {
  EffectSession s(Module());
  s.Open();
  EXPECT_EQ(s.About(), "Arithmetic, v2.5\r\rPerform miscellaneous arithmetic functions on image pixels." +
                           std::string(46, ' '));
}

// Codes without a handler return 0 and leave every record as it was, byte for byte.
TEST(ArithmeticFrame, UnhandledCommandsTouchNothing) {
  const EffectEntry entry = Module()->entry();
  for (uint32_t cmd : {2u, 12u, 13u, 14u, 16u, 17u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(cmd);
    EffectInput input;
    EffectReply reply;
    ParamSlot slot;
    PixelWorld world;
    UiEventRecord event;
    std::memset(&input, 0xA5, sizeof input);
    std::memset(&reply, 0x5A, sizeof reply);
    std::memset(&slot, 0x3C, sizeof slot);
    std::memset(&world, 0xC3, sizeof world);
    std::memset(&event, 0x69, sizeof event);
    ParamSlot* params[6] = {&slot, &slot, &slot, &slot, &slot, &slot};
    const EffectInput input0 = input;
    const EffectReply reply0 = reply;
    const ParamSlot slot0 = slot;
    const PixelWorld world0 = world;
    const UiEventRecord event0 = event;
    EXPECT_EQ(entry(cmd, &input, &reply, params, &world, &event), 0);
    EXPECT_EQ(std::memcmp(&input, &input0, sizeof input), 0);
    EXPECT_EQ(std::memcmp(&reply, &reply0, sizeof reply), 0);
    EXPECT_EQ(std::memcmp(&slot, &slot0, sizeof slot), 0);
    EXPECT_EQ(std::memcmp(&world, &world0, sizeof world), 0);
    EXPECT_EQ(std::memcmp(&event, &event0, sizeof event), 0);
  }
}

TEST(ArithmeticFrame, StartupFailsWhenTheBallFails) {
  for (int32_t code : {-108, 4, 1234}) {
    SCOPED_TRACE(code);
    EffectSession s(Module());
    s.instrumentation().failRoutine = "newBall";
    s.instrumentation().failAt = 1;
    s.instrumentation().failCode = code;
    EXPECT_EQ(s.Call(CmdStartup), code);
    EXPECT_STREQ(s.reply().message, "Arithmetic could not be initialized.");
    EXPECT_NE(s.reply().outFlags & OutShowMessage, 0u);
    EXPECT_EQ(s.reply().globalData, nullptr);
    EXPECT_EQ(s.reply().version, 0u);
    EXPECT_EQ(s.LiveBalls(), 0u);
    EXPECT_EQ(s.LiveHandles(), 0u);
    EXPECT_EQ(s.instrumentation().callsByRoutine.count("newHandle"), 0u);
  }
}

TEST(ArithmeticFrame, StartupFailsWhenTheHandleFails) {
  EffectSession s(Module());
  // A first start-up succeeds, so the reply comes in carrying a global block the failed
  // start-up must leave alone.
  ASSERT_EQ(s.Call(CmdStartup), 0);
  const Handle first = s.reply().globalData;
  ASSERT_NE(first, nullptr);
  s.instrumentation().failRoutine = "newHandle";
  s.instrumentation().failAt = 2;
  EXPECT_EQ(s.Call(CmdStartup), ErrOutOfMemory);
  EXPECT_STREQ(s.reply().message, "Arithmetic could not be initialized.");
  EXPECT_NE(s.reply().outFlags & OutShowMessage, 0u);
  EXPECT_EQ(s.reply().globalData, first);
  EXPECT_EQ(s.reply().version, 0u);
  EXPECT_EQ(s.LiveBalls(), 1u);  // the second ball was disposed; the first one's block is intact
  EXPECT_EQ(s.LiveHandles(), 1u);
  EXPECT_EQ(s.Call(CmdShutdown), 0);
  EXPECT_EQ(s.LiveBalls(), 0u);
  EXPECT_EQ(s.LiveHandles(), 0u);
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

TEST(ArithmeticFrame, StartupAndShutdown) {
  EffectSession s(Module());
  ASSERT_EQ(s.Call(CmdStartup), 0);
  EXPECT_EQ(s.reply().version, 0x128600u);
  EXPECT_EQ(s.reply().outFlags, 0x1440u);
  EXPECT_EQ(s.LiveBalls(), 1u);
  EXPECT_EQ(s.LiveHandles(), 1u);
  // The ball is kept under its id with the module's whole table, end marker excluded.
  const std::vector<std::string>* texts = s.BallTexts(4000);
  ASSERT_NE(texts, nullptr);
  ASSERT_EQ(texts->size(), 8u);
  EXPECT_EQ((*texts)[7], "Clipping");
  EXPECT_EQ(s.BallTexts(4001), nullptr);
  EXPECT_EQ(s.Call(CmdShutdown), 0);
  EXPECT_EQ(s.BallTexts(4000), nullptr);
  EXPECT_EQ(s.reply().globalData, nullptr);
  EXPECT_EQ(s.LiveBalls(), 0u);
  EXPECT_EQ(s.LiveHandles(), 0u);
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

// Without a global block (start-up never ran or failed) nothing may be read through it.
TEST(ArithmeticFrame, HandlersWithoutAGlobalBlock) {
  EffectSession s(Module());
  EXPECT_NE(s.Call(CmdAbout), 0);
  EXPECT_EQ(s.reply().message[0], 0);
  EXPECT_NE(s.Call(CmdDefineParams), 0);
  EXPECT_TRUE(s.params().empty());
  EXPECT_EQ(s.reply().paramCount, 0);
  EXPECT_EQ(s.Call(CmdShutdown), 0);
  EXPECT_EQ(s.LiveHandles(), 0u);
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

}  // namespace
}  // namespace orv::arithmetic_cases
