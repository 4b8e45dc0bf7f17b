// SPDX-License-Identifier: MIT
// Project files: a project as JSON (compositions, layers, streams, keys with their interpolation
// and tangents, the keyframe selection, the active layer). Stream values are in the host's
// internal units (scale 1.0 is 100 %); times are [value, scale] pairs, key times integers in the
// stream's keyTimeScale.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "assistant_host.h"

namespace orv::host::assist {

// A project file that cannot be read: the message names what is wrong and where.
class ProjectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Reads a layer's footage: a sequence at fps, or a still (fps then set to 0), its frames read as
/// they are asked for. Throws std::exception with a message naming the file.
using FootageReader = std::function<std::shared_ptr<FrameCache<SourceFrame>>(const std::string& path, double& fps)>;

/// Footage paths are taken relative to `baseDir` as the file system resolves it (links followed;
/// kept as written when it is empty) and read with
/// `footage`; a project naming footage without a reader is refused, and so is an unknown key or a
/// key given twice in one object. Effects are looked up among the installed effects; their
/// parameter streams missing from the file start at their defaults. An array longer than the
/// hosts hold (32767 layers in a composition, 32767 keys in a stream, 32768 streams in a layer)
/// is refused as it is read, before the rest of it.
ProjectValue ParseProject(const std::string& text, const std::string& baseDir = "",
                          const FootageReader& footage = {});
/// The project as compact JSON: no spaces, fields at the reader's defaults left out (an effect's
/// parameter stream at its default too), numbers in the shortest text that reads back the same.
/// Footage paths are written relative to `outDir` as the file system resolves it (as held when it
/// is empty; a relative one held leads from the current folder). A number that is not finite, a key time the reader refuses, or a name or path that is
/// not UTF-8 text cannot be read back: it throws ProjectError naming its path; so does a text past
/// kProjectFileLimit.
std::string ProjectToJson(const ProjectValue& project, const std::string& outDir = "");

/// The largest project file read or written. The writer's text is never longer than one it was
/// read from, so a project read always writes back; one grown past it is refused unwritten.
constexpr size_t kProjectFileLimit = size_t(64) << 20;

/// Nesting deeper than this is refused before the text is held: a project's own structure is about
/// ten levels deep, and deeper text would only cost memory.
constexpr size_t kProjectDepthLimit = 64;

/// Reads and checks a project file (a regular file: a FIFO or a device is refused unread), its
/// footage named from the folder the file really is in (a link to the file followed), or, where
/// that name from the root would be longer than a path may hold, from the file's folder as `path`
/// names it (no link to the file on the way); throws ProjectError ("FILE: where: what").
ProjectValue ReadProjectFile(const std::string& path, const FootageReader& footage = {});
/// Writes the project, footage relative to the folder the file really lands in, so that it reads
/// back however it is reached; throws ProjectError, the file untouched, when the project holds
/// what cannot be read back or the file cannot be written.
void WriteProjectFile(const std::string& path, const ProjectValue& project);
/// Refuses, before any work, what WriteProjectFile would refuse of the project as it stands (a
/// footage path that is not UTF-8 text as written from that file's folder); throws ProjectError.
void CheckProjectWritable(const std::string& path, const ProjectValue& project);

}  // namespace orv::host::assist
