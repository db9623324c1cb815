// Process sources against a live helper process that holds a known picture and a layout of
// unreadable holes, and against a program captured at its entry point.
#include "sources/process/process.h"

#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "recognisers/recognisers.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kHoles = 0x80000000;
constexpr int kPngFormat = 2;

// Records everything an operation reports.
class RecordingHost final : public ProcessHost {
 public:
  void SetProgress(int position) override { progress.push_back(position); }
  void SetStatusText(const std::string& text) override { statuses.push_back(text); }
  void SetMainFileText(const std::string& text) override { mainFile = text; }
  void SetSizeText(const std::string& text) override { size = text; }
  void OperationFailed(const std::string& what, const std::string& text) override {
    subject = what;
    failure = text;
  }

  std::vector<int> progress;
  std::vector<std::string> statuses;
  std::string mainFile, size, subject, failure;
};

// The helper program, started with its input and output on pipes.
class Holder {
 public:
  explicit Holder(const std::string& program = PICTURE_HOLDER, bool holes = false) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::execl(program.c_str(), program.c_str(), "stdin", holes ? "holes" : nullptr, nullptr);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    int pid = 0;
    unsigned long long size = 0;
    void* address = nullptr;
    ok_ = std::sscanf(line.c_str(), "%d %p %llu", &pid, &address, &size) == 3 && pid == pid_;
    picture = reinterpret_cast<std::uintptr_t>(address);
    pictureSize = size;
  }
  ~Holder() {
    ::close(input_);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  bool ok() const { return ok_; }
  pid_t pid() const { return pid_; }

  std::uint64_t picture = 0;
  std::uint64_t pictureSize = 0;

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool ok_ = false;
};

std::vector<Find> ScanForPictures(const ScanBuffer& buffer) {
  ScanHost host;
  ScanOptions options;
  options.ticked.fill(false);
  options.ticked[kPngFormat] = true;
  ScanEngine engine(host, options, BuiltInRecognisers());
  engine.SetBuffer(buffer);
  engine.RunScan();
  return engine.rows();
}

// The readable runs of the holes layout, as [start, end) address ranges in order (the kernel
// joins the second half of chunk 3 and chunk 4 into one mapping).
const std::vector<AddressRange> kReadableHoles = {
    {kHoles, kHoles + kMiB},
    {kHoles + 2 * kMiB, kHoles + 2 * kMiB + kMiB / 2},
    {kHoles + 3 * kMiB + kMiB / 2, kHoles + 5 * kMiB - 4096}};

// What one read from the start of each 1 MiB chunk delivers.
const std::vector<AddressRange> kReadableChunkStarts = {
    {kHoles, kHoles + kMiB},
    {kHoles + 2 * kMiB, kHoles + 2 * kMiB + kMiB / 2},
    {kHoles + 4 * kMiB, kHoles + 5 * kMiB - 4096}};

// The holes layout stores each 8-byte word's own address in it.
std::vector<std::uint8_t> WordsOf(AddressRange r) {
  std::vector<std::uint8_t> out(r.end - r.start);
  for (std::uint64_t a = r.start; a < r.end; a += 8) std::memcpy(&out[a - r.start], &a, 8);
  return out;
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/korvane-process-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string path;
};

TEST(ProcessMemory, ChosenProcessHoldsThePictureAtItsAddress) {
  Holder holder;
  ASSERT_TRUE(holder.ok());
  RecordingHost host;
  ProcessOptions options;
  options.bufferMb = 1;
  const auto memory = ReadChosenProcess(host, holder.pid(), options);
  ASSERT_TRUE(memory.has_value()) << host.failure;
  // The block is the whole buffer size, whatever could be read.
  EXPECT_EQ(memory->buffer.size(), static_cast<std::int64_t>(kMiB));
  EXPECT_EQ(host.mainFile, "Main File: Process Memory");
  EXPECT_EQ(host.size, "Size: 1024 KB");
  EXPECT_EQ(host.progress.back(), 100);

  // The page of the file that holds the picture may be mapped twice (read-only data, and the
  // start of the writable segment), so the picture is looked up by its address.
  const auto finds = ScanForPictures(memory->buffer);
  const auto at = std::find_if(finds.begin(), finds.end(), [&](const Find& f) {
    return memory->AddressOf(f.offset) == holder.picture;
  });
  ASSERT_NE(at, finds.end());
  EXPECT_EQ(at->size, static_cast<std::int32_t>(holder.pictureSize));
}

