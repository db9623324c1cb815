// Reading another process's memory: into the scan buffer, or into a dump file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

#include "sources/process/access.h"

namespace korvane {

using process_detail::Pacer;
using process_detail::ProcessReader;
using process_detail::ReportFailure;
using process_detail::ShowSourcePanels;

namespace {

// The largest address value. It serves as "no upper bound" and as NextPage's saturated result at
// the top of the address space.
constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

// Pieces in which a read of the whole buffer is split, so that the host's messages are
// handled while a large block is read.
constexpr std::uint64_t kReadPiece = 4u << 20;

// Queried once and cached. A failing sysconf falls back to 4096, so page arithmetic never works
// with zero.
std::uint64_t PageSize() {
  static const std::uint64_t size = [] {
    const long n = ::sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<std::uint64_t>(n) : 4096u;
  }();
  return size;
}

// The first address of the page after the one holding address (kNoEnd past the last page).
std::uint64_t NextPage(std::uint64_t address) {
  const std::uint64_t page = PageSize();
  // The mask assumes a power-of-two page size. Example with 4096: address 0x1234 gives base 0x1000
  // and a next page at 0x2000.
  const std::uint64_t base = address & ~(page - 1);
  // Saturates instead of wrapping to 0 on the last page, so the page-skipping loops still advance
  // and end.
  return base > kNoEnd - page ? kNoEnd : base + page;
}

// Rounds to the nearest percent: (part·200 + whole) / (2·whole) is 100·part/whole plus one half,
// floored. Example: 1 of 3 gives 203/6 = 33, and 2 of 3 gives 403/6 = 67. The 128-bit product
// cannot overflow for any 64-bit part. The result is not capped, and a zero whole counts as done.
int PercentOf(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return 100;
  const unsigned __int128 scaled = static_cast<unsigned __int128>(part) * 200 + whole;
  return static_cast<int>(scaled / (static_cast<unsigned __int128>(whole) * 2));
}

// An ENOENT under /proc means the process is gone; say so rather than "no such file".
int ProcError(int error) {
  return error == ENOENT ? ESRCH : error;
}

// Writes until all n bytes are out, resuming after short writes and retrying on EINTR, with each
// call capped at 1 GiB. A write that returns zero sets errno to EIO, so a false result always
// leaves errno meaningful.
bool WriteAll(int fd, const std::uint8_t* data, std::uint64_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, std::min<std::uint64_t>(n, 1u << 30));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    data += w;
    n -= static_cast<std::uint64_t>(w);
  }
  return true;
}

// Owns one descriptor. The destructor closes it unless Close already has, so early returns do not
// leave it open.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Closes now; false (errno set) when the last writes could not be completed.
  bool Close() {
    // fd_ is cleared before closing, so the destructor never closes the same number again, even
    // when close fails.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The bar is set to full, then the status shows string 12 followed by string 25.
void ShowDone(ProcessHost& host) {
  host.SetProgress(100);
  host.SetStatusText(host.LanguageString(12) + " " + host.LanguageString(25));
}

}  // namespace

