// SPDX-License-Identifier: MIT
// The records are a wire format between separately built binaries: markers written at literal
// byte offsets must come back through the named fields, whatever the compiler did with the structs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "effect_records.h"
#include "utility_table.h"

namespace orv {
namespace {

// Puts `value` at `offset` of a raw buffer, as the other side of the interface would.
template <class T>
void Poke(void* record, size_t offset, T value) {
  std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof value);
}

template <class T>
T* Filled() {
  static_assert(std::is_trivially_copyable_v<T>);
  auto* r = static_cast<T*>(std::malloc(sizeof(T)));
  std::memset(r, 0xEE, sizeof(T));
  return r;
}

TEST(Records, EffectInputFieldsSitAtTheirOffsets) {
  auto* in = Filled<EffectInput>();
  Poke<uint32_t>(in, 0x00, 0x11110000);
  Poke<uint32_t>(in, 0x08, 0x11110008);
  Poke<uint32_t>(in, 0x10, 0x11110010);
  Poke<uint32_t>(in, 0x24, 0x11110024);
  Poke<uint32_t>(in, 0x2c, 0x1111002c);
  Poke<uint32_t>(in, 0x58, 0x11110058);
  Poke<uint32_t>(in, 0x5c, 0x1111005c);
  Poke<int32_t>(in, 0x60, 1);
  Poke<int32_t>(in, 0x84, 2997);
  Poke<int32_t>(in, 0x88, -100);
  Poke<uint32_t>(in, 0x94, 3000);
  Poke<int32_t>(in, 0xa0, 640);
  Poke<int32_t>(in, 0xa4, 480);
  Poke<int16_t>(in, 0xa8, -3);
  Poke<int16_t>(in, 0xaa, 4);
  Poke<int16_t>(in, 0xac, 500);
  Poke<int16_t>(in, 0xae, 700);
  Poke<int32_t>(in, 0xb0, -7);
  Poke<int32_t>(in, 0xb4, 5);
  Poke<uint32_t>(in, 0xbc, 2);
  Poke<uint32_t>(in, 0xc4, 3);
  Poke<uint32_t>(in, 0xd4, 0x111100d4);
  Poke<uint32_t>(in, 0xd8, 0x111100d8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(in->checkoutParam), 0x11110000u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(in->addParam), 0x11110008u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(in->progress), 0x11110010u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(in->newBall), 0x11110024u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(in->disposeBall), 0x1111002cu);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(in->utils), 0x11110058u);
  EXPECT_EQ(in->effectRef, 0x1111005cu);
  EXPECT_EQ(in->quality, 1);
  EXPECT_EQ(in->currentTime, 2997);
  EXPECT_EQ(in->timeStep, -100);
  EXPECT_EQ(in->timeScale, 3000u);
  EXPECT_EQ(in->layerWidth, 640);
  EXPECT_EQ(in->layerHeight, 480);
  EXPECT_EQ(in->extentRect.top, -3);
  EXPECT_EQ(in->extentRect.left, 4);
  EXPECT_EQ(in->extentRect.bottom, 500);
  EXPECT_EQ(in->extentRect.right, 700);
  EXPECT_EQ(in->originX, -7);
  EXPECT_EQ(in->originY, 5);
  EXPECT_EQ(in->downsampleXDen, 2u);
  EXPECT_EQ(in->downsampleYDen, 3u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(in->globalData), 0x111100d4u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(in->instanceData), 0x111100d8u);
  std::free(in);
}

TEST(Records, EffectReplyFieldsSitAtTheirOffsets) {
  auto* r = Filled<EffectReply>();
  Poke<uint32_t>(r, 0x00, 0x128600);
  Poke<uint32_t>(r, 0x24, 0x22220024);
  Poke<int32_t>(r, 0x28, 6);
  Poke<uint32_t>(r, 0x2c, 0x2222002c);
  Poke<uint32_t>(r, 0x30, 44);
  Poke<int32_t>(r, 0x38, 1920);
  Poke<int32_t>(r, 0x3c, 1080);
  Poke<int16_t>(r, 0x40, 5);
  Poke<int16_t>(r, 0x42, -7);
  Poke<uint32_t>(r, 0x44, 0x1440);
  std::memcpy(reinterpret_cast<uint8_t*>(r) + 0x48, "hello", 6);
  reinterpret_cast<uint8_t*>(r)[0x48 + 255] = 'z';
  EXPECT_EQ(r->version, 0x128600u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r->globalData), 0x22220024u);
  EXPECT_EQ(r->paramCount, 6);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r->instanceData), 0x2222002cu);
  EXPECT_EQ(r->instanceDataSize, 44u);
  EXPECT_EQ(r->outWidth, 1920);
  EXPECT_EQ(r->outHeight, 1080);
  EXPECT_EQ(r->outOriginY, 5);
  EXPECT_EQ(r->outOriginX, -7);
  EXPECT_EQ(r->outFlags, 0x1440u);
  EXPECT_STREQ(r->message, "hello");
  EXPECT_EQ(r->message[255], 'z');  // the message holds 256 bytes
  std::free(r);
}

