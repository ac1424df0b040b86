// Writing an output file so that it is never lost or left half written:
// the text goes to a new file beside the target, which replaces the target
// only once all of it is on disk.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>

#include "converter/file_messages.h"

namespace melotab {

// Calls `write` with a stream into a new file beside `target` and renames
// that file over `target` once every write, the sync and the close have
// succeeded. A symlink as `target` is followed: the file it leads to is
// replaced and the link kept. A target that exists and is not a regular
// file is refused untouched. On failure `target` stays as it was, the new
// file is removed, and the result names `target` and the first error.
// SIGINT, SIGTERM, SIGHUP and SIGXFSZ (the file size limit passed) during
// the call remove the new file before the program ends as they would have
// ended it.
FileError WriteOutputFile(const std::filesystem::path& target, const std::function<void(std::ostream&)>& write);

}  // namespace melotab
