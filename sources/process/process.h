// Other processes as data sources: the process list, a process's memory read into the scan
// buffer, memory dumps written to a file, and a program captured at its entry point before
// its own code runs. Linux: /proc, process_vm_readv and ptrace.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scan.h"
#include "engine/scan_buffer.h"

namespace korvane {

// What these operations report to the program that runs them. The status-bar panels take
// language strings; the scan host's progress, "Status:" text and pending-message hook are
// shared with the scan, so one host object can serve both.
class ProcessHost : public ScanHost {
 public:
  // English texts for hosts without language files, beside the scan's own.
  std::string LanguageString(int number) override;
  virtual void SetMainFileText(const std::string& /*text*/) {}
  virtual void SetSizeText(const std::string& /*text*/) {}
  // A failed operation, after its platform text went to the "Status:" text, so that a caller
  // without a status bar can say what failed ("process 42", a file's path) and why.
  virtual void OperationFailed(const std::string& /*subject*/,
                               const std::string& /*platformText*/) {}
};

// Largest "Buffer Size (MB):" whose block still fits one scan buffer.
inline constexpr std::int64_t kMaxBufferMb = kMaxBufferSize >> 20;

// The options these operations read.
struct ProcessOptions {
  std::int64_t bufferMb = 4;  // "Buffer Size (MB):"
  bool excludeSystemProcesses = true;
  // How often progress is shown and the host handles its pending messages; zero: every step.
  std::chrono::milliseconds messageInterval{20};

  // S = B × 2^20, with B kept to 1 .. kMaxBufferMb: a zero size would never end a dump, and
  // a larger one would not fit a scan buffer.
  std::uint64_t BufferSize() const;
};

// "Exclude System Processes." leaves these out, compared exactly (case-sensitive).
// clang-format off
inline constexpr std::array<std::string_view, 27> kSystemProcessNames = {
    "System Process", "System", "smss.exe", "csrss.exe", "wininit.exe", "winlogon.exe",
    "services.exe", "lsass.exe", "lsm.exe", "svchost.exe", "audiodg.exe", "spoolsv.exe",
    "sched.exe", "avfwsvc.exe", "avguard.exe", "avwebgrd.exe", "WUDFHost.exe",
    "taskhost.exe", "dwm.exe", "explorer.exe", "GoogleCrashHandler.exe",
    "SearchIndexer.exe", "wuauclt.exe", "SearchProtocolHost.exe", "dllhost.exe",
    "SearchFilterHost.exe", "Taskeng.exe",
};
// clang-format on

bool IsSystemProcessName(std::string_view name);

struct ProcessEntry {
  std::string name;  // image name: the file name of the executable
  pid_t pid = 0;
};

// Every process in ascending id order. With excludeSystemProcesses, the listed system names
// (exact, case-sensitive) and kernel threads are left out. append false replaces items.
// On failure items stay as they were.
bool EnumerateProcesses(ProcessHost& host, std::vector<ProcessEntry>& items, bool append,
                        const ProcessOptions& options);

// One line of a process's memory map.
struct MemoryMapping {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string perms;  // "r-xp" and the like
  std::uint64_t fileOffset = 0;
  std::string path;  // file, "[heap]", "[stack]", ... or empty
  bool readable() const { return !perms.empty() && perms[0] == 'r'; }
};

// The memory map in address order; nullopt with *error set to the errno value on failure.
std::optional<std::vector<MemoryMapping>> ReadMemoryMaps(pid_t pid, int* error);

struct AddressRange {
  std::uint64_t start = 0;  // inclusive
  std::uint64_t end = 0;    // exclusive
};

// A run of process memory placed at an offset of a buffer or a dump file.
struct MappedSegment {
  std::int64_t offset = 0;
  std::uint64_t address = 0;
  std::uint64_t length = 0;
  std::string perms;
  std::string path;
};

// Process memory as one scan buffer, with the address each of its bytes came from.
struct MappedMemory {
  ScanBuffer buffer;
  std::vector<MappedSegment> segments;  // ascending offsets, no overlaps
  // The address of the byte at offset, or nullopt for an offset outside every segment.
  std::optional<std::uint64_t> AddressOf(std::int64_t offset) const;
};

// Reads the process into a block of BufferSize() zero bytes from start; bytes that cannot be
// read stay zero, and the buffer is the whole block. nullopt: nothing read (start = end, or
// the process cannot be read, reported on the "Status:" text).
std::optional<ScanBuffer> ReadProcessIntoBuffer(ProcessHost& host, pid_t pid, std::uint64_t start,
                                                std::uint64_t end, const ProcessOptions& options);

// The range read when a process is chosen in the list: from the load address of its
// executable's first mapping to the end of its highest readable mapping.
std::optional<AddressRange> ChosenProcessRange(pid_t pid, int* error);

// Choosing a process: ReadProcessIntoBuffer over ChosenProcessRange, with the block's one
// segment so that finds can be located.
std::optional<MappedMemory> ReadChosenProcess(ProcessHost& host, pid_t pid,
                                              const ProcessOptions& options);

// Every readable mapping in address order, concatenated (up to kMaxBufferSize bytes); only
// bytes that could be read are taken, and the segments say where each run came from.
std::optional<MappedMemory> ReadProcessMappings(ProcessHost& host, pid_t pid,
                                                const ProcessOptions& options);

enum class DumpRange { Bits16, Bits32, All, Mapped };
// The address range of the 32-bit choices (Mapped has none: it follows the memory map).
AddressRange DumpRangeBounds(DumpRange range);

// Writes the readable chunks of [start, end) to path in address order, chunked by
// BufferSize(): of each chunk, what one read delivers from its start. The file is cut at its
// end. False when the process or the file failed (reported on the "Status:" text).
bool DumpProcessMemory(ProcessHost& host, pid_t pid, std::uint64_t start, std::uint64_t end,
                       const std::string& path, const ProcessOptions& options);

// Writes every readable byte of every mapping in address order to path, and beside it
// (path + ".map") one line per run: start address, length, permissions, file.
bool DumpProcessMappings(ProcessHost& host, pid_t pid, const std::string& path,
                         const ProcessOptions& options);

std::string MapFilePath(const std::string& dumpPath);

// Starts the program stopped before its own code runs, reads BufferSize() bytes from its
// entry point − 15 into a zeroed block, kills it and returns the block. Empty when the
// program cannot be started or ends first.
std::vector<std::uint8_t> CapturePeAtEntry(ProcessHost& host, const std::string& path,
                                           const ProcessOptions& options);

// The entry point in the auxiliary vector of a running process, or nullopt.
std::optional<std::uint64_t> EntryPointOf(pid_t pid);

}  // namespace korvane