TEST(Records, ParamSlotValueAreaIsSharedByEveryKind) {
  auto* s = Filled<ParamSlot>();
  Poke<uint32_t>(s, 0x0c, ParamPopup);
  std::memcpy(reinterpret_cast<uint8_t*>(s) + 0x10, "Operator", 9);
  Poke<uint32_t>(s, 0x30, 0x33330030);
  Poke<int32_t>(s, 0x38, 3);
  Poke<int16_t>(s, 0x3c, 13);
  Poke<int16_t>(s, 0x3e, 4);
  Poke<uint32_t>(s, 0x40, 0x33330040);
  Poke<int32_t>(s, 0x7c, -1000);
  Poke<int32_t>(s, 0x80, 1000);
  Poke<int32_t>(s, 0x84, -100);
  Poke<int32_t>(s, 0x88, 100);
  Poke<int32_t>(s, 0x8c, 50);
  Poke<int16_t>(s, 0x90, 2);
  Poke<int16_t>(s, 0x92, 1);
  EXPECT_EQ(s->kind, uint32_t(ParamPopup));
  EXPECT_STREQ(s->name, "Operator");
  EXPECT_EQ(s->paramFlags, 0x33330030u);
  EXPECT_EQ(s->u.popup.value, 3);
  EXPECT_EQ(s->u.popup.choiceCount, 13);
  EXPECT_EQ(s->u.popup.defaultValue, 4);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s->u.popup.choices), 0x33330040u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s->u.checkbox.label), 0x33330040u);
  EXPECT_EQ(s->u.checkbox.defaultValue, 13);  // low byte of the popup's choice count
  EXPECT_EQ(s->u.fixedSlider.validMin, -1000);
  EXPECT_EQ(s->u.intSlider.validMax, 1000);
  EXPECT_EQ(s->u.intSlider.sliderMin, -100);
  EXPECT_EQ(s->u.intSlider.sliderMax, 100);
  EXPECT_EQ(s->u.intSlider.defaultValue, 50);
  EXPECT_EQ(s->u.fixedSlider.precision, 2);
  EXPECT_EQ(s->u.fixedSlider.displayFlags, 1);
  EXPECT_EQ(s->u.layer.defaultLayer, 1000);  // +0x80 doubles as a layer's default

  // A layer's world lies at +0x38: its data pointer at +0x44, its extent at +0x54.
  Poke<uint32_t>(s, 0x38 + 0x0c, 0x44440044);
  Poke<int32_t>(s, 0x38 + 0x10, 64);
  Poke<int32_t>(s, 0x38 + 0x14, 15);
  Poke<int32_t>(s, 0x38 + 0x18, 9);
  Poke<int16_t>(s, 0x38 + 0x1c, -2);
  Poke<int16_t>(s, 0x38 + 0x22, 13);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s->u.world.data), 0x44440044u);
  EXPECT_EQ(s->u.world.rowBytes, 64);
  EXPECT_EQ(s->u.world.width, 15);
  EXPECT_EQ(s->u.world.height, 9);
  EXPECT_EQ(s->u.world.extent.top, -2);
  EXPECT_EQ(s->u.world.extent.right, 13);
  std::free(s);
}

TEST(Records, UtilityTableSlotsSitAtTheirOffsets) {
  auto* u = Filled<UtilityTable>();
  Poke<uint32_t>(u, 0x2c, 0x5555002c);
  Poke<uint32_t>(u, 0x44, 0x55550044);
  Poke<uint32_t>(u, 0x54, 0x55550054);
  Poke<uint32_t>(u, 0x60, 0x55550060);
  Poke<uint32_t>(u, 0xa8, 0x555500a8);
  Poke<uint32_t>(u, 0xac, 0x555500ac);
  Poke<uint32_t>(u, 0xd8, 0x555500d8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(u->iterate), 0x5555002cu);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(u->iterateOrigin), 0x55550044u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(u->newHandle), 0x55550054u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(u->disposeHandle), 0x55550060u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(u->sprintf), 0x555500a8u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(u->strcpy), 0x555500acu);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(u->saturation), 0x555500d8u);
  std::free(u);
}

TEST(Records, PixelsAreAlphaRedGreenBlueInMemoryOrder) {
  const uint8_t bytes[4] = {0x80, 0x11, 0x22, 0x33};
  ArgbPixel p;
  std::memcpy(&p, bytes, 4);
  EXPECT_EQ(p.alpha, 0x80);
  EXPECT_EQ(p.red, 0x11);
  EXPECT_EQ(p.green, 0x22);
  EXPECT_EQ(p.blue, 0x33);
  const uint8_t rect[8] = {1, 0, 2, 0, 3, 0, 4, 0};
  Rect16 r;
  std::memcpy(&r, rect, 8);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.bottom, 3);
  EXPECT_EQ(r.right, 4);
}

}  // namespace
}  // namespace orv
