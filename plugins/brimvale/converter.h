// The picture converter: one picture into BMP, JPEG (with a quality), PNG, TIFF, GIF or an
// icon, with the converter's running log and its preview thumbnail.
#pragma once

#include <string>

namespace korvane::brimvale {

inline constexpr const char* kIdentity =
    "Graphics Converter|Orvin|0.3|Convert Betwen BMP,JPG,PNG,TIF,GIF,ICO,WMF and Exif";

enum class Target { Bmp, Jpg, Png, Tif, Gif, Wmf, Icon, Exif };

struct TargetInfo {
  Target target;
  int button;  // number of the radio button
  const char* caption;
  const char* mime;       // the encoder looked up
  const char* extension;  // appended to the output name
};
inline constexpr TargetInfo kTargets[8] = {
    {Target::Bmp, 601, "BMP", "image/bmp", ".bmp"},
    {Target::Jpg, 602, "JPG", "image/jpeg", ".jpg"},
    {Target::Png, 603, "PNG", "image/png", ".png"},
    {Target::Tif, 604, "TIF", "image/tiff", ".tiff"},
    {Target::Gif, 605, "GIF", "image/gif", ".gif"},
    {Target::Wmf, 606, "WMF", "image/wmf", ".wmf"},
    {Target::Icon, 609, "Icon", "image/Icon", ".ico"},
    {Target::Exif, 610, "Exif", "image/Exif", ".exif"},
};
const TargetInfo& InfoOf(Target target);

inline constexpr int kDefaultQuality = 90;
inline constexpr int kThumbnailWidth = 234;
inline constexpr int kThumbnailHeight = 225;

inline constexpr const char* kLogReady = "Ready!\r\n";
inline constexpr const char* kLogSelected = "-> Image Selected, Ready!\r\n";
inline constexpr const char* kLogSelectFirst = "-> Please, Select an Image first!\r\n";
inline constexpr const char* kLogConverting = "-> Converting ";
inline constexpr const char* kLogConverted = "\r\n-> Image Converted successfully\r\n";
inline constexpr const char* kLogFailure = "-> Failure, Cannot Convert Image!\r\n";

// The log: each append reads the current text back (at most 65535 characters) and adds to it.
class Log {
 public:
  void Append(const std::string& text);
  void Clear() { text_.clear(); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// The last four characters of the path dropped, the part after the last "/" taken, then
// "_Converted" and the extension: cat.png -> cat_Converted.jpg, dog.tiff -> dog._Converted.jpg.
std::string OutputName(const std::string& imagePath, const std::string& extension);

// Where the converted file goes: the output name in the picture's folder (the current folder
// for a path without "/").
std::string OutputPath(const std::string& imagePath, Target target);

// Convert: clears the log, then logs the converting line and success or failure. WMF and
// Exif have no encoder and always fail, as does a picture that cannot be loaded. Quality
// (1-100) applies to JPEG. True on success.
bool Convert(const std::string& imagePath, Target target, int quality, Log& log);

// TEMP/pThumbnail.x
std::string ThumbnailPath(const std::string& tempFolder);

// Open: the picture's thumbnail of 234 x 225 saved as a bitmap to ThumbnailPath (nothing
// new when the picture cannot be loaded), then the selected line logged all the same. True
// when a thumbnail was written.
bool SelectImage(const std::string& imagePath, const std::string& tempFolder, Log& log);

}  // namespace korvane::brimvale
