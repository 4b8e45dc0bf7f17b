// SPDX-License-Identifier: MIT
// The dialog resources of an effect's options dialog as the toolbox's dialog manager reads them
// and as the front end derives the dialog's labels from them. The resources go into a module file
// of their own, whose dialogs `params` lists and whose labels the answers may name (--dialog
// LABEL=VALUE); then the toolbox, with them as the current resources, builds the dialog, its
// popup menu and a combo box over its first user item, as an effect does, and runs it modally on
// the answers until OK or Cancel. Input: DLOG 128, DITL, MNUU and the answers (one a line),
// separated by "----".
#include <elf.h>

#include <cstdio>
#include <cstring>

#include "commands.h"
#include "dialog_answers.h"
#include "dialog_input.h"
#include "toolbox_dialog_hooks.h"

namespace {

using namespace orv;
using fuzz::Bytes;

constexpr int16_t kDialogId = 128, kMenuId = 128;

void Append(Bytes& out, const void* p, size_t n) {
  out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}

void Align4(Bytes& out) { out.resize((out.size() + 3) & ~size_t{3}); }

// A module file as the loaders read it: a 32-bit x86 shared object whose `orvane_rsrc` section
// holds the resources; nothing in it runs.
Bytes ModuleFile(const std::vector<host::Resource>& resources) {
  Bytes rsrc;
  for (const host::Resource& r : resources) {
    const uint32_t head[5] = {0x5253524F, 0, uint32_t(r.id), r.language, uint32_t(r.bytes.size())};  // "ORSR"
    const size_t at = rsrc.size();
    Append(rsrc, head, sizeof head);
    std::memcpy(rsrc.data() + at + 4, r.type.data(), 4);
    Append(rsrc, r.bytes.data(), r.bytes.size());
    Align4(rsrc);
  }
  static const char names[] = "\0.shstrtab\0orvane_rsrc";
  Elf32_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = ELFCLASS32;
  eh.e_ident[EI_DATA] = ELFDATA2LSB;
  eh.e_ident[EI_VERSION] = EV_CURRENT;
  eh.e_type = ET_DYN;
  eh.e_machine = EM_386;
  eh.e_version = EV_CURRENT;
  eh.e_ehsize = sizeof eh;
  eh.e_shentsize = sizeof(Elf32_Shdr);
  eh.e_shnum = 3;
  eh.e_shstrndx = 1;
  Bytes file(sizeof eh);
  Elf32_Shdr sections[3]{};
  sections[1] = {1, SHT_STRTAB, 0, 0, Elf32_Off(file.size()), sizeof names, 0, 0, 1, 0};
  Append(file, names, sizeof names);
  Align4(file);
  sections[2] = {11, SHT_PROGBITS, SHF_ALLOC, 0, Elf32_Off(file.size()), Elf32_Word(rsrc.size()), 0, 0, 4, 0};
  Append(file, rsrc.data(), rsrc.size());
  Align4(file);
  eh.e_shoff = Elf32_Off(file.size());
  Append(file, sections, sizeof sections);
  std::memcpy(file.data(), &eh, sizeof eh);
  return file;
}

// Enter is OK and Command-period Cancel, as the effects' filters have it.
uint8_t Filter(DialogPtr, EventRecord* event, int16_t* item) {
  if (event->what != kKeyDown) return 0;
  const char c = char(event->message & 0xFF);
  if (c == 3) *item = 1;
  else if (c == '.' && (event->modifiers & kCmdKey)) *item = 2;
  else return 0;
  return 1;
}

struct Setup {
  host::Resource propertyList;  // a module's, so `params` lists the dialogs without loading it
  Setup() {
    for (host::Resource& r : host::ReadModuleResources(ORVANE_FUZZ_DIR "/module_file/corpus/Zezududi.so"))
      if (r.type == "PIPL") propertyList = std::move(r);
    if (!std::freopen("/dev/null", "w", stdout)) fuzz::Fault("cannot quiet the standard output");
  }
};

// What the front end makes of the resources: `params` lists the dialog's items and labels; the
// answers given by label are looked up there. Returns the answers resolved, or none when refused.
host::assist::DialogScript FrontEnd(const std::string& module, const Bytes& answerLines) {
  cli::Args args{module};
  try {
    cli::RunParams(args);
  } catch (const cli::UsageError&) {
  } catch (const host::ModuleError&) {
  } catch (const host::assist::ResourceError&) {
  }
  args.clear();
  const std::string_view text = fuzz::Text(answerLines);
  for (size_t at = 0; at < text.size();) {
    const size_t nl = std::min(text.find('\n', at), text.size());
    args.push_back("--dialog");
    args.emplace_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  try {
    std::vector<cli::NamedFile> read;
    return cli::ResolveDialogAnswers(cli::TakeDialogAnswers(args, read), module);
  } catch (const cli::UsageError&) {
  } catch (const host::ModuleError&) {
  } catch (const host::assist::ResourceError&) {
  }
  return {};
}

// The items as an effect walks them before the dialog shows: texts read and written back, values
// set, a combo box over the first user item filled from the popup menu.
void PrepareItems(DialogPtr dialog, MenuRef menu) {
  bool comboMade = false;
  for (int16_t n = 1;; ++n) {
    int16_t type = 0;
    Handle h = nullptr;
    Rect16 box{};
    GetDialogItem(dialog, n, &type, &h, &box);
    if (!h) break;
    uint8_t text[256];
    switch (type & 0x7F) {
      case kItemEdit:
        GetDialogItemText(h, text);
        SetDialogItemText(h, text);
        SelectDialogItemText(dialog, n, 0, 0x7FFF);
        break;
      case kItemCheckBox:
      case kItemRadio: SetControlValue(h, int16_t(!GetControlValue(h))); break;
      case kItemUser:
        if (comboMade || !menu) break;
        comboMade = true;
        {
          HWND window = 0;
          std::memcpy(&window, static_cast<const uint8_t*>(*dialog->windowData) + kWindowHandleAt, sizeof window);
          const HWND combo = CreateOneControl(window, 4, 127, &box, reinterpret_cast<const uint8_t*>("\0"), 0, 1);
          const HMENU native = (*menu)->nativeMenu;
          for (int32_t i = 0, count = GetMenuItemCount(native); i < count; ++i) {
            char name[256];
            GetMenuStringA(native, uint32_t(i), name, sizeof name, MF_BYPOSITION);
            SendMessageA(combo, CB_ADDSTRING, 0, int32_t(reinterpret_cast<uintptr_t>(name)));
          }
          SendMessageA(combo, CB_SETCURSEL, 0, 0);
        }
        break;
      default: break;
    }
  }
}

// The toolbox's run: the dialog built from the current resources and answered until it ends.
void RunDialog(host::assist::DialogScript answers) {
  cli::ScriptAnswers(std::move(answers));
  DialogPtr dialog = GetNewDialog(kDialogId, nullptr, reinterpret_cast<void*>(-1));
  if (!dialog) return;
  _SetPort(dialog);
  MenuRef menu = _GetMenu(kMenuId);
  if (menu) {
    AppendResMenu(menu, kFontResType);
    CalcMenuSize(menu);
    uint8_t text[256];
    for (int16_t i = 1; i <= 4; ++i) GetMenuItemText(menu, i, text);
  }
  PrepareItems(dialog, menu);
  _ShowWindow(dialog);
  // Every answer ends in a hit or is refused, and Cancel follows the last: the dialog ends within
  // one round an answer, and a few more for the events they make.
  int16_t item = 0;
  for (int round = 0; item != 1 && item != 2; ++round) {
    if (round > 100000) fuzz::Fault("the dialog did not end");
    ModalDialog(Filter, &item);
    int16_t type = 0;
    Handle h = nullptr;
    Rect16 box{};
    GetDialogItem(dialog, item, &type, &h, &box);
    if ((type & 0x7F) == kItemCheckBox) SetControlValue(h, int16_t(!GetControlValue(h)));
    if (menu && (type & 0x7F) == kItemUser) PopUpMenuSelect(menu, box.top, box.left, 1);
  }
  if (menu) DisposeHandle(reinterpret_cast<Handle>(menu));
  DisposeDialog(dialog);
  try {
    cli::CheckDialogsAnswered("the effect");
  } catch (const cli::UsageError&) {
  }
}

}  // namespace

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  static const Setup setup;
  const std::vector<Bytes> parts = Split(data, size, 4);
  std::vector<host::Resource> resources = DialogResources(kDialogId, parts[0], parts[1], parts[2]);
  resources.push_back({"MNUU", kMenuId, 0, parts[2]});  // the effect asks for its popup's menu itself

  std::vector<host::Resource> inFile = resources;
  inFile.push_back(setup.propertyList);
  const Bytes module = ModuleFile(inFile);
  host::assist::DialogScript answers = FrontEnd(WriteWorkFile("Effect.so", Text(module)), parts[3]);

  toolbox::Reset();
  host::assist::ResetDialogRuntime();
  std::vector<toolbox::ToolboxResource> current;
  for (host::Resource& r : resources) current.push_back({r.type, r.id, std::move(r.bytes)});
  toolbox::SetResources(std::move(current));
  RunDialog(std::move(answers));
  if (toolbox::ObserveDialogs().liveDialogs != 0) Fault("a dialog left alive after DisposeDialog");
  toolbox::Reset();
  host::assist::ResetDialogRuntime();
}
