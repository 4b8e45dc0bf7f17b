// SPDX-License-Identifier: MIT
#include "png_sequence.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "atomic_file.h"
#include "cli.h"
#include "png_io.h"

namespace fs = std::filesystem;

namespace orv::cli {
namespace {

// Where a name holds %0Nd: its place and N digits; no place (npos) when it holds none. A name
// with two is refused: only one could be numbered, the other would stay in the file's name.
struct NumberField {
  size_t at = std::string::npos;
  size_t digits = 0;
  explicit NumberField(const std::string& name) {
    for (size_t i = name.find("%0"); i != std::string::npos && i + 3 < name.size(); i = name.find("%0", i + 1))
      if (name[i + 2] >= '1' && name[i + 2] <= '9' && name[i + 3] == 'd') {
        if (at != std::string::npos)
          throw UsageError("\"" + name + "\": a sequence's name holds one frame number (%0Nd), not more");
        at = i, digits = size_t(name[i + 2] - '0');
      }
  }
  static constexpr size_t kLength = 4;  // "%0Nd"
};

std::string Padded(int32_t number, size_t digits) {
  std::string text = std::to_string(number);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

// The numbers of the files in the sequence's folder that the name gives, written as it writes
// them (0012 for %04d, not 012 or 00012); at most 9 digits, so every number fits.
std::vector<int32_t> FrameNumbers(const std::string& name, const NumberField& field) {
  const std::string prefix = name.substr(0, field.at), suffix = name.substr(field.at + NumberField::kLength);
  if (suffix.find('/') != std::string::npos)
    throw UsageError("\"" + name + "\": the frame number must be in the file's name, not in a folder's");
  const size_t slash = prefix.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
  const std::string stem = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  std::vector<int32_t> numbers;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.size() <= stem.size() + suffix.size() || file.compare(0, stem.size(), stem) != 0 ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string middle = file.substr(stem.size(), file.size() - stem.size() - suffix.size());
    if (middle.size() > 9 || !std::all_of(middle.begin(), middle.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const int32_t n = std::stoi(middle);
    if (Padded(n, field.digits) == middle) numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

}  // namespace

bool NamesSequence(const std::string& name) { return NumberField(name).at != std::string::npos; }

std::string SequenceFileName(const std::string& pattern, int32_t number) {
  const NumberField field(pattern);
  if (field.at == std::string::npos) return pattern;
  return pattern.substr(0, field.at) + Padded(number, field.digits) + pattern.substr(field.at + NumberField::kLength);
}

host::LayerSource ReadLayer(const std::string& name, double fps) {
  const NumberField field(name);
  if (field.at == std::string::npos) {
    host::LayerSource still;
    still.frames.push_back(ReadPng(name));  // moved in: a list would copy the picture
    return still;
  }
  if (fps <= 0) throw UsageError("\"" + name + "\" is a PNG sequence: give its rate with --fps");
  const std::vector<int32_t> numbers = FrameNumbers(name, field);
  if (numbers.empty()) throw UsageError("\"" + name + "\": no frames (no file such as " + SequenceFileName(name, 0) + ")");
  for (size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i] != numbers.front() + int32_t(i))
      throw UsageError("\"" + name + "\": frame " + SequenceFileName(name, numbers.front() + int32_t(i)) +
                       " is missing (the sequence runs from " + std::to_string(numbers.front()) + " to " +
                       std::to_string(numbers.back()) + ")");
  // Every frame must be a file to read, a FIFO or a device refused before any work, though each is
  // read only when it is asked for.
  for (const int32_t number : numbers)
    if (const std::string file = SequenceFileName(name, number), why = host::KindRefusal(file); !why.empty())
      throw UsageError(file + ": " + why);
  // Frames are read as they are asked for: the first now, whose size every other must have.
  auto size = std::make_shared<std::pair<int32_t, int32_t>>(-1, -1);
  auto read = [name, from = numbers.front(), size](int32_t index) {
    const std::string file = SequenceFileName(name, from + index);
    host::Image frame = ReadPng(file);
    if (size->first < 0) *size = {frame.width, frame.height};
    if (frame.width != size->first || frame.height != size->second)
      throw UsageError(file + ": " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
                       " pixels, where the sequence's first frame has " + std::to_string(size->first) + " x " +
                       std::to_string(size->second));
    return frame;
  };
  host::LayerSource source{{}, fps, numbers.front(),
                           std::make_shared<host::FrameCache<host::Image>>(int32_t(numbers.size()), read)};
  source.reader->Get(0);
  return source;
}

}  // namespace orv::cli
