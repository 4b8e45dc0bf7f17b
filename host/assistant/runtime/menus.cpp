// SPDX-License-Identifier: MIT
// Interface versions, menus, the active objects, the application object and stop requests.
#include "capture.h"
#include "host_state.h"

using namespace orv::host::assist;

namespace {

// A nonzero code from Enter is returned before the versions are compared. A module may ask for the
// offered version or an older one: with 3 offered, asking for 3 or 2 gives 0, and asking for 4
// gives kHostErrVersion.
int32_t Check(const char* name, uint32_t moduleCode, int32_t asked, int32_t offered) {
  if (int32_t e = Enter(name, "0x%08X, %d", moduleCode, asked)) return e;
  return asked <= offered ? 0 : kHostErrVersion;
}

}  // namespace

extern "C" {

int32_t TDB_CheckVersions(uint32_t code, int32_t v) { return Check("TDB_CheckVersions", code, v, kTdbVersion); }
int32_t LIST_CheckVersions(uint32_t code, int32_t v) { return Check("LIST_CheckVersions", code, v, kListVersion); }
int32_t BEE_CheckVersions(uint32_t code, int32_t v) { return Check("BEE_CheckVersions", code, v, kBeeVersion); }
int32_t U_CheckVersions(uint32_t code, int32_t v) { return Check("U_CheckVersions", code, v, kUVersion); }
int32_t M_CheckVersions(uint32_t code, int32_t v) { return Check("M_CheckVersions", code, v, kMVersion); }
int32_t SND_CheckVersions(uint32_t code, int32_t v) { return Check("SND_CheckVersions", code, v, kSndVersion); }
int32_t OM_CheckVersions(uint32_t code, int32_t v) { return Check("OM_CheckVersions", code, v, kOmVersion); }
int32_t BM_CheckVersions(uint32_t code, int32_t v) { return Check("BM_CheckVersions", code, v, kBmVersion); }

// Command numbers are never reused while the host runs.
int32_t NIM_GetUniqueCommand() {
  // The counter stays one past the last number given, so the numbers taken during a module's entry
  // form the half-open range that LoadedAssistant::Mine tests.
  const int32_t command = H().nextCommand++;
  Log("NIM_GetUniqueCommand", "-> %d", command);
  return command;
}

void NIM_InsertMenuCmd(int32_t command, const char* text, int32_t menu, int32_t position) {
  Log("NIM_InsertMenuCmd", "%d, \"%s\", %d, %d", command, text ? text : "", menu, position);
  // An item starts disabled and waits for NIM_EnableCmd. Duplicates are not looked for: a command
  // inserted twice has two entries, and enabling it enables both.
  H().menu.push_back({command, text ? text : "", menu, position, false});
}

void NIM_EnableCmd(int32_t command) {
  Log("NIM_EnableCmd", "%d", command);
  for (MenuItem& item : H().menu)
    if (item.command == command) item.enabled = true;
}

BEE_LayerH NIM_GetActiveLayer() {
  Layer* layer = H().activeLayer;
  Log("NIM_GetActiveLayer", "-> %p", layer ? (void*)layer->handle() : nullptr);
  return layer ? layer->handle() : nullptr;
}

BEE_ItemH NIM_GetActiveItem() {
  Comp* comp = H().activeComp;
  Log("NIM_GetActiveItem", "-> %p", comp ? (void*)comp->handle() : nullptr);
  return comp ? comp->handle() : nullptr;
}

void NIM_RefreshWindows(int32_t all) { Log("NIM_RefreshWindows", "%d", all); }

// A click waiting in the event queue is a request to stop, as the script's answers are.
int32_t AbortInQueue() {
  HostState& h = H();
  // The script is indexed by the number of calls so far. With the script {0, 1} the first call
  // reads 0, the second reads 1, and later calls fall back to 0.
  int32_t answer = h.abortCalls < h.abortScript.size() ? h.abortScript[h.abortCalls] : 0;
  ++h.abortCalls;
  // The event queue is asked only when the script has not already answered with a stop, so
  // clickSeen is set for a real click alone.
  if (answer == 0 && orv::toolbox::MouseDownQueued()) {
    answer = 1;
    h.clickSeen = true;
  }
  Log("AbortInQueue", "-> %d", answer);
  return answer;
}

}  // extern "C"

namespace orv::gp {

void CNibApp::DisplayInfoMessage(const char* text, const char* text2) {
  Log("DisplayInfoMessage", "\"%s\", \"%s\"", text ? text : "", text2 ? text2 : "");
  // The second text is joined with a space only when it holds something: "Done" with "3 keys"
  // gives "Done 3 keys", and "Done" with null or "" gives "Done" without a trailing space.
  H().status.push_back(std::string(text ? text : "") + (text2 && *text2 ? std::string(" ") + text2 : ""));
}

namespace {
CNibApp theApp;
}
// theApp has internal linkage, so other translation units reach the application object through
// this pointer.
CNibApp* gNib = &theApp;

}  // namespace orv::gp
