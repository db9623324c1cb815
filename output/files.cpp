/*
 * Loads whole files, copied by ReadFileBytes or mapped by MapFileBytes, both through OpenForLoad,
 * which accepts only a regular file within kMaxBufferSize. OutputFolder writes, renames and
 * removes files only under names that PathFor accepts: relative, without "..", and with a parent
 * that lies inside the folder once links are resolved. Each of these operations checks its name
 * again at the moment it acts.
 */
#include "output/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvane {
namespace fs = std::filesystem;
namespace {

// Closes its descriptor when the scope ends; -1 means none.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string Quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}

// True when each non-empty component of outer equals the component at the same place in inner:
// "/out/x" is inside "/out/", but "/outer" is not inside "/out".
bool IsInside(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the trailing separator of "dir/"
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

namespace {

// Opens a file for loading into a scan buffer and returns its size.
std::int64_t OpenForLoad(const fs::path& path, Fd& f) {
  // The descriptor goes into the caller's Fd before any check can throw, so the caller's
  // destructor closes it on every path.
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) throw FileError("cannot open " + Quoted(path) + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw FileError("cannot read " + Quoted(path) + ": not a regular file");
  if (st.st_size > kMaxBufferSize)
    throw FileError(Quoted(path) + " is larger than the 2147483647 bytes a buffer holds");
  return st.st_size;
}

// Unmaps its range once, in the destructor; copying is deleted so no two stores unmap the same
// range.
class MappedStore final : public ByteStore {
 public:
  MappedStore(void* base, std::size_t size) : base_(base), size_(size) {}
  ~MappedStore() override { ::munmap(base_, size_); }
  MappedStore(const MappedStore&) = delete;
  MappedStore& operator=(const MappedStore&) = delete;
  Bytes data() const override { return {static_cast<const std::uint8_t*>(base_), size_}; }

 private:
  void* base_;
  std::size_t size_;
};

}  // namespace

std::vector<std::uint8_t> ReadFileBytes(const fs::path& path) {
  Fd f{-1};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(OpenForLoad(path, f)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(f.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError("cannot read " + Quoted(path) + ": " + std::strerror(errno));
    if (n == 0) break;  // the file shrank while it was read
    done += static_cast<std::size_t>(n);
  }
  // A file that shrank keeps only the bytes read, and anything past the fstat size is not read.
  bytes.resize(done);
  return bytes;
}

std::shared_ptr<const ByteStore> MapFileBytes(const fs::path& path) {
  Fd f{-1};
  const auto size = static_cast<std::size_t>(OpenForLoad(path, f));
  // mmap refuses a length of zero, so an empty file becomes an empty store; a mapping, once made,
  // outlives the descriptor that the Fd closes at return.
  if (size == 0) return std::make_shared<VectorStore>(std::vector<std::uint8_t>{});
  void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, f.fd, 0);
  if (base == MAP_FAILED)  // a file system without mappings: read it instead
    return std::make_shared<VectorStore>(ReadFileBytes(path));
  return std::make_shared<MappedStore>(base, size);
}

bool IsExistingFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

fs::path InProgramFolder(const fs::path& programFolder, const fs::path& path) {
  if (path.is_absolute() || programFolder.empty()) return path;
  return programFolder / path;
}

std::optional<fs::path> OutputFolder::PathFor(std::string_view name) const {
  // A leading '/' would make the join below drop folder_, and a trailing '/' or a last part "."
  // names a folder, so all of these are refused.
  if (name.empty() || name.front() == '/' || name.back() == '/') return std::nullopt;
  const fs::path relative{std::string(name)};
  if (relative.filename() == ".") return std::nullopt;
  for (const fs::path& part : relative)
    if (part == "..") return std::nullopt;
  const fs::path full = folder_ / relative;
  // A link inside the folder must not lead the file elsewhere.
  std::error_code ec;
  // weakly_canonical resolves links in the existing part of the path, so for "sub/x" with sub a
  // link elsewhere the parent lies outside base and the name is refused.
  const fs::path base = fs::weakly_canonical(folder_.empty() ? fs::path(".") : folder_, ec);
  if (ec) return std::nullopt;
  const fs::path parent =
      fs::weakly_canonical(full.parent_path().empty() ? fs::path(".") : full.parent_path(), ec);
  if (ec || !IsInside(parent, base)) return std::nullopt;
  return full;
}

fs::path OutputFolder::Checked(std::string_view name) const {
  const auto path = PathFor(name);
  if (!path)
    throw UnsafePathError("refusing to write '" + std::string(name) + "': it would lie outside " +
                          Quoted(folder_));
  return *path;
}

bool OutputFolder::Exists(std::string_view name) const {
  const auto path = PathFor(name);
  std::error_code ec;
  return path && fs::exists(fs::symlink_status(*path, ec));
}

fs::path OutputFolder::Write(std::string_view name, Bytes data) const {
  const fs::path path = Checked(name);
  // O_NOFOLLOW: a link planted under the name must not redirect the write.
  Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)};
  if (f.fd < 0) throw FileError("cannot create " + Quoted(path) + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(f.fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw FileError("cannot write " + Quoted(path) + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  // Taking the descriptor out of the Fd first lets a failing close be reported and keeps the
  // destructor from closing it again.
  const int fd = f.fd;
  f.fd = -1;
  if (::close(fd) != 0)
    throw FileError("cannot write " + Quoted(path) + ": " + std::strerror(errno));
  return path;
}

bool OutputFolder::RenameNoReplace(std::string_view from, std::string_view to) const {
  const auto src = PathFor(from);
  const auto dst = PathFor(to);
  // A name renamed onto itself, or any refusal by renameat2, returns false.
  if (!src || !dst || *src == *dst) return false;
  // renameat2 with RENAME_NOREPLACE refuses an existing target atomically.
  return ::renameat2(AT_FDCWD, src->c_str(), AT_FDCWD, dst->c_str(), RENAME_NOREPLACE) == 0;
}

void OutputFolder::Remove(std::string_view name) const {
  if (const auto path = PathFor(name)) {
    std::error_code ec;
    fs::remove(*path, ec);
  }
}

std::string NeutralisedNamePart(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '/' || out[i] == '\\' || out[i] == '\0') out[i] = '_';
    // Of two adjacent dots the first becomes '_', so no ".." survives: "..." turns into "__." and
    // "a..b" into "a_.b".
    if (i > 0 && out[i] == '.' && out[i - 1] == '.') out[i - 1] = '_';
  }
  return out;
}

}  // namespace korvane
