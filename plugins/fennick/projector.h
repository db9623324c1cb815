// The movie behind a Flash projector: an executable ("MZ") with the movie appended and an
// 8-byte trailer at the very end, the mark 0xFA123456 and the movie's length L (little-endian).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvane::fennick {

inline constexpr const char* kIdentity =
    "SWF Extractor|Orvin|0.1|Extract SWF Files from any Flash Player Executable.";
inline constexpr std::uint32_t kTrailerMark = 0xFA123456;

struct ProjectorDetails {
  std::int64_t fileSize = 0;
  std::uint32_t movieLength = 0;  // L
  std::int64_t from = 0;          // F - 8 - L, the movie's first byte
  std::int64_t to = 0;            // F - 8, just past its last byte
  bool compressed = false;        // the movie starts with "CWS"
};

// The details of a projector; nothing when the file cannot be read, lacks "MZ" or the trailer
// mark, or its trailer gives a length the file cannot hold (L > F - 8).
std::optional<ProjectorDetails> ReadProjectorDetails(const std::string& path);

// The four labels of the details frame, with their initial captions.
struct DetailLabels {
  std::string signature = "Signature:";     // 306
  std::string dataSize = "Data Size:";      // 307
  std::string fromOffset = "From Offset:";  // 308
  std::string toOffset = "To Offset:";      // 309
};
// Sets what a projector's details show; the signature label changes only for "CWS".
void ShowDetails(DetailLabels& labels, const ProjectorDetails& details);

// The save prompt's choice becomes the output path with ".swf" appended, always.
std::string OutputPathFromSavePrompt(const std::string& chosen);

// What an extraction reports. Nothing: the dialog stays silent (detail says why, for the
// command line). Extracted and Failed carry the message box text and caption.
struct ExtractOutcome {
  enum class Kind { Nothing, Extracted, Failed } kind = Kind::Nothing;
  std::string text;
  std::string caption;
  std::string detail;
};
ExtractOutcome ExtractMovie(const std::string& projector, const std::string& output);

}  // namespace korvane::fennick