namespace process_detail {

// strerror gives the platform's text for error. The same text goes to the status line and, with
// the subject, to OperationFailed.
void ReportFailure(ProcessHost& host, const std::string& subject, int error) {
  const std::string text = std::strerror(error);
  host.SetStatusText(host.LanguageString(12) + " " + text);
  host.OperationFailed(subject, text);
}

std::string ProcessSubject(pid_t pid) {
  return "process " + std::to_string(pid);
}

void ShowSourcePanels(ProcessHost& host, std::uint64_t sizeBytes) {
  host.SetMainFileText(host.LanguageString(10) + " " + host.LanguageString(60));
  // Kilobytes are rounded down: 1 MiB shows as 1024 KB, and 1023 bytes as 0 KB.
  host.SetSizeText(host.LanguageString(11) + " " + std::to_string(sizeBytes / 1024) + " KB");
}

// With a positive interval, calls before next_ do nothing. next_ starts at the clock's epoch, so
// the first call reports. A zero interval reports every step.
void Pacer::Step(int progress) {
  if (interval_.count() > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + interval_;
  }
  host_.SetProgress(progress);
  host_.HandlePendingMessages();
}

int ProcessReader::Open(pid_t pid) {
  // Zero and negative values fail as a missing process before any file is touched.
  if (pid <= 0) return ESRCH;
  const std::string dir = "/proc/" + std::to_string(pid);
  struct stat st {};
  // The stat of /proc/pid tells a process that is gone (ENOENT, turned into ESRCH) from one that
  // exists but may not be read, which fails at the open below.
  if (::stat(dir.c_str(), &st) != 0) return ProcError(errno);
  // Opening the memory file applies the same access rules as reading it, so a process we may
  // not read is refused here with the platform's reason.
  const int fd = ::open((dir + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ProcError(errno);
  // pid_ and memFd_ are set only on success, so a failed Open leaves the reader unopened.
  memFd_ = fd;
  pid_ = pid;
  return 0;
}

ProcessReader::~ProcessReader() {
  if (memFd_ >= 0) ::close(memFd_);
}

std::uint64_t ProcessReader::ReadOnce(std::uint64_t address, std::uint8_t* out,
                                      std::uint64_t length) const {
  // Clamps length so that address + length cannot wrap past the top of the address space.
  length = std::min(length, kNoEnd - address);
  std::uint64_t done = 0;
  while (done < length) {
    // One call moves at most about 2 GiB; a shorter answer than asked means a hole.
    const std::uint64_t ask = std::min<std::uint64_t>(length - done, 1u << 30);
    iovec local{out + done, ask};
    iovec remote{reinterpret_cast<void*>(address + done), ask};
    // Each call moves one contiguous span. A failure or zero on the first span makes the whole
    // result 0.
    const ssize_t n = ::process_vm_readv(pid_, &local, 1, &remote, 1, 0);
    if (n <= 0) break;
    done += static_cast<std::uint64_t>(n);
    // A short answer means the next byte is unreadable, so the run ends there rather than retrying
    // the same address.
    if (static_cast<std::uint64_t>(n) < ask) break;
  }
  return done;
}

void ProcessReader::ReadRuns(const std::vector<MemoryMapping>& maps, std::uint64_t start,
                             std::uint64_t end, std::uint64_t piece, const Sink& sink,
                             const std::function<void(std::uint64_t)>& step) const {
  // One scratch buffer of piece bytes serves every read, so the pointer that sink receives is
  // valid only during that call and sink must copy whatever it keeps.
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(piece));
  for (const MemoryMapping& m : maps) {
    if (!m.readable()) continue;
    // Each mapping is clipped to [start, end). A mapping outside the range gives lo >= hi and
    // reads nothing.
    const std::uint64_t lo = std::max(m.start, start);
    const std::uint64_t hi = std::min(m.end, end);
    std::uint64_t a = lo;
    while (a < hi) {
      const std::uint64_t len = std::min(piece, hi - a);
      const std::uint64_t n = ReadOnce(a, scratch.data(), len);
      // A false return from sink ends the whole walk, later mappings included, with no step call
      // for that piece.
      if (n > 0 && !sink(a, scratch.data(), n)) return;
      // A page that refuses to be read (a guard page, a mapped file past its end) is skipped;
      // the rest of the mapping may still be readable.
      const std::uint64_t next = n < len ? std::min(NextPage(a + n), hi) : a + len;
      // step receives the distance advanced, skipped bytes included, so its total equals the
      // clipped mapping sizes. Example: a 4 MiB read from a page-aligned a stops after 10000
      // bytes; the failing byte lies in the third page, so the walk resumes at a + 12288, skipping
      // 2288 bytes.
      if (step) step(next - a);
      a = next;
    }
  }
}

// Unlike ReadRuns, each byte lands at its own distance from address in out. Unreadable pages and
// gaps between mappings therefore keep the caller's zeros, and the block stays aligned with the
// addresses.
void ProcessReader::ReadAll(const std::vector<MemoryMapping>& maps, std::uint64_t address,
                            std::uint8_t* out, std::uint64_t length) const {
  // end is clamped so that address + length cannot wrap.
  const std::uint64_t end = address + std::min(length, kNoEnd - address);
  for (const MemoryMapping& m : maps) {
    if (!m.readable()) continue;
    std::uint64_t a = std::max(m.start, address);
    const std::uint64_t hi = std::min(m.end, end);
    while (a < hi) {
      const std::uint64_t len = std::min(kReadPiece, hi - a);
      const std::uint64_t n = ReadOnce(a, out + (a - address), len);
      a = n < len ? std::min(NextPage(a + n), hi) : a + len;
    }
  }
}

}  // namespace process_detail

// The whole file is read before any line is parsed. error is written only on failure.
std::optional<std::vector<MemoryMapping>> ReadMemoryMaps(pid_t pid, int* error) {
  std::string text;
  if (pid <= 0) {
    *error = ESRCH;
    return std::nullopt;
  }
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/maps").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = ProcError(errno);
    return std::nullopt;
  }
  FileCloser closer(fd);
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = ProcError(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }

