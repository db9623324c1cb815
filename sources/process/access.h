// Pieces shared by the process operations: status texts, the time budget for progress and
// pending messages, and reading another process's memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sources/process/process.h"

namespace korvane::process_detail {

// "Status:" and the platform's text of errno value error, about subject.
void ReportFailure(ProcessHost& host, const std::string& subject, int error);
std::string ProcessSubject(pid_t pid);

// "Main File:" and "Size:" panels of a process source showing sizeBytes.
void ShowSourcePanels(ProcessHost& host, std::uint64_t sizeBytes);

// Shows progress and lets the host handle its messages at most once per interval, so that
// many small steps cost no more than a few large ones.
class Pacer {
 public:
  Pacer(ProcessHost& host, std::chrono::milliseconds interval) : host_(host), interval_(interval) {}
  void Step(int progress);

 private:
  ProcessHost& host_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point next_{};
};

// A process opened for reading its memory. Opening checks that the process exists and that
// the platform's rules let us read it, before anything else is done.
class ProcessReader {
 public:
  // errno value of the failure, or 0.
  int Open(pid_t pid);
  ~ProcessReader();
  ProcessReader() = default;
  ProcessReader(const ProcessReader&) = delete;
  ProcessReader& operator=(const ProcessReader&) = delete;

  pid_t pid() const { return pid_; }

  // One read from address: the number of bytes delivered from its start (0 when the first
  // byte cannot be read). A hole in the middle ends the read there.
  std::uint64_t ReadOnce(std::uint64_t address, std::uint8_t* out, std::uint64_t length) const;

  // Every readable byte of [start, end) that lies in a readable mapping, in address order,
  // read in pieces of at most piece bytes; sink gets each delivered run (address, bytes, n).
  // Unreadable pages are skipped. step is called after every piece with the bytes covered.
  using Sink = std::function<bool(std::uint64_t, const std::uint8_t*, std::uint64_t)>;
  void ReadRuns(const std::vector<MemoryMapping>& maps, std::uint64_t start, std::uint64_t end,
                std::uint64_t piece, const Sink& sink,
                const std::function<void(std::uint64_t)>& step = {}) const;

  // Fills out (length bytes, zeroed by the caller) from address with every readable byte.
  void ReadAll(const std::vector<MemoryMapping>& maps, std::uint64_t address, std::uint8_t* out,
               std::uint64_t length) const;

 private:
  pid_t pid_ = -1;
  int memFd_ = -1;
};

}  // namespace korvane::process_detail
