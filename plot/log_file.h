// kalor.log read for plotting: its length fixed when it is opened (the
// program may be appending to it meanwhile), its last whole line found from
// the end, then every line once, front to back, in large blocks.
#pragma once

#include <cstdint>
#include <string>

#include "log_line.h"
#include "plot_data.h"

namespace kalorvik {

struct ScanCounts {
  std::uint64_t lines = 0;         // whole lines read
  std::uint64_t skipped = 0;       // lines that are not whole log lines
  std::uint64_t firstSkipped = 0;  // the line number of the first of them
  LogField firstWrong = LogField::kNone;
};

class LogFile {
 public:
  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens a regular file (or a symlink to one); on failure *error says why.
  bool Open(const std::string& path, std::string* error);
  std::int64_t Size() const { return size_; }

  // The first and the last whole line (of the first Size() bytes), false when
  // there is none. On error (a failed read) *error is set.
  bool FirstWholeLine(LogLine* line, std::string* error);
  bool LastWholeLine(LogLine* line, std::string* error);

  // Every whole line into `data`, in order; false with *error on a failed read.
  bool Scan(PlotData* data, ScanCounts* counts, std::string* error);

 private:
  template <class Visit>
  bool Lines(Visit&& visit, std::string* error);
  bool ReadAt(std::int64_t offset, char* buffer, std::size_t size, std::size_t* got, std::string* error);
  // The offset of the last '\n' before `end`, -1 when there is none.
  bool NewlineBefore(std::int64_t end, std::int64_t* found, std::string* error);

  int fd_ = -1;
  std::int64_t size_ = 0;
  // The block NewlineBefore read last.
  std::string tail_;
  std::int64_t tailFrom_ = 0;
};

}  // namespace kalorvik
