// SPDX-License-Identifier: MIT
// Events of modeless windows: clicks to the pane under the point, keys as event records to the
// director, key tables, the modifiers held, the mouse of pressed buttons, the time dialog by
// script, the error alert, style sheets and the Win32 calls of a window's native side.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "capture.h"
#include "toolbox_text.h"
#include "dialog_state.h"
#include "error_words.h"
#include "host_state.h"
#include "tracker_records.h"
#include "window_host.h"

namespace orv::host::assist {
namespace {

// What the window functions remember between calls, in one instance reached through W().
// ResetWindowState clears it field by field, so a new field that belongs to one run has to be
// added there too.
struct WindowState {
  uint16_t held = 0;
  // Scripted answers, used from the front; an entry without a value stands for a dialog that gives
  // no time.
  std::deque<std::optional<gp::TDB_TimeRecord>> timeAnswers;
  int32_t timeDialogsShown = 0;
  std::vector<std::string> alerts;
  // Holds the first refusal only; later ones do not replace it until the state is reset.
  Refusal refusal;
  int32_t failureCode = 0;  // the host's last failure (NoteHostFailure), for an alert without words
  std::string failureWords;
  std::map<HWND, NativeWindow> natives;
  HWND nextWindow = 0x10001;
};

WindowState& W() {
  static WindowState state;
  return state;
}

// Device contexts are their window's number.
HWND WindowOfDC(void* dc) { return HWND(reinterpret_cast<uintptr_t>(dc)); }

}  // namespace

uint16_t HeldModifiers() { return W().held; }
void SetHeldModifiers(uint16_t modifiers) { W().held = modifiers; }

// Returns false when the point hits no view or only the window itself, and then no handler runs
// and the held modifiers are untouched.
bool ClickWindow(gp::CWindowPlus* window, Point16 p, uint16_t modifiers) {
  gp::CView* view = window->HitView(p);
  if (!view || view == window) return false;
  Log("ClickWindow", "%d,%d, 0x%X", p.h, p.v, modifiers);
  // Plain data only from here: a failure may jump out of the handler (the driver clears `held`).
  W().held = modifiers;
  // The port must be set to the view's coordinates before the handler runs, as the handler gets a
  // local point and may draw or track the mouse at once.
  view->Prepare();
  // Neither view nor window is used after this call, so a handler may close the window.
  view->DoClick(view->WindowToLocal(p), int16_t(modifiers), int32_t(orv::toolbox::Clock()));
  W().held = 0;
  return true;
}

gp::EventRecord KeyEvent(int16_t what, char character, uint8_t virtualKey, uint8_t scanCode, bool extended,
                         uint16_t modifiers) {
  gp::EventRecord e{};
  e.what = what;
  // From the low byte up: character, virtual key, scan code, then the extended flag in bit 24.
  // Character 0x41, key 0x41 and scan 0x1E give 0x001E4141. The cast to uint8_t keeps a negative
  // char from filling the upper bytes with ones.
  e.message = uint8_t(character) | uint32_t(virtualKey) << 8 | uint32_t(scanCode) << 16 | uint32_t(extended) << 24;
  e.modifiers = modifiers;
  return e;
}

// Keys go to the window's supervisor and not to a view; without one the event is dropped. The
// event is a copy, so the pointer handed to the director is good only during the call.
void KeyWindow(gp::CWindowPlus* window, gp::EventRecord event) {
  gp::CBureaucrat* director = window->Supervisor();
  if (!director) return;
  // Set for the length of the handler, so that U_ModKeyDown answers for this event.
  W().held = event.modifiers;
  const char ch = char(event.message & 0xFF);
  const uint8_t vk = uint8_t(event.message >> 8);
  switch (event.what) {
    case gp::kKeyDown: director->DoKeyDown(ch, vk, &event); break;
    case gp::kAutoKey: director->DoAutoKey(ch, vk, &event); break;
    case gp::kKeyUp: director->DoKeyUp(ch, vk, &event); break;
    default: break;
  }
  W().held = 0;
}

void CloseAllWindows() {
  while (!OpenWindows().empty()) {
    gp::CWindowPlus* w = OpenWindows().back();
    if (auto* director = static_cast<gp::CDirectorOwner*>(w->Supervisor())) director->Close(0);
    // w is only compared until it is known to be open still, as Close may have deleted it. Without
    // this step a window that has no director, or whose director kept it, would make the loop run
    // forever.
    if (!OpenWindows().empty() && OpenWindows().back() == w) w->Dispose();  // a director that kept it
  }
}

// The pointer leads into the map: adding other windows leaves it good, but destroying this window
// or resetting the state ends it.
const NativeWindow* FindNativeWindow(HWND window) {
  const auto it = W().natives.find(window);
  return it == W().natives.end() ? nullptr : &it->second;
}

void DestroyNativeWindow(HWND window) {
  Log("DestroyWindow", "0x%X", window);
  W().natives.erase(window);
}

void SetNativeTitle(HWND window, const char* title) {
  const auto it = W().natives.find(window);
  if (it != W().natives.end()) it->second.title = title ? title : "";
}

// Replaces any answers left over from an earlier script. Each DoCoolTimeDialog call uses up one.
void ScriptTimeDialog(std::vector<std::optional<gp::TDB_TimeRecord>> answers) {
  W().timeAnswers.assign(answers.begin(), answers.end());
}

int32_t TimeDialogsShown() { return W().timeDialogsShown; }

void ScriptClickAtFrame(int32_t frame) {
  H().clickAtFrame = frame;
  // Cleared so that a click seen earlier does not count for this script.
  H().clickSeen = false;
}

bool EndScriptedClick() {
  // Read before the flag is cleared below, as it is the result.
  const bool seen = H().clickSeen;
  H().clickAtFrame = -1;
  H().clickSeen = false;
  // Drops mouse-down events still waiting, which would otherwise reach whatever polls for events
  // next.
  FlushEvents(orv::toolbox::kMouseDownMask, 0);
  return seen;
}

std::vector<std::string> Alerts() { return W().alerts; }

const Refusal& FirstRefusal() { return W().refusal; }

// Keeps only the latest answer, which ErrorWords looks up by its code.
void NoteHostAnswer(int32_t code, const std::string& words) {
  W().failureCode = code;
  W().failureWords = words;
}

std::string LastHostAnswer() { return W().failureWords; }

void NoteHostFailure(int32_t code, const std::string& words) {
  NoteHostAnswer(code, words);
  // Empty words mean that no refusal has been noted yet. The flag is false for a host failure and
  // true for an alert, which ErrorAlert sets.
  if (W().refusal.words.empty()) W().refusal = {words, false};
}

std::string ErrorWords(int32_t code) {
  // The noted words come before the table, as they tell more than the code does. Code 0 is left
  // out because failureCode is 0 when nothing has been noted, and the answer would then be empty.
  if (code != 0 && code == W().failureCode) return W().failureWords;
  switch (code) {
    case 0: return "the module gave no message";
    case gp::kHostErrParam: return "a bad handle, index, time or argument";
    case gp::kHostErrMemory: return kNoMemoryWords;
    case gp::kHostErrIO: return "a file could not be read or written";
    case gp::kHostErrEndOfFile: return "a read went past the end of a file";
    case gp::kHostErrNotFound: return "no such file";
    case gp::kHostErrCancelled: return kCancelledWords;
    case kResNotFound: return "a resource the module needs is missing or damaged";
    case gp::kHostErrVersion: return "the host offers an older interface than the module needs";
    case gp::kHostErrLocked: return "a list changed while its items were locked";
    case gp::kHostErrTime: return "a time beyond what 32 bits hold";
    case gp::kHostErrGroup: return "undo groups started twice, or ended without a start";
    // The wait that could not end and the damaged chunk share their number; the host notes which
    // one it answered (NoteHostAnswer), so this is said only when neither was noted.
    case gp::kHostErrWatchdog: return "a wait that could not end, or a file chunk that does not hold what it claims";
    default: return "an error the module did not explain";
  }
}

void ResetWindowState() {
  W().held = 0;
  W().timeAnswers.clear();
  W().timeDialogsShown = 0;
  W().alerts.clear();
  W().refusal = {};
  W().failureCode = 0;
  W().failureWords.clear();
  // nextWindow is not set back, so a window number kept from before the reset does not match a
  // window made soon after it.
  W().natives.clear();
}

}  // namespace orv::host::assist

