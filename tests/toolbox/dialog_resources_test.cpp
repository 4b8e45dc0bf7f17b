// SPDX-License-Identifier: MIT
// The dialog manager's reading of a DLOG's rectangle: the dialog's pixels are made from it, so a
// rectangle no dialog can have is a damaged resource, refused with a fault and kept for the front
// end, never an allocation of its size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolbox_dialog_hooks.h"
#include "toolbox_fixture.h"

namespace orv::test {
namespace {

using Bytes = std::vector<uint8_t>;

void Word(Bytes& b, int16_t v) {
  b.push_back(uint8_t(v & 0xFF));
  b.push_back(uint8_t((v >> 8) & 0xFF));
}

// DLOG 128 over the rectangle, naming DITL 128, which has no items.
std::vector<toolbox::ToolboxResource> Dialog(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  Bytes dlog;
  for (int16_t v : {int16_t{1}, top, left, bottom, right, int16_t{5}, int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0},
                    int16_t{128}, int16_t{0}, int16_t{0}})
    Word(dlog, v);
  Bytes ditl;
  Word(ditl, 1);
  Word(ditl, -1);
  return {{"DLOG", 128, dlog}, {"DITL", 128, ditl}};
}

class DialogResources : public ToolboxTest {};

TEST_F(DialogResources, ADialogIsZeroTo4096PixelsOnASide) {
  const struct {
    int16_t top, left, bottom, right;
    const char* damaged;  // what the front end is told; null: the dialog is made
  } rows[] = {
      {235, 290, 418, 595, nullptr},
      {-100, -100, 3996, 3996, nullptr},
      {0, 0, 1, 4096, nullptr},
      {235, 290, 30114, 25971, "DLOG: a dialog of 25681 x 29879 pixels; a dialog is 0 to 4096 pixels on a side"},
      {0, 0, 4097, 1, "DLOG: a dialog of 1 x 4097 pixels; a dialog is 0 to 4096 pixels on a side"},
      {-32768, -32768, 32767, 32767, "DLOG: a dialog of 65535 x 65535 pixels;"},
      {0, 20000, 300, -20000, "DLOG: a dialog of -40000 x 300 pixels;"},
      {300, 0, 0, 10, "DLOG: a dialog of 10 x -300 pixels;"},
      {10, 10, 10, 300, "DLOG: an empty dialog (290 x 0 pixels)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.top) + ", " + std::to_string(r.left) + ", " + std::to_string(r.bottom) + ", " +
                 std::to_string(r.right));
    toolbox::Reset();
    toolbox::SetResources(Dialog(r.top, r.left, r.bottom, r.right));
    DialogPtr d = GetNewDialog(128, nullptr, reinterpret_cast<void*>(-1));
    const toolbox::DialogObservations seen = toolbox::ObserveDialogs();
    if (!r.damaged) {
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->portRect.bottom - d->portRect.top, r.bottom - r.top);
      EXPECT_EQ(d->portRect.right - d->portRect.left, r.right - r.left);
      EXPECT_EQ(seen.damagedResource, "");
      EXPECT_EQ(toolbox::FaultCount(), 0u) << toolbox::Fault(0);
      DisposeDialog(d);
      continue;
    }
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(seen.liveDialogs, 0);
    EXPECT_EQ(seen.damagedResource.rfind(r.damaged, 0), 0u) << seen.damagedResource;
    ASSERT_EQ(toolbox::FaultCount(), 1u);
    EXPECT_EQ(std::string(toolbox::Fault(0)), "GetNewDialog: damaged resource: " + seen.damagedResource);
  }
}

// The front end is told the first damage: a later one, or a sound dialog after it, leaves it.
TEST_F(DialogResources, TheFirstDamageIsKeptUntilTheToolboxIsReset) {
  toolbox::SetResources(Dialog(0, 0, 10, 5000));
  EXPECT_EQ(GetNewDialog(128, nullptr, nullptr), nullptr);
  toolbox::SetResources(Dialog(10, 10, 10, 300));
  EXPECT_EQ(GetNewDialog(128, nullptr, nullptr), nullptr);
  toolbox::SetResources(Dialog(0, 0, 10, 10));
  DialogPtr d = GetNewDialog(128, nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  DisposeDialog(d);
  toolbox::SetResources({});
  EXPECT_EQ(toolbox::ObserveDialogs().damagedResource.rfind("DLOG: a dialog of 5000 x 10 pixels;", 0), 0u);
  EXPECT_EQ(toolbox::FaultCount(), 2u);
  toolbox::Reset();
  EXPECT_EQ(toolbox::ObserveDialogs().damagedResource, "");
}

}  // namespace
}  // namespace orv::test
