/*
 * Finds and copies out the movie appended to a Flash projector, using the trailer described in the
 * header. Details is the one parser: ReadProjectorDetails and ExtractMovie both open the file
 * read-only through File, which closes its descriptor on scope exit, and pass it to Details, which
 * checks "MZ", the trailer mark and the length and works out the movie's byte range. ShowDetails
 * turns those details into label captions; ExtractMovie copies the range in blocks to the output,
 * removes it on failure and reports the result as an outcome for a message box.
 */
#include "plugins/fennick/projector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/winapi.h"
#include "engine/bytes.h"

namespace korvane::fennick {
namespace {

class File {
 public:
  // Takes ownership of a descriptor that may be negative after a failed open; the destructor
  // closes only a valid one, and copying is deleted so it is never closed twice.
  explicit File(int fd) : fd_(fd) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return fd_; }
  // False unless all n bytes at the offset were read.
  bool ReadAt(std::int64_t offset, void* out, std::size_t n) const {
    auto* p = static_cast<std::uint8_t*>(out);
    while (n > 0) {
      // pread leaves the file position alone, so reads need no seeking; a short read continues
      // where it stopped, and end of file (0) or an error other than EINTR returns false.
      const ssize_t got = ::pread(fd_, p, n, offset);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
      offset += got;
    }
    return true;
  }

 private:
  int fd_;
};

std::optional<ProjectorDetails> Details(const File& file) {
  struct stat st {};
  // Only regular files qualify, so a directory or device is refused before any read.
  if (::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  ProjectorDetails d;
  d.fileSize = st.st_size;
  std::uint8_t mz[2];
  if (!file.ReadAt(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z') return std::nullopt;
  std::uint8_t trailer[8];
  // The trailer is the last 8 bytes: the mark at 0, the movie length at 4.
  if (d.fileSize < 8 || !file.ReadAt(d.fileSize - 8, trailer, 8)) return std::nullopt;
  if (LE32(Bytes(trailer, 8), 0) != kTrailerMark) return std::nullopt;
  d.movieLength = LE32(Bytes(trailer, 8), 4);
  // A length that reaches before the start of the file is no projector's.
  if (d.movieLength > d.fileSize - 8) return std::nullopt;
  // Example: 100 bytes of player, a 2048-byte movie and the trailer make F = 2156, so to = 2148
  // and from = 100.
  d.to = d.fileSize - 8;
  d.from = d.to - d.movieLength;
  std::uint8_t signature[3];
  // A movie shorter than 3 bytes, or unreadable there, counts as uncompressed rather than failing.
  d.compressed = d.movieLength >= 3 && file.ReadAt(d.from, signature, 3) &&
                 std::memcmp(signature, "CWS", 3) == 0;
  return d;
}

std::string Decimal(std::int64_t v) {
  return std::to_string(v);
}

}  // namespace

std::optional<ProjectorDetails> ReadProjectorDetails(const std::string& path) {
  File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd() < 0) return std::nullopt;
  return Details(file);
}

void ShowDetails(DetailLabels& labels, const ProjectorDetails& d) {
  if (d.compressed) labels.signature = "Signature: CWS";
  labels.dataSize =
      "Data Size: " + IntToText(static_cast<std::int32_t>(d.movieLength / 1024)) + " KB";
  labels.fromOffset = "From Offset: " + Decimal(d.from);
  labels.toOffset = "To Offset: " + Decimal(d.to);
}

std::string OutputPathFromSavePrompt(const std::string& chosen) {
  return chosen + ".swf";
}

ExtractOutcome ExtractMovie(const std::string& projector, const std::string& output) {
  ExtractOutcome outcome;
  File in(::open(projector.c_str(), O_RDONLY | O_CLOEXEC));
  // Open and parse failures leave kind Nothing, so the dialog shows nothing; detail carries the
  // reason.
  if (in.fd() < 0) {
    outcome.detail = "cannot open \"" + projector + "\": " + std::strerror(errno);
    return outcome;
  }
  const std::optional<ProjectorDetails> d = Details(in);
  if (!d) {
    outcome.detail = "\"" + projector + "\" is not a projector";
    return outcome;
  }
  // The output is created only after the input is known to be a projector, so a non-projector
  // leaves no file; O_TRUNC cuts down an existing longer file.
  File out(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.fd() < 0) {
    outcome.detail = "cannot create \"" + output + "\": " + std::strerror(errno);
    return outcome;
  }
  // Copied in blocks: the same bytes as one allocation of L, without holding them all.
  std::vector<std::uint8_t> block(1 << 16);
  // Each pass copies at most 64 KiB: a 200000-byte movie takes three full blocks and one of 3392
  // bytes.
  std::int64_t at = d->from;
  std::string failure;
  while (at < d->to && failure.empty()) {
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(d->to - at, static_cast<std::int64_t>(block.size())));
    if (!in.ReadAt(at, block.data(), n)) {
      failure = "cannot read \"" + projector + "\"";
      break;
    }
    std::size_t done = 0;
    while (done < n) {
      // write may take fewer bytes than asked; the loop resumes at the remainder, retries on EINTR
      // and treats a zero-byte write as out of space.
      const ssize_t w = ::write(out.fd(), block.data() + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        failure = "cannot write \"" + output + "\": " + std::strerror(w < 0 ? errno : ENOSPC);
        break;
      }
      done += static_cast<std::size_t>(w);
    }
    at += static_cast<std::int64_t>(n);
  }
  // fsync makes the data reach storage before success is reported; EINVAL and EROFS, returned for
  // files that cannot be synced, are not counted as failures.
  if (failure.empty() && ::fsync(out.fd()) != 0 && errno != EINVAL && errno != EROFS)
    failure = "cannot write \"" + output + "\": " + std::strerror(errno);
  // A half-written movie is no success: it is removed and the failure is reported.
  if (!failure.empty()) ::unlink(output.c_str());
  // Success also needs the output to still exist; otherwise the outcome is Failed with the generic
  // message and the reason in detail.
  if (failure.empty() && PathExists(output)) {
    outcome.kind = ExtractOutcome::Kind::Extracted;
    outcome.text = "SWF File Extracted Successfuly!";
    outcome.caption = "SWF Extractor";
  } else {
    outcome.kind = ExtractOutcome::Kind::Failed;
    outcome.text = "oOPSs!, Something Went Wrong!";
    outcome.caption = "Error";
    outcome.detail = failure.empty() ? "\"" + output + "\" is missing after writing" : failure;
  }
  return outcome;
}

}  // namespace korvane::fennick
