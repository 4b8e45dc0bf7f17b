// SPDX-License-Identifier: MIT
// The page is plain HTML and CSS, readable offline: no script, nothing fetched. Every tag that
// the suite's check reads (cards and pictures) stands on a line of its own.
#include "demo_page.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace orv::cli {
namespace {

// The cards are turned into one HTML page, built in memory and written to disk in a single step at
// the end. WriteDemoPage goes through the families in order and writes the cards of each; a card
// writes its panels, and a panel its pictures, settings, command and output. Text from cards and
// panels passes through Escaped on its way out, except a panel's svg, which is markup already.
// Commands are first quoted for the shell and then escaped for HTML, so that what a reader copies
// from the page is the shell form.
constexpr char kStyle[] = R"(<style>
body{font:14px/1.4 sans-serif;margin:0 24px 40px;color:#222;background:#f4f4f2}
header{max-width:70em}
h2{margin:32px 0 8px;border-bottom:2px solid #bbb}
nav a{margin-right:1em}
.grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(460px,1fr));gap:16px;align-items:start}
.card{background:#fff;border:1px solid #ccc;border-radius:6px;padding:10px 12px}
.card h3{margin:0 0 2px}
.card h3 small{font-weight:normal;color:#777}
.about{margin:0 0 8px;color:#444}
.panel{border-top:1px solid #e4e4e4;padding-top:6px;margin-top:6px}
.row{display:flex;gap:6px;align-items:flex-start}
figure{margin:0;flex:1 1 0;min-width:0}
figcaption{font-size:12px;color:#666}
img,svg.drawing{display:block;max-width:100%;height:auto}
img{background:repeating-conic-gradient(#c8c8c8 0 25%,#fff 0 50%) 0 0/16px 16px}
.caption{margin:4px 0}
.settings{margin:2px 0;padding-left:18px;font-size:13px}
pre{white-space:pre-wrap;word-break:break-all;font-size:12px;margin:4px 0;padding:4px 6px;border-radius:4px}
pre.cmd{background:#272822;color:#f8f8f2}
pre.printed,pre.text{background:#eef}
.error{color:#b00;font-weight:bold}
</style>
)";

// Works in one pass over the input, so the ampersands it writes itself are not escaped again.
// Single quotes stay as they are, which is why attributes holding escaped text must be written in
// double quotes.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Quotes word by word, so a setting with a space in its name remains one argument when the line is
// pasted into a shell.
std::string CommandLine(const Args& command) {
  std::string line = "orvane";
  for (const std::string& word : command) line.append(" ").append(ShellWord(word));
  return line;
}

// An empty input means there is nothing to compare the picture with: it then gets the class
// "input" and no data-input attribute. The line breaks keep the img tag on a line of its own,
// which the suite's check needs.
void WriteFigure(std::ostream& page, const std::string& file, const std::string& input, const std::string& label) {
  page << "<figure>\n<img class=\"" << (input.empty() ? "input" : "result") << "\" src=\"" << Escaped(file) << "\"";
  if (!input.empty()) page << " data-input=\"" << Escaped(input) << "\"";
  page << " alt=\"" << Escaped(label) << "\">\n<figcaption>" << Escaped(label) << "</figcaption></figure>\n";
}

// The panel's inputs in a row (each once) with the pictures of its layer parameters, then its
// results: beside them for one result, a row below for the frames of a strip.
void WritePictures(std::ostream& page, const DemoPanel& panel) {
  std::vector<std::string> inputs;
  // Comparing with the last entry alone is enough, because frames made from the same picture
  // follow one another. Four Ripple frames from sample.png give one input, while Chronoshift's
  // four frames give four.
  for (const DemoImage& image : panel.images)
    if (!image.input.empty() && (inputs.empty() || inputs.back() != image.input)) inputs.push_back(image.input);
  const bool strip = panel.images.size() > 1;
  page << "<div class=\"row\">\n";
  // In a strip the file names tell the inputs apart; a single one is just labelled "input".
  for (const std::string& input : inputs) WriteFigure(page, input, "", strip ? input : "input");
  for (const auto& [name, file] : panel.layers) WriteFigure(page, file, "", name);
  // Ends the row of inputs and starts one for the frames. Without inputs the frames stay in the
  // first row.
  if (strip && !inputs.empty()) page << "</div>\n<div class=\"row\">\n";
  for (const DemoImage& image : panel.images)
    WriteFigure(page, image.file, image.input, image.input.empty() || strip ? image.file : "result");
  page << "</div>\n";
}

// Parts that are empty are left out, so a failed run shows its caption, error, settings and
// command but no pictures.
void WritePanel(std::ostream& page, const DemoPanel& panel) {
  page << "<div class=\"panel\">\n";
  // Written unescaped, so whoever fills it must supply finished markup.
  if (!panel.svg.empty()) page << panel.svg << "\n";
  if (!panel.images.empty()) WritePictures(page, panel);
  if (!panel.caption.empty()) page << "<p class=\"caption\">" << Escaped(panel.caption) << "</p>\n";
  if (!panel.error.empty()) page << "<p class=\"error\">" << Escaped(panel.error) << "</p>\n";
  if (!panel.settings.empty()) {
    page << "<ul class=\"settings\">";
    for (const std::string& s : panel.settings) page << "<li>" << Escaped(s) << "</li>";
    page << "</ul>\n";
  }
  if (!panel.text.empty()) page << "<pre class=\"text\">" << Escaped(panel.text) << "</pre>\n";
  if (!panel.command.empty()) page << "<pre class=\"cmd\">$ " << Escaped(CommandLine(panel.command)) << "</pre>\n";
  if (!panel.printed.empty()) page << "<pre class=\"printed\">" << Escaped(panel.printed) << "</pre>\n";
  page << "</div>\n";
}

// The module name is both the anchor's id and the data-module value, so it should be unique among
// the cards. It is repeated beside the title only where the two differ.
void WriteCard(std::ostream& page, const DemoCard& card) {
  page << "<article class=\"card\" id=\"" << Escaped(card.module) << "\" data-module=\"" << Escaped(card.module)
       << "\">\n<h3>" << Escaped(card.title);
  if (card.title != card.module) page << " <small>" << Escaped(card.module) << "</small>";
  page << "</h3>\n<p class=\"about\">" << Escaped(card.about) << "</p>\n";
  for (const DemoPanel& panel : card.panels) WritePanel(page, panel);
  page << "</article>\n";
}

}  // namespace

// Returns the word bare when it consists only of the listed characters, and otherwise in single
// quotes. Red Value=255 becomes 'Red Value=255' because of the space, and an empty word becomes ''
// so that it still counts as an argument.
std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                              "-_=.,/%:+#") == std::string::npos)
    return word;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the word closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// What "orvane" in the commands stands for: this program by its full path, and the command that
// makes the name mean it in a shell (through the project's launcher where there is one beside the
// build, for kernels that cannot run 32-bit programs themselves).
std::string ProgramNote() {
  char link[PATH_MAX];
  // readlink does not terminate what it writes, so one byte is held back for the zero set below.
  const ssize_t n = readlink("/proc/self/exe", link, sizeof link - 1);
  if (n <= 0) return "";
  link[n] = 0;
  char* real = realpath(link, nullptr);
  // The path copies the text, so the buffer that realpath allocated can be freed right after. If
  // realpath failed, the link's own text is used, and freeing null does nothing.
  const std::filesystem::path program = real ? real : link;
  std::free(real);
  // Three folders above the program's own: for /p/a/b/c/orvane this means /p/scripts/run32.
  const std::filesystem::path run32 = program.parent_path() / "../../../scripts/run32";
  std::error_code ec;
  // Each path is quoted here and the whole value again below, because the shell reads an alias
  // twice: once when it is defined and once when it is used.
  const std::string alias = std::filesystem::exists(run32, ec)
                                ? ShellWord(std::filesystem::weakly_canonical(run32, ec).string()) + " " + ShellWord(program.string())
                                : ShellWord(program.string());
  return " Here <code>orvane</code> is the program that wrote this page, <code>" + Escaped(program.string()) +
         "</code>; in a shell, <code>alias orvane=" + Escaped(ShellWord(alias)) + "</code> makes the name mean it "
         "(where the kernel cannot run 32-bit programs, the project's <code>scripts/run32</code> runs it).";
}

void WriteDemoPage(const std::filesystem::path& dir, const std::vector<DemoCard>& cards) {
  std::ostringstream page;
  page << "<!doctype html>\n<html lang=\"en\">\n<meta charset=\"utf-8\">\n"
       << "<title>Orvane: every module at a glance</title>\n"
       << kStyle << "<header>\n<h1>Orvane: every module at a glance</h1>\n"
       << "<p>Written by <code>orvane demo</code>: each image effect rendered on pictures the demo draws itself "
          "(a studio shot on a blue backdrop, its clean plate, a soft-edged cutout, maps and mattes), each keyframe "
          "assistant run on a small project and drawn as the keys it wrote. Pictures lie on a checkerboard, so "
          "what is transparent shows as the squares. The command under each picture made it: run it in this "
          "folder to make it again."
       << ProgramNote() << "</p>\n<nav>";
  for (const DemoFamily& f : kDemoFamilies) page << "<a href=\"#" << f.id << "\">" << f.heading << "</a>";
  page << "</nav>\n</header>\n";
  // Cards keep their given order within a family. One whose family matches no id is not written,
  // and a family without cards still gets its heading.
  for (const DemoFamily& f : kDemoFamilies) {
    page << "<section id=\"" << f.id << "\">\n<h2>" << f.heading << "</h2>\n<div class=\"grid\">\n";
    for (const DemoCard& card : cards)
      if (card.family == f.id) WriteCard(page, card);
    page << "</div>\n</section>\n";
  }
  page << "</html>\n";
  WriteWholeFile((dir / kDemoPage).string(), page.str());
}

}  // namespace orv::cli