using namespace orv::host::assist;
using orv::gp::EventRecord;
using orv::gp::KeyCommandRow;

extern "C" {

orv::HWND hWndMain = 1;
static int gExeInstance;
// Only the address serves, as a non-null instance that CreateWindowExA can recognise in its log.
void* hExeInst = &gExeInstance;
int32_t gLastError = 0;
char gLastMessage[256] = {};

// Command, shift, option and control take part; the mouse button and caps lock do not.
int32_t TranslateKeyToCommand(const KeyCommandRow* table, const EventRecord* event) {
  constexpr uint16_t kLooked = orv::gp::kCmdKey | orv::gp::kShiftKey | orv::gp::kOptionKey | orv::gp::kControlKey;
  const uint16_t held = event->modifiers & kLooked;
  const int32_t vk = int32_t((event->message >> 8) & 0xFF);
  // An extended key adds 0x100 to its scan code, so scan 0x1C becomes 0x11C, or 284, and can be
  // told from the plain key.
  const int32_t scan = int32_t((event->message >> 16) & 0xFF) + ((event->message >> 24) & 1 ? 0x100 : 0);
  int32_t command = 0;
  // A row with all four fields zero ends the table, and a null table gives command 0. The first
  // match wins, so where rows overlap their order decides.
  for (const KeyCommandRow* row = table; row && (row->required || row->tolerated || row->key || row->command); ++row) {
    // A positive key is a virtual key; otherwise it is a negated scan code, so -284 matches scan
    // 284.
    const bool keyMatches = row->key > 0 ? row->key == vk : -row->key == scan;
    const bool required = (held & row->required) == row->required;
    // Nothing may be held beyond the required and tolerated keys: a row that requires command and
    // tolerates shift accepts command with or without shift, but not command with option.
    const bool allowed = (held & ~(row->required | row->tolerated)) == 0;
    if (keyMatches && required && allowed) {
      command = row->command;
      break;
    }
  }
  Log("TranslateKeyToCommand", "vk 0x%X, scan %d, mods 0x%X -> %d", unsigned(vk), scan, held, command);
  return command;
}

// Every bit of the mask must be held, so a mask of shift and option fails when only shift is down.
// An empty mask is false.
uint8_t U_ModKeyDown(int16_t mask) {
  const uint16_t m = uint16_t(mask);
  return m != 0 && (W().held & m) == m;
}

// Follows the mouse until the button is let go, and returns whether it was released inside the
// rectangle. The draw function may be null.
uint8_t TrackMouse1(const orv::Rect16* rect, orv::gp::TrackMouseDrawFn draw) {
  Log("TrackMouse1", "%d,%d,%d,%d", rect->top, rect->left, rect->bottom, rect->right);
  orv::Point16 p{};
  // The press is taken to have begun inside, so the pressed look is drawn at once, before the
  // first mouse reading.
  bool inside = true;
  if (draw) draw(rect, 1);
  while (Button()) {
    GetMouse(&p);
    const bool now = _PtInRect(p, rect);
    // Draws only when the mouse crosses the edge, to avoid repainting on every turn of the loop.
    if (now != inside && draw) draw(rect, now);
    inside = now;
  }
  // The mouse may have moved since the last turn, so the answer comes from a fresh reading, while
  // inside still tells what is drawn and so whether the pressed look must be taken back.
  GetMouse(&p);
  const bool released = _PtInRect(p, rect);
  if (inside && draw) draw(rect, 0);
  return released;
}

// Shows nothing: the answer comes from ScriptTimeDialog. The start, duration and value must not be
// null, as the log reads them all.
int32_t DoCoolTimeDialog(const char* title, int32_t, const orv::gp::TDB_TimeRecord* start,
                         const orv::gp::TDB_TimeRecord* duration, orv::gp::TDB_TimeRecord* value, int32_t fps) {
  Log("DoCoolTimeDialog", "\"%s\", %d/%u, %d/%u, %d/%u, %d", title ? title : "", start->timeValue, start->timeScale,
      duration->timeValue, duration->timeScale, value->timeValue, value->timeScale, fps);
  ++W().timeDialogsShown;
  // With no answer left, or an entry without a value, the result is -128 and *value keeps what it
  // held. The call is counted in either case.
  if (W().timeAnswers.empty()) return -128;
  // Copied out, since pop_front destroys the entry that front() refers to.
  const std::optional<orv::gp::TDB_TimeRecord> answer = W().timeAnswers.front();
  W().timeAnswers.pop_front();
  if (!answer) return -128;
  *value = *answer;
  return 0;
}

void ErrorAlert(int32_t error, const char* message) {
  Log("ErrorAlert", "%d, \"%s\"", error, message ? message : "");
  // An alert with no error code shows its message alone; one with no message, its code in words.
  const std::string words = message && *message ? std::string(message) : ErrorWords(error);
  // Error -5 with the message "x" is kept as "-5: x".
  W().alerts.push_back((error != 0 ? std::to_string(error) + ": " : std::string()) + words);
  // An alert becomes the refusal only if no failure or alert came before it.
  if (W().refusal.words.empty()) W().refusal = {W().alerts.back(), true};
}

int32_t U_strcmp(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : ""); }