  std::vector<MemoryMapping> maps;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    MemoryMapping m;
    char perms[8] = {};
    int pathAt = 0;
    // Lines with fewer than four converted fields are skipped. %n does not count toward the return
    // value; it records where the text after the device and inode fields begins, so a path keeps
    // any spaces it contains. perms takes at most seven characters.
    if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " %7s %" SCNx64 " %*s %*s %n", &m.start,
                    &m.end, perms, &m.fileOffset, &pathAt) < 4)
      continue;
    m.perms = perms;
    // pathAt stays 0 when scanning stops before %n, which leaves the path empty.
    if (pathAt > 0 && static_cast<std::size_t>(pathAt) <= line.size()) m.path = line.substr(pathAt);
    maps.push_back(std::move(m));
  }
  // Sorted by start address, so every caller walks the mappings in address order.
  std::sort(maps.begin(), maps.end(),
            [](const MemoryMapping& a, const MemoryMapping& b) { return a.start < b.start; });
  return maps;
}

std::uint64_t ProcessOptions::BufferSize() const {
  // bufferMb is clamped to [1, kMaxBufferMb] and turned into bytes: 0 becomes 1 MiB (1048576), and
  // 8 gives 8388608.
  return static_cast<std::uint64_t>(std::clamp<std::int64_t>(bufferMb, 1, kMaxBufferMb)) << 20;
}

// Segments must be sorted by offset. upper_bound finds the first segment starting after offset,
// and the one before it is the candidate. Example: with segments at offset 0 (4096 bytes from
// 0x400000) and at 4096 (from 0x600000), offset 5000 maps to 0x600388. An offset past a segment's
// length, or before the first segment, gives no address.
std::optional<std::uint64_t> MappedMemory::AddressOf(std::int64_t offset) const {
  auto it = std::upper_bound(segments.begin(), segments.end(), offset,
                             [](std::int64_t o, const MappedSegment& s) { return o < s.offset; });
  if (it == segments.begin()) return std::nullopt;
  --it;
  const auto within = static_cast<std::uint64_t>(offset - it->offset);
  if (within >= it->length) return std::nullopt;
  return it->address + within;
}

std::optional<ScanBuffer> ReadProcessIntoBuffer(ProcessHost& host, pid_t pid, std::uint64_t start,
                                                std::uint64_t end, const ProcessOptions& options) {
  // The block always has the full buffer size. Bytes beyond min(size, end − start), and any
  // unreadable page, stay zero.
  const std::uint64_t size = options.BufferSize();
  ShowSourcePanels(host, size);
  // An empty range returns after the panels are shown but before the process is opened.
  if (end == start) return std::nullopt;
  ProcessReader reader;
  if (const int e = reader.Open(pid)) {
    ReportFailure(host, process_detail::ProcessSubject(pid), e);
    return std::nullopt;
  }
  int e = 0;
  const auto maps = ReadMemoryMaps(pid, &e);
  if (!maps) {
    ReportFailure(host, process_detail::ProcessSubject(pid), e);
    return std::nullopt;
  }
  std::vector<std::uint8_t> block(static_cast<std::size_t>(size), 0);
  reader.ReadAll(*maps, start, block.data(), std::min(size, end - start));
  host.SetProgress(100);
  return ScanBuffer::FromBytes(std::move(block));
}

