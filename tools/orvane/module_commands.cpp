// SPDX-License-Identifier: MIT
// Commands that read modules: list, info, params, about.
#include <cstdio>
#include <sstream>

#include "classlib/dialog_items.h"
#include "commands.h"
#include "dialog_answers.h"
#include "effect_host.h"
#include "mac_roman.h"
#include "param_text.h"

namespace orv::cli {
namespace {

// Answers true once the help is printed. The commands below call it before anything else and then
// return 0, so asking for help needs no module and opens no file.
bool Help(Args& args, const char* text) {
  if (!TakeHelp(args)) return false;
  std::printf("%s", text);
  return true;
}

// Names just the first word left over. A caller passes what follows the module's name, so an empty
// list is the normal case.
void NoMoreArgs(const Args& args) {
  if (!args.empty()) throw UsageError("unexpected argument \"" + args.front() + "\"");
}

// The about text's lines end in carriage returns and carry trailing blanks; shown without them,
// in UTF-8.
std::string Printable(const std::string& s) {
  // Converted before the scan, which is sound byte by byte: in UTF-8 the bytes of a longer
  // character are all 0x80 or above, so none can pass for a return or a blank. "Blur  \rv1 "
  // becomes "Blur", a line feed and "v1"; removal stops at the previous line feed, so empty lines
  // stay.
  std::string out;
  for (char c : host::MacRomanToUtf8(s)) {
    if (c == '\r' || c == '\n') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      c = '\n';
    }
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A module's text in quotes and UTF-8, its carriage returns shown as \r (dialog texts end lines
// with them).
std::string Quoted(const std::string& text) {
  std::string quoted(1, '"');
  for (char c : host::MacRomanToUtf8(text)) {
    if (c == '\r') quoted += "\\r";
    else quoted += c;
  }
  quoted += '"';
  return quoted;
}

// A property value as text: codes and strings by the key's known type, other values in hex.
std::string DescribeProperty(const host::Property& p) {
  // The keys with a known type are tested before the sizes: a four-byte "kind" would otherwise be
  // shown as a hex number instead of its four letters.
  const std::string key = host::CodeToString(p.key);
  std::ostringstream s;
  if (key == "kind") return host::CodeToString(p.AsU32());
  if (key == "name" || key == "catg" || key == "eMNA") return Quoted(p.AsCountedString());
  if (key == "wx86") return Quoted(p.AsCString());
  if (p.value.size() == 2) {
    s << "0x" << std::hex << p.AsU16();
    return s.str();
  }
  if (p.value.size() == 4) {
    s << "0x" << std::hex << p.AsU32();
    return s.str();
  }
  // Other sizes are shown byte by byte, two digits each: 1, 10, 255 gives "01 0a ff ". The int()
  // matters, since a uint8_t would be streamed as a character. An empty value gives an empty text.
  for (uint8_t b : p.value) s << std::hex << (b < 16 ? "0" : "") << int(b) << ' ';
  return s.str();
}

std::shared_ptr<host::LoadedEffect> LoadEffect(Args& args) {
  const std::string dir = TakePluginDir(args);
  RefuseUnknownOptions(args);
  if (args.empty()) throw UsageError("which module?");
  const std::string path = ResolveModule(args.front(), dir);
  // The name is dropped here, so whatever remains in `args` is surplus for the caller to refuse.
  args.erase(args.begin());
  return host::LoadedEffect::Load(path);
}


// A number field's limit as its resource writes it (0.00000001, not 1e-08).
std::string Number(double v) {
  char text[64];
  // Ten decimals, then the zeros at the end go: 0.00000001 is first "0.0000000100". For 100 the
  // text is "100.0000000000"; the point stops the loop, so the zeros of the whole part survive,
  // and the point itself is removed last.
  std::snprintf(text, sizeof text, "%.10f", v);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// One line per item: number, kind, label, value (as the dialog opens when `values` holds it, else
// as the resources give it) and what the dialog checks.
void PrintDialog(const host::assist::ModuleDialog& dialog, const std::string& path,
                 const std::vector<host::assist::ItemSnapshot>* values = nullptr) {
  using host::assist::ItemSpec;
  std::printf("%s, DLOG %d (--dialog ITEM=VALUE or \"LABEL=VALUE\"):\n",
              DialogName(dialog.title, host::ReadPropertyList(path).Name()).c_str(), dialog.id);
  for (const host::assist::DialogItem& item : dialog.items) {
    const ItemSpec& spec = item.spec;
    // Items are numbered from 1 and snapshots from 0, so item 3 reads snapshot 2. Null, when no
    // values were given or the item lies past them, sends the choices below back to the resources.
    const host::assist::ItemSnapshot* now =
        values && size_t(item.item) <= values->size() ? &(*values)[size_t(item.item) - 1] : nullptr;
    const std::string kind = now ? now->kind : host::assist::KindName(spec.kind);
    // Entries present when the dialog opened win over those of the resource, which serve when the
    // snapshot has none.
    const std::vector<std::string>& entries = now && !now->popupItems.empty() ? now->popupItems : item.entries;
    std::ostringstream line;
    line << item.item << "  " << kind;
    // A static item has no value column, so its own text is shown in the label's place.
    if (!item.label.empty()) line << "  " << Quoted(spec.kind == ItemSpec::Static ? spec.text : item.label);
    if (kind == "edit" || kind == "number") line << "  value " << Quoted(now ? now->text : spec.text);
    // Check boxes, radio buttons and pop-ups show a value only from a snapshot. A pop-up's must be
    // above 0, as its entries are numbered from 1.
    if (((kind == "checkbox" || kind == "radio") && now) || (kind == "popup" && now && now->value > 0))
      line << "  value " << now->value;
    // The range comes from the resource even when the value comes from a snapshot. Limits 0 and
    // 100 without decimals read "0 to 100, whole numbers".
    if (kind == "number")
      line << "  " << Number(spec.minimum) << " to " << Number(spec.maximum) << (spec.decimals ? "" : ", whole numbers");
    if (kind == "edit" || kind == "number") line << ", at most " << spec.maxLength << " characters";
    if (kind == "popup" && !entries.empty()) {
      line << "  entries:";
      for (size_t i = 0; i < entries.size(); ++i) line << " " << i + 1 << "=" << host::MacRomanToUtf8(entries[i]);
    }
    // Hidden takes precedence, so an item both hidden and disabled is marked once. A disabled
    // static text gets no mark, as it takes no input anyway.
    if (spec.hidden) line << "  (hidden)";
    else if (!spec.enabled && spec.kind != ItemSpec::Static) line << "  (disabled)";
    std::printf("%s\n", line.str().c_str());
  }
}

}  // namespace

int RunList(Args args) {
  if (Help(args, "usage: orvane list [DIR | --plugins DIR]\nLists the modules of a plug-in folder (default: the "
                 "built one) with their kind, name and category, read from their property lists.\n"))
    return 0;
  // Taken out before the unknown options are refused, so that what remains in `args` can only be
  // the folder and surplus words.
  const std::vector<std::string> given = TakeSingleOption(args, "plugins");
  RefuseUnknownOptions(args);
  if (!given.empty() && !args.empty()) throw UsageError("the folder is given twice: as DIR and with --plugins");
  const std::string dir = !given.empty() ? given.front() : args.empty() ? DefaultPluginDir() : args.front();
  // More than one word gets here only when the first was used as the folder; the second is the one
  // named in the refusal.
  if (args.size() > 1) NoMoreArgs(Args(args.begin() + 1, args.end()));
  const std::vector<std::string> files = ModuleFiles(dir);
  if (files.empty()) throw UsageError(dir + ": holds no modules (no file there is named *.so)");
  for (const std::string& file : files) {
    // Caught per file: one that is no module gets its own line and the listing goes on, still with
    // status 0.
    try {
      const host::PropertyList list = host::ReadPropertyList(file);
      host::CheckLoadableFile(file);
      const host::Property* catg = list.Find(host::StringToCode("catg"));
      std::printf("%-4s  %-32s  %-14s  %s\n", list.Kind().c_str(), host::MacRomanToUtf8(list.Name()).c_str(),
                  catg ? host::MacRomanToUtf8(catg->AsCountedString()).c_str() : "", file.c_str());
    } catch (const host::ModuleError& e) {
      std::printf("????  (not a module: %s)\n", e.what());
    }
  }
  return 0;
}

// Makes no check of the module's kind: effects and assistants are described alike.
int RunInfo(Args args) {
  if (Help(args, "usage: orvane info MODULE [--plugins DIR]\nPrints a module's property list, decoded, in file "
                 "order. The module is not loaded.\n"))
    return 0;
  const std::string dir = TakePluginDir(args);
  RefuseUnknownOptions(args);
  if (args.empty()) throw UsageError("which module?");
  const std::string path = ResolveModule(args.front(), dir);
  NoMoreArgs(Args(args.begin() + 1, args.end()));
  const host::PropertyList list = host::ReadPropertyList(path);
  std::printf("%s: %zu properties\n", path.c_str(), list.properties.size());
  for (const host::Property& p : list.properties)
    std::printf("  %s  %s\n", host::CodeToString(p.key).c_str(), DescribeProperty(p).c_str());
  return 0;
}

int RunParams(Args args) {
  if (Help(args, "usage: orvane params MODULE [--plugins DIR]\nLists an effect's parameters: number, name, kind, "
                 "range, default and choices. For an assistant, or an effect with an options dialog, also\n"
                 "lists its dialog's items: number, kind, label, value and the range the dialog checks; --dialog\n"
                 "takes an item by its number or its label.\n"))
    return 0;
  const std::string dir = TakePluginDir(args);
  RefuseUnknownOptions(args);
  if (args.empty()) throw UsageError("which module?");
  const std::string path = ResolveModule(args.front(), dir);
  NoMoreArgs(Args(args.begin() + 1, args.end()));
  const host::PropertyList properties = host::ReadPropertyList(path);
  const std::string name = host::MacRomanToUtf8(properties.Name());
  // Only an effect is loaded and opened. For other kinds the dialogs are read from the file, so
  // PrintDialog gets no snapshots and shows the resources' values.
  if (properties.Kind() != "eFKT") {
    const std::vector<host::assist::ModuleDialog> dialogs = host::assist::ReadModuleDialogs(path);
    for (const host::assist::ModuleDialog& dialog : dialogs) PrintDialog(dialog, path);
    if (dialogs.empty()) std::printf("%s has no parameters and no dialog\n", name.c_str());
    return 0;
  }
  host::EffectSession session(host::LoadedEffect::Load(path));
  session.Open();
  std::printf("0  (the layer)\n");
  // Number 0 is the layer, which the session's list leaves out, so entry i is printed as i + 1.
  for (size_t i = 0; i < session.params().size(); ++i) {
    const host::ParamState& p = session.params()[i];
    const std::string described = host::DescribeParam(p);
    std::printf("%zu  \"%s\"  %s%s%s\n", i + 1, host::MacRomanToUtf8(p.KnownAs()).c_str(), host::ParamKindName(p.definition.kind),
                described.empty() ? "" : "  ", described.c_str());
  }
  if ((session.startupFlags() & OutHasOptions) == 0) {
    if (session.params().empty()) std::printf("%s has no parameters besides the layer and no options dialog\n", name.c_str());
    return 0;
  }
  // The dialog's values as it opens for this instance: run it and cancel.
  host::assist::ResetDialogRuntime();
  // The Escape must be scripted before OptionsDialog runs, for the dialog to find it. The reset
  // comes first, so that the history read below holds this run alone.
  host::assist::ScriptDialog(0, {{host::assist::DialogAction::Escape}});
  session.OptionsDialog();
  CheckDialogResources(name, "its items are not listed");
  // The snapshot used is that of the last dialog shown, taken at its entry and so before the
  // Escape. If none was shown, the items are listed with their resources' values.
  const std::vector<host::assist::DialogRecord>& shown = host::assist::DialogHistory();
  for (const host::assist::ModuleDialog& dialog : host::assist::ReadModuleDialogs(path))
    PrintDialog(dialog, path, shown.empty() ? nullptr : &shown.back().atEntry);
  return 0;
}

int RunAbout(Args args) {
  if (Help(args, "usage: orvane about MODULE [--plugins DIR]\nPrints an effect's about text.\n")) return 0;
  const std::string dir = TakePluginDir(args);
  RefuseUnknownOptions(args);
  if (args.empty()) throw UsageError("which module?");
  const std::string path = ResolveModule(args.front(), dir);
  // The keyframe assistants keep no about text: say what the module is and what runs it.
  const host::PropertyList properties = host::ReadPropertyList(path);
  // Decided from the property list, before any loading, so an assistant is refused with a useful
  // hint instead of being opened as an effect.
  if (properties.Kind() == "QZgp")
    throw UsageError(host::MacRomanToUtf8(properties.Name()) +
                     " is a keyframe assistant, which has no about text (orvane params shows its dialog, "
                     "orvane assist runs it)");
  auto module = LoadEffect(args);
  NoMoreArgs(args);
  host::EffectSession session(module);
  session.Open();
  std::printf("%s\n", Printable(session.About()).c_str());
  return 0;
}

}  // namespace orv::cli