void U_TruncateString(int16_t maxChars, char* text) {
  Log("U_TruncateString", "%d, \"%s\"", maxChars, text ? text : "");
  if (!text || maxChars < 1 || std::strlen(text) <= size_t(maxChars)) return;
  // The mark replaces the last character kept, so the result is exactly maxChars bytes: "abcdefgh"
  // cut to 5 is "abcd" and the mark. The text is longer than maxChars here, so the closing zero
  // fits.
  text[maxChars - 1] = char(0xC9);
  text[maxChars] = 0;
}

int16_t U_CharByte(const char*, int16_t) { return 0; }

void DrawQuickText(const char* line, int16_t v) {
  Log("DrawQuickText", "\"%s\", %d", line ? line : "", v);
  orv::FontInfo info{};
  GetFontInfo(&info);
  // v is the top of the line, while text is drawn from its baseline: v 20 with an ascent of 9
  // draws at 29.
  _MoveTo(0, int16_t(v + info.ascent));
  _DrawText(line, 0, int16_t(std::min<size_t>(std::strlen(line), 0x7FFF)));
}

void GetFontStyleSheet(int16_t index, orv::gp::FontStyleSheet* out) {
  Log("GetFontStyleSheet", "%d", index);
  *out = index == 1 ? orv::gp::FontStyleSheet{0, 9, 0} : orv::gp::FontStyleSheet{0, 12, 0};
}