TEST(ProcessMemory, ExplicitRangeReadsOnlyUpToItsEnd) {
  Holder holder;
  ASSERT_TRUE(holder.ok());
  RecordingHost host;
  ProcessOptions options;
  options.bufferMb = 2;
  // The range ends 5 bytes into the picture: the rest of the block stays zero.
  const auto buffer =
      ReadProcessIntoBuffer(host, holder.pid(), holder.picture - 100, holder.picture + 5, options);
  ASSERT_TRUE(buffer.has_value());
  ASSERT_EQ(buffer->size(), static_cast<std::int64_t>(2 * kMiB));
  const auto data = buffer->data();
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D};
  EXPECT_TRUE(std::equal(signature, signature + 5, data.begin() + 100));
  EXPECT_TRUE(std::all_of(data.begin() + 105, data.end(), [](std::uint8_t b) { return b == 0; }));

  // An empty range reads nothing and leaves the buffer to the caller.
  EXPECT_FALSE(ReadProcessIntoBuffer(host, holder.pid(), 0x400000, 0x400000, options));
  EXPECT_TRUE(host.failure.empty());
}

TEST(ProcessMemory, MappedReadLocatesEveryReadableRun) {
  Holder holder(PICTURE_HOLDER, true);
  ASSERT_TRUE(holder.ok());
  RecordingHost host;
  const auto memory = ReadProcessMappings(host, holder.pid(), ProcessOptions{});
  ASSERT_TRUE(memory.has_value()) << host.failure;

  const auto finds = ScanForPictures(memory->buffer);
  EXPECT_TRUE(std::any_of(finds.begin(), finds.end(), [&](const Find& f) {
    return memory->AddressOf(f.offset) == holder.picture;
  }));

  // The readable parts of the holes come as runs of their own, with exactly their bytes.
  for (const AddressRange& r : kReadableHoles) {
    const auto s = std::find_if(memory->segments.begin(), memory->segments.end(),
                                [&](const MappedSegment& m) { return m.address == r.start; });
    ASSERT_NE(s, memory->segments.end()) << std::hex << r.start;
    EXPECT_EQ(s->length, r.end - r.start) << std::hex << r.start;
    EXPECT_EQ(s->perms, "rw-p");
    const auto data = memory->buffer.data().subspan(static_cast<std::size_t>(s->offset), s->length);
    EXPECT_TRUE(std::ranges::equal(data, WordsOf(r))) << std::hex << r.start;
  }
  EXPECT_FALSE(memory->AddressOf(memory->buffer.size()).has_value());
}

TEST(ProcessDump, RangeDumpHoldsExactlyTheReadableChunkStarts) {
  Holder holder(PICTURE_HOLDER, true);
  ASSERT_TRUE(holder.ok());
  TempDir dir;
  const std::string path = dir.path + "/dump.bin";
  // A longer old file is overwritten and cut at the dump's end.
  std::ofstream(path) << std::string(8 * kMiB, 'x');

  RecordingHost host;
  ProcessOptions options;
  options.bufferMb = 1;
  options.messageInterval = std::chrono::milliseconds(0);
  const AddressRange range = DumpRangeBounds(DumpRange::Bits16);
  ASSERT_TRUE(DumpProcessMemory(host, holder.pid(), range.start, range.end, path, options))
      << host.failure;

  // Of each chunk, what one read delivers from its start: chunk 3 starts with a hole and
  // gives nothing, though its second half is readable.
  std::vector<std::uint8_t> expected;
  for (const AddressRange& r : kReadableChunkStarts) {
    const auto words = WordsOf(r);
    expected.insert(expected.end(), words.begin(), words.end());
  }
  EXPECT_TRUE(FileBytes(path) == expected);

  // Progress is the address over the end address: about 67 after the first chunk of "16 Bit".
  ASSERT_GE(host.progress.size(), 3u);
  EXPECT_EQ(host.progress[0], 0);
  EXPECT_EQ(host.progress[1], 67);
  EXPECT_EQ(host.progress.back(), 100);
  EXPECT_EQ(host.statuses,
            (std::vector<std::string>{"Status: Dumping memory...", "Status: Done."}));

  // A buffer size of 0 MB would never move past the first chunk; it counts as 1 MB.
  options.bufferMb = 0;
  ASSERT_TRUE(DumpProcessMemory(host, holder.pid(), kHoles, kHoles + 2 * kMiB, path, options));
  EXPECT_EQ(fs::file_size(path), kMiB);
}