std::optional<AddressRange> ChosenProcessRange(pid_t pid, int* error) {
  const auto maps = ReadMemoryMaps(pid, error);
  if (!maps) return std::nullopt;
  AddressRange range;
  if (maps->empty()) return range;  // a kernel thread: nothing to read

  char target[4096];
  // readlink adds no terminator, so the string is built from the returned length. A failed
  // readlink leaves exe empty, and an empty exe matches no mapping.
  const ssize_t n =
      ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
  const std::string exe = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
  const MemoryMapping* first = nullptr;
  for (const MemoryMapping& m : *maps)
    if (!exe.empty() && m.path == exe) {
      first = &m;
      break;
    }
  // Without the right to see the executable's name, its image is the lowest file mapping.
  if (first == nullptr)
    for (const MemoryMapping& m : *maps)
      if (m.path.starts_with("/")) {
        first = &m;
        break;
      }
  // Start priority: the mapping of the file named by /proc/pid/exe, then the lowest mapping with
  // an absolute path, then the lowest mapping of all.
  range.start = (first != nullptr ? *first : maps->front()).start;
  // end becomes the highest end among readable mappings other than [vsyscall], so the range can
  // span unrelated mappings. It is raised to start when nothing readable ends above start.
  for (const MemoryMapping& m : *maps)
    if (m.readable() && m.path != "[vsyscall]") range.end = std::max(range.end, m.end);
  if (range.end < range.start) range.end = range.start;
  return range;
}

std::optional<MappedMemory> ReadChosenProcess(ProcessHost& host, pid_t pid,
                                              const ProcessOptions& options) {
  int e = 0;
  ProcessReader probe;
  // The probe refuses a process that cannot be read before its maps are read. Errors from the open
  // or from the range both reach the report at the end.
  if ((e = probe.Open(pid)) == 0) {
    const auto range = ChosenProcessRange(pid, &e);
    if (range) {
      auto buffer = ReadProcessIntoBuffer(host, pid, range->start, range->end, options);
      if (!buffer) return std::nullopt;
      MappedMemory memory;
      // A single segment at offset 0 spanning the whole buffer maps every buffer offset linearly
      // onto addresses from the range start, including the zero-filled tail past the range.
      memory.segments.push_back(
          MappedSegment{0, range->start, static_cast<std::uint64_t>(buffer->size()), "", ""});
      memory.buffer = std::move(*buffer);
      return memory;
    }
  }
  ShowSourcePanels(host, options.BufferSize());
  ReportFailure(host, process_detail::ProcessSubject(pid), e);
  return std::nullopt;
}