orv::HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* title, uint32_t style, int32_t x,
                          int32_t y, int32_t width, int32_t height, orv::HWND parent, uint32_t menu, void* instance,
                          void*) {
  Log("CreateWindowExA", "0x%X, \"%s\", \"%s\", 0x%08X, %d, %d, %d, %d, %u, %u, %s", exStyle,
      className ? className : "", title ? title : "", style, x, y, width, height, parent, menu,
      instance == hExeInst ? "hExeInst" : "?");
  NativeWindow n;
  n.exStyle = exStyle;
  n.style = style;
  n.className = className ? className : "";
  n.title = title ? title : "";
  n.x = x;
  n.y = y;
  n.width = width;
  n.height = height;
  n.parent = parent;
  // Numbers start at 0x10001, well away from 0, which SetBkColor looks up for a null context.
  const orv::HWND id = W().nextWindow++;
  W().natives[id] = n;
  return id;
}

int32_t SetWindowLongA(orv::HWND window, int32_t index, int32_t value) {
  Log("SetWindowLongA", "0x%X, %d", window, index);
  const auto it = W().natives.find(window);
  // The index is a byte offset to one of two 32-bit values: 0 is longs[0] and 4 is longs[1]. A bad
  // window or index returns 0, which looks the same as a former value of 0.
  if (it == W().natives.end() || (index != 0 && index != 4)) return 0;
  const int32_t before = it->second.longs[index / 4];
  it->second.longs[index / 4] = value;
  return before;
}

int32_t GetWindowLongA(orv::HWND window, int32_t index) {
  const auto it = W().natives.find(window);
  return it == W().natives.end() || (index != 0 && index != 4) ? 0 : it->second.longs[index / 4];
}

void* GetDC(orv::HWND window) {
  Log("GetDC", "0x%X", window);
  // The context is the window's number itself, so nothing is allocated and ReleaseDC has only to
  // check that the two match.
  return W().natives.count(window) ? reinterpret_cast<void*>(uintptr_t(window)) : nullptr;
}

int32_t ReleaseDC(orv::HWND window, void* dc) {
  Log("ReleaseDC", "0x%X", window);
  return dc && WindowOfDC(dc) == window ? 1 : 0;
}

uint32_t GetSysColor(int32_t index) {
  Log("GetSysColor", "%d", index);
  return index == 15 ? kButtonFaceColour : 0;
}

uint32_t SetBkColor(void* dc, uint32_t colour) {
  Log("SetBkColor", "0x%X, 0x%06X", dc ? WindowOfDC(dc) : 0u, colour);
  const auto it = W().natives.find(dc ? WindowOfDC(dc) : 0);
  if (it == W().natives.end()) return 0xFFFFFFFF;  // CLR_INVALID
  // The former colour is returned so that the caller can put it back.
  const uint32_t before = it->second.bkColor;
  it->second.bkColor = colour;
  return before;
}

}  // extern "C"