TEST(ProcessDump, MappedDumpWritesAMapThatLocatesTheBytes) {
  Holder holder(PICTURE_HOLDER, true);
  ASSERT_TRUE(holder.ok());
  TempDir dir;
  const std::string path = dir.path + "/all.bin";
  RecordingHost host;
  ASSERT_TRUE(DumpProcessMappings(host, holder.pid(), path, ProcessOptions{})) << host.failure;

  const auto dump = FileBytes(path);
  std::ifstream map(MapFilePath(path));
  std::string line;
  std::uint64_t offset = 0;
  std::vector<std::uint64_t> starts;
  bool pictureSeen = false;
  while (std::getline(map, line)) {
    std::uint64_t start = 0, length = 0;
    char perms[8] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%" SCNx64 " %" SCNu64 " %7s", &start, &length, perms), 3)
        << line;
    EXPECT_EQ(perms[0], 'r') << line;
    for (const AddressRange& r : kReadableHoles)
      if (r.start == start) {
        EXPECT_EQ(length, r.end - r.start);
        const auto words = WordsOf(r);
        EXPECT_TRUE(std::equal(words.begin(), words.end(), dump.begin() + offset));
        starts.push_back(start);
      }
    if (holder.picture >= start && holder.picture < start + length) {
      EXPECT_EQ(dump[offset + (holder.picture - start)], 0x89);
      pictureSeen = true;
    }
    offset += length;
  }
  EXPECT_EQ(offset, dump.size());
  EXPECT_EQ(starts.size(), kReadableHoles.size());
  EXPECT_TRUE(pictureSeen);
}

// File offset of the ELF entry point, from the program headers of the file.
std::uint64_t EntryFileOffset(const std::vector<std::uint8_t>& elf) {
  Elf64_Ehdr eh;
  std::memcpy(&eh, elf.data(), sizeof eh);
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    std::memcpy(&ph, elf.data() + eh.e_phoff + i * eh.e_phentsize, sizeof ph);
    if (ph.p_type == PT_LOAD && eh.e_entry >= ph.p_vaddr && eh.e_entry < ph.p_vaddr + ph.p_filesz)
      return eh.e_entry - ph.p_vaddr + ph.p_offset;
  }
  return 0;
}

TEST(ProcessCapture, CapturesTheFirstInstructionsAtOffset15) {
  RecordingHost host;
  ProcessOptions options;
  options.bufferMb = 1;
  const auto block = CapturePeAtEntry(host, PICTURE_HOLDER, options);
  ASSERT_EQ(block.size(), kMiB) << host.failure;

  const auto elf = FileBytes(PICTURE_HOLDER);
  const std::uint64_t at = EntryFileOffset(elf);
  ASSERT_GE(at, 15u);
  ASSERT_LE(at + 64, elf.size());
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + 79, elf.begin() + (at - 15)));
}

TEST(ProcessCapture, ProgramThatCannotStartGivesNothing) {
  TempDir dir;
  const std::string text = dir.path + "/notes.txt";
  std::ofstream(text) << "not a program\n";
  ::chmod(text.c_str(), 0755);
  const struct {
    std::string path;
    std::string status;
  } cases[] = {{dir.path + "/missing", "Status: No such file or directory"},
               {text, "Status: Exec format error"},
               {dir.path, "Status: Permission denied"}};
  for (const auto& c : cases) {
    RecordingHost host;
    EXPECT_TRUE(CapturePeAtEntry(host, c.path, ProcessOptions{}).empty()) << c.path;
    ASSERT_FALSE(host.statuses.empty()) << c.path;
    EXPECT_EQ(host.statuses.back(), c.status);
  }
}

