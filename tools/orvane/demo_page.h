// SPDX-License-Identifier: MIT
// The demo's gallery page: cards grouped by family, each with its pictures, its settings and the
// command that reproduces it.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"

namespace orv::cli {

/// One picture of a panel: a file of the demo's folder and, for a result, the input picture it
/// must differ from.
struct DemoImage {
  std::string file = {};
  std::string input = {};  // empty for a picture that is itself an input
};

/// A row of a card: pictures side by side (one, or the frames of a strip) or a drawing, with what
/// made them.
struct DemoPanel {
  std::string caption = {};
  std::vector<DemoImage> images = {};
  std::vector<std::pair<std::string, std::string>> layers = {};  // a layer parameter's name, its picture
  std::string svg = {};  // an inline drawing in place of the pictures
  std::vector<std::string> settings = {};  // "NAME = VALUE", what differs from the defaults
  Args command = {};  // the orvane command that made the panel, without "orvane"
  std::string printed = {};  // what the command printed worth showing
  std::string text = {};  // a text that belongs to the run (a program)
  std::string error = {};  // why the panel could not be made
};

struct DemoCard {
  std::string module = {};  // the module's file name (Steadypoint: the command's name)
  std::string title = {};  // its display name
  std::string family = {};
  std::string about = {};  // one line on what it is for
  std::vector<DemoPanel> panels = {};
};

/// The families in page order, with their headings.
struct DemoFamily {
  const char* id;
  const char* heading;
};
inline constexpr DemoFamily kDemoFamilies[] = {
    {"channel", "Channel and matte tools"},     {"keying", "Keying"},
    {"distort", "Distortion and time"},         {"render", "Rendering and perspective"},
    {"obsolete", "Obsolete keyers and mattes"}, {"assistants", "Keyframe assistants"},
};

/// An argument as a shell reads it back: quoted when it holds anything but plain characters.
std::string ShellWord(const std::string& word);

/// The page's file name in the demo's folder.
inline constexpr char kDemoPage[] = "index.html";

/// Writes the page into the folder: a short introduction, then the cards family by family.
void WriteDemoPage(const std::filesystem::path& dir, const std::vector<DemoCard>& cards);

}  // namespace orv::cli