// Concatenates every readable run of every readable mapping into one buffer of at most
// kMaxBufferSize bytes, and records in segments where each run's bytes came from.
std::optional<MappedMemory> ReadProcessMappings(ProcessHost& host, pid_t pid,
                                                const ProcessOptions& options) {
  host.SetMainFileText(host.LanguageString(10) + " " + host.LanguageString(60));
  ProcessReader reader;
  int e = reader.Open(pid);
  const auto maps = e == 0 ? ReadMemoryMaps(pid, &e) : std::nullopt;
  if (!maps) {
    ShowSourcePanels(host, 0);
    ReportFailure(host, process_detail::ProcessSubject(pid), e);
    return std::nullopt;
  }
  // total is the size of all readable mappings, including pages that later prove unreadable. It
  // only feeds progress.
  std::uint64_t total = 0;
  for (const MemoryMapping& m : *maps)
    if (m.readable()) total += m.end - m.start;
  const auto limit = static_cast<std::uint64_t>(kMaxBufferSize);

  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(std::min(total, limit)));
  MappedMemory memory;
  Pacer pacer(host, options.messageInterval);
  std::uint64_t covered = 0;
  const MemoryMapping* current = nullptr;
  for (const MemoryMapping& m : *maps) {
    if (!m.readable()) continue;
    // current lets the sink, which receives only an address, attach the mapping's perms and path.
    current = &m;
    bool full = false;
    reader.ReadRuns(
        {m}, m.start, m.end, kReadPiece,
        [&](std::uint64_t address, const std::uint8_t* data, std::uint64_t n) {
          // The run is cut to the space left, so the buffer never passes the limit. The false
          // return that follows then stops the walk.
          n = std::min<std::uint64_t>(n, limit - bytes.size());
          if (!memory.segments.empty()) {
            MappedSegment& last = memory.segments.back();
            // A run extends the last segment only when it continues it in memory and in the
            // buffer, with the same perms and path. A skipped page breaks address continuity and
            // starts a new segment.
            if (last.address + last.length == address && last.path == current->path &&
                last.perms == current->perms &&
                last.offset + static_cast<std::int64_t>(last.length) ==
                    static_cast<std::int64_t>(bytes.size())) {
              last.length += n;
              bytes.insert(bytes.end(), data, data + n);
              full = bytes.size() >= limit;
              return !full;
            }
          }
          memory.segments.push_back(MappedSegment{static_cast<std::int64_t>(bytes.size()), address,
                                                  n, current->perms, current->path});
          bytes.insert(bytes.end(), data, data + n);
          full = bytes.size() >= limit;
          return !full;
        },
        [&](std::uint64_t n) {
          covered += n;
          pacer.Step(std::min(PercentOf(covered, total), 100));
        });
    if (full) break;  // a scan buffer holds no more
  }
  host.SetSizeText(host.LanguageString(11) + " " + std::to_string(bytes.size() / 1024) + " KB");
  host.SetProgress(100);
  memory.buffer = ScanBuffer::FromBytes(std::move(bytes));
  return memory;
}

// Three choices get fixed ranges. Mapped gives the whole 64-bit space, from 0 to kNoEnd.
AddressRange DumpRangeBounds(DumpRange range) {
  switch (range) {
    case DumpRange::Bits16:
      return {0x80000000u, 0xBFFFFFFFu};
    case DumpRange::Bits32:
      return {0x400000u, 0x7FFFFFFFu};
    case DumpRange::All:
      return {0x0u, 0xFFFFFFFFu};
    case DumpRange::Mapped:
      break;
  }
  return {0, kNoEnd};
}

std::string MapFilePath(const std::string& dumpPath) {
  return dumpPath + ".map";
}

// Reads the range in buffer-sized chunks and appends what each chunk delivers from its start. cur
// always advances by the full chunk, so only readable prefixes are written and the file is not
// address-aligned. With a 1 MiB buffer, a chunk whose first page is unreadable adds nothing.
bool DumpProcessMemory(ProcessHost& host, pid_t pid, std::uint64_t start, std::uint64_t end,
                       const std::string& path, const ProcessOptions& options) {
  const std::uint64_t size = options.BufferSize();
  ShowSourcePanels(host, size);
  // An empty range succeeds without creating or touching the file.
  if (end == start) return true;
  ProcessReader reader;
  if (const int e = reader.Open(pid)) {
    ReportFailure(host, process_detail::ProcessSubject(pid), e);
    return false;
  }
  // An existing file is written from its start and cut at the end, as the dump overwrites it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    ReportFailure(host, path, errno);
    return false;
  }
  FileCloser file(fd);
  host.SetStatusText(host.LanguageString(12) + " " + host.LanguageString(101));
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
  host.SetProgress(0);
  Pacer pacer(host, options.messageInterval);
  std::uint64_t written = 0;
  for (std::uint64_t cur = start; cur < end;) {
    const std::uint64_t count = std::min(size, end - cur);
    const std::uint64_t n = reader.ReadOnce(cur, buffer.data(), count);
    // A full disk must not pass for a finished dump.
    if (n > 0 && !WriteAll(fd, buffer.data(), n)) {
      ReportFailure(host, path, errno);
      return false;
    }
    written += n;
    cur += count;
    // Progress is the current address over the end address, not the share of the range.
    pacer.Step(PercentOf(cur, end));
  }
  // ftruncate cuts off whatever a longer earlier file left past the bytes written now. Close
  // reports errors from the final close.
  if (::ftruncate(fd, static_cast<off_t>(written)) != 0 || !file.Close()) {
    ReportFailure(host, path, errno);
    return false;
  }
  ShowDone(host);
  return true;
}

