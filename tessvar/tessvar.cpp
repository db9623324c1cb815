// The detector library. Everything but DetectFile stays hidden, so the program's detection
// module linked in here never clashes with a host that carries its own copy.
#include "tessvar/tessvar.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>

#include "common/crc32.h"
#include "common/stream.h"
#include "common/winapi.h"
#include "sources/detect/identify.h"

namespace korvane {
namespace {

// Every text handed out is kept here until the library is unloaded; a set never moves the
// texts it holds, so the pointers stay valid across calls.
const char* ConstantText(const std::string& text) {
  static std::mutex lock;
  static std::set<std::string> texts;
  std::lock_guard<std::mutex> guard(lock);
  return texts.insert(text).first->c_str();
}

const char* Cause(const std::string& what, int error) {
  return ConstantText(what + ": " + std::strerror(error));
}

void Detect(TDetectResult& result, const std::string& path) {
  if (!PathExists(path)) {
    result.error = kTessvarFileNotFound;
    return;
  }
  result.error = nullptr;
  // An existing path that is no regular file (a folder, a device) has no content to name; a
  // wildcard that matched has no file of that very name.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    result.error = Cause("Cannot open the file", errno);
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    result.error = Cause("Cannot read the file", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return;
  }
  if (st.st_size > std::numeric_limits<std::int32_t>::max()) {
    result.error = Cause("Cannot read the file", EFBIG);
    return;
  }
  std::uint32_t crc = 0;
  try {
    crc = Crc32OfFile(path);
  } catch (const std::system_error& e) {
    result.error = Cause("Cannot read the file", e.code().value());
    return;
  }

  TFileStream file(path, 0);
  if (file.Handle() < 0) {
    result.error = Cause("Cannot open the file", file.OpenError());
    return;
  }
  const std::int32_t size = file.GetSize();
  TStringStream data;
  data.CopyFromStream(file, 0);
  // The streams do not report a short read; a copy shorter than the file is one.
  if (size < 0 || static_cast<std::int64_t>(data.DataString().size()) != size ||
      file.GetPosition() != size) {
    result.error = Cause("Cannot read the file", EIO);
    return;
  }
  result.size = size;
  result.crc = crc;

  const std::string& bytes = data.DataString();
  TMainResult found;
  // Empty data count as text here; the program names nothing when nothing is loaded.
  if (bytes.empty())
    found = {"Text File (TXT)", ".txt"};
  else
    found =
        IdentifyMainFile(Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  // The two "no result" cases of the chain leave both fields as the caller passed them.
  if (found.description.empty()) return;
  result.description = ConstantText(found.description);
  result.extension = ConstantText(found.extension);
}

}  // namespace
}  // namespace korvane

extern "C" __attribute__((visibility("default"))) void DetectFile(TDetectResult* result,
                                                                  const char* path) {
  if (result == nullptr) return;
  if (path == nullptr) {
    result->error = kTessvarFileNotFound;
    return;
  }
  // No exception may cross into a C caller.
  try {
    korvane::Detect(*result, path);
  } catch (const std::bad_alloc&) {
    result->error = "Out of memory.";
  } catch (...) {
    result->error = "Cannot read the file.";
  }
}