TEST(ProcessErrors, MissingProcessAndUncreatableFile) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  int status;
  ::waitpid(gone, &status, 0);
  TempDir dir;
  const std::string path = dir.path + "/dump.bin";
  ProcessOptions options;
  options.bufferMb = 1;

  const std::function<bool(RecordingHost&)> operations[] = {
      [&](RecordingHost& h) { return ReadChosenProcess(h, gone, options).has_value(); },
      [&](RecordingHost& h) { return ReadProcessMappings(h, gone, options).has_value(); },
      [&](RecordingHost& h) {
        return ReadProcessIntoBuffer(h, gone, 0x400000, 0x800000, options).has_value();
      },
      [&](RecordingHost& h) { return DumpProcessMemory(h, gone, 0, 0x1000, path, options); },
      [&](RecordingHost& h) { return DumpProcessMappings(h, gone, path, options); },
  };
  for (const auto& op : operations) {
    RecordingHost host;
    EXPECT_FALSE(op(host));
    EXPECT_EQ(host.statuses, std::vector<std::string>{"Status: No such process"});
    EXPECT_EQ(host.subject, "process " + std::to_string(gone));
    EXPECT_EQ(host.failure, "No such process");
  }
  EXPECT_FALSE(fs::exists(path));

  Holder holder;
  ASSERT_TRUE(holder.ok());
  RecordingHost host;
  EXPECT_FALSE(DumpProcessMemory(host, holder.pid(), 0, 0x1000, dir.path + "/no/dir/x", options));
  EXPECT_EQ(host.subject, dir.path + "/no/dir/x");
  EXPECT_EQ(host.failure, "No such file or directory");
}

// Reads the process from a child without the rights to inspect other users' processes; returns the
// "Status:" text it saw.
std::string StatusWithoutPrivileges(pid_t target) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipefd[0]);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
         ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(1);
    RecordingHost host;
    ProcessOptions options;
    options.bufferMb = 1;
    ReadChosenProcess(host, target, options);
    const std::string text = host.statuses.empty() ? "" : host.statuses.back();
    [[maybe_unused]] auto w = ::write(pipefd[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipefd[1]);
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0)
    text.append(buf, static_cast<std::size_t>(n));
  ::close(pipefd[0]);
  int status;
  ::waitpid(child, &status, 0);
  return text;
}

TEST(ProcessErrors, ProcessOfAnotherUserIsRefusedWithTheReason) {
  // As root, a child that drops to "nobody" tries a root-owned helper; otherwise pid 1 serves.
  std::optional<Holder> holder;
  pid_t target = 1;
  if (::geteuid() == 0) {
    holder.emplace();
    ASSERT_TRUE(holder->ok());
    target = holder->pid();
  }
  EXPECT_EQ(StatusWithoutPrivileges(target), "Status: Permission denied");
}

TEST(ProcessList, ListsProcessesInOrderAndLeavesOutSystemNamesExactly) {
  TempDir dir;
  // The same helper under a listed system name and under one that differs only in case.
  const std::string system = dir.path + "/svchost.exe", lookalike = dir.path + "/SvcHost.exe";
  fs::copy_file(PICTURE_HOLDER, system);
  fs::copy_file(PICTURE_HOLDER, lookalike);
  Holder a(system), b(lookalike), c;
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());

  RecordingHost host;
  ProcessOptions options;
  std::vector<ProcessEntry> items = {{"Select Process..", 0}};
  ASSERT_TRUE(EnumerateProcesses(host, items, false, options));
  auto named = [&](pid_t pid) {
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const ProcessEntry& e) { return e.pid == pid; });
    return it == items.end() ? std::string("(absent)") : it->name;
  };
  EXPECT_EQ(named(0), "(absent)");  // the list is replaced
  EXPECT_EQ(named(a.pid()), "(absent)");
  EXPECT_EQ(named(b.pid()), "SvcHost.exe");
  EXPECT_EQ(named(c.pid()), "picture_holder");
  EXPECT_TRUE(
      std::is_sorted(items.begin(), items.end(),
                     [](const ProcessEntry& x, const ProcessEntry& y) { return x.pid < y.pid; }));

  // Without the exclusion, and appended to what was there.
  options.excludeSystemProcesses = false;
  const std::size_t before = items.size();
  ASSERT_TRUE(EnumerateProcesses(host, items, true, options));
  items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(named(a.pid()), "svchost.exe");
  EXPECT_EQ(named(b.pid()), "SvcHost.exe");
}

}  // namespace
}  // namespace korvane