// Writes every readable run of every readable mapping back to back into path, then a text map
// beside it. Each map line holds the run's address as 16 hex digits, its decimal length, its perms
// and its path if any. The lines follow file order, so summing the lengths gives each run's offset
// in the dump.
bool DumpProcessMappings(ProcessHost& host, pid_t pid, const std::string& path,
                         const ProcessOptions& options) {
  const std::uint64_t size = options.BufferSize();
  ShowSourcePanels(host, size);
  ProcessReader reader;
  int e = reader.Open(pid);
  const auto maps = e == 0 ? ReadMemoryMaps(pid, &e) : std::nullopt;
  if (!maps) {
    ReportFailure(host, process_detail::ProcessSubject(pid), e);
    return false;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    ReportFailure(host, path, errno);
    return false;
  }
  FileCloser file(fd);
  host.SetStatusText(host.LanguageString(12) + " " + host.LanguageString(101));
  host.SetProgress(0);

  std::uint64_t total = 0;
  for (const MemoryMapping& m : *maps)
    if (m.readable()) total += m.end - m.start;
  Pacer pacer(host, options.messageInterval);
  std::uint64_t covered = 0;
  std::uint64_t written = 0;
  int writeError = 0;
  std::vector<MappedSegment> runs;
  for (const MemoryMapping& m : *maps) {
    if (!m.readable()) continue;
    // Here size is the piece length, so the dump reads through one buffer of the configured size.
    reader.ReadRuns(
        {m}, m.start, m.end, size,
        [&](std::uint64_t address, const std::uint8_t* data, std::uint64_t n) {
          if (!WriteAll(fd, data, n)) {
            // errno is saved at once, before later calls can change it. Returning false ends the
            // walk of this mapping, and the check after ReadRuns reports the saved error.
            writeError = errno;
            return false;
          }
          // Neighbouring runs merge only when contiguous in memory with the same perms and path.
          // Runs are written back to back, so a merged run is also contiguous in the file.
          if (!runs.empty() && runs.back().address + runs.back().length == address &&
              runs.back().perms == m.perms && runs.back().path == m.path) {
            runs.back().length += n;
          } else {
            runs.push_back(
                MappedSegment{static_cast<std::int64_t>(written), address, n, m.perms, m.path});
          }
          written += n;
          return true;
        },
        [&](std::uint64_t n) {
          covered += n;
          pacer.Step(std::min(PercentOf(covered, total), 100));
        });
    if (writeError != 0) {
      ReportFailure(host, path, writeError);
      return false;
    }
  }
  if (::ftruncate(fd, static_cast<off_t>(written)) != 0 || !file.Close()) {
    ReportFailure(host, path, errno);
    return false;
  }

  // The dump has no addresses of its own; the map beside it says where each run came from.
  std::ostringstream text;
  for (const MappedSegment& r : runs) {
    char head[64];
    std::snprintf(head, sizeof head, "%016" PRIx64 " %" PRIu64 " ", r.address, r.length);
    text << head << r.perms;
    if (!r.path.empty()) text << ' ' << r.path;
    text << '\n';
  }
  const std::string mapText = text.str();
  // Unlike the dump, the map is opened with O_TRUNC, so no lines from an older, longer map
  // survive.
  const int mfd = ::open(MapFilePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (mfd < 0) {
    ReportFailure(host, MapFilePath(path), errno);
    return false;
  }
  FileCloser mapFile(mfd);
  if (!WriteAll(mfd, reinterpret_cast<const std::uint8_t*>(mapText.data()), mapText.size()) ||
      !mapFile.Close()) {
    ReportFailure(host, MapFilePath(path), errno);
    return false;
  }
  ShowDone(host);
  return true;
}

}  // namespace korvane
