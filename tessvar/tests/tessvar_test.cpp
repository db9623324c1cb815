// The detector library as its callers use it: loaded by path, DetectFile bound by name.
#include "tessvar/tessvar.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/crc32.h"

namespace korvane {
namespace {

// Loads the library once for the whole suite and binds DetectFile from it. Each test gets a
// temporary folder of its own, which is removed afterwards.
class TessvarTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here and not inside a
    // test. RTLD_LOCAL keeps the library's symbols out of the global scope.
    library_ = ::dlopen(TESSVAR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << ::dlerror();
    detect_ = reinterpret_cast<DetectFileProc>(::dlsym(library_, "DetectFile"));
    ASSERT_NE(detect_, nullptr);
  }
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's path.
    char pattern[] = "/tmp/korvane-tessvar-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    ::chmod((dir_ + "/locked").c_str(), 0644);
    std::filesystem::remove_all(dir_);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the file is complete once
    // Write returns.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  TDetectResult Detect(const std::string& path) {
    TDetectResult r{};
    detect_(&r, path.c_str());
    return r;
  }
  // Maps null to "(null)", so a null and a non-null text compare as strings and print readably.
  static std::string Text(const char* p) { return p == nullptr ? "(null)" : p; }

  static inline void* library_ = nullptr;
  static inline DetectFileProc detect_ = nullptr;
  std::string dir_;
};

// Turns each value into one char, so zeros and values above 0x7F go into the string without escape
// sequences.
std::string Hex(std::initializer_list<unsigned> bytes) {
  std::string s;
  for (unsigned b : bytes) s += static_cast<char>(b);
  return s;
}

TEST_F(TessvarTest, NamesFilesByTheProgramsChain) {
  std::string dll(256, '\0');
  dll[0] = 'M', dll[1] = 'Z', dll[60] = static_cast<char>(0x80);
  // The count of 4 is needed because the literal's zeros would end a plain C-string read early.
  // dll[60] holds 0x80, the position this line writes to.
  dll.replace(0x80, 4, "PE\0\0", 4);
  dll[0x80 + 23] = 0x21;  // characteristics: a DLL
  std::string bmpAnywhere(40, '\0');
  bmpAnywhere.replace(0, 2, "QQ");
  bmpAnywhere.replace(5, 13, Hex({0, 0, 0, 0, 0, 0x36, 4, 0, 0, 0x28, 0, 0, 0}));
  // Only the first two bytes are set; the case table expects no result for it.
  std::string compound(600, '\0');
  compound.replace(0, 2, Hex({0xD0, 0xCF}));

  const struct {
    const char* name;
    std::string bytes;
    const char* description;  // nullptr: the chain gives no result
    const char* extension;
  } cases[] = {
      {"empty", "", "Text File (TXT)", ".txt"},
      {"text", "just words\r\n", "Text File (TXT)", ".txt"},
      {"dpr", "program Demo;\r\nbegin end.", "Delphi Project File (DPR)", ".dpr"},
      {"dpr without semicolon", "program Demo\r\nbegin end.", nullptr, nullptr},
      {"dpr without line break", "program Demo;", nullptr, nullptr},
      {"dll", dll, "Dynamic Library (DLL)", ".dll"},
      {"dos program", std::string("MZ\x90\0", 4), "Application", ".exe"},
      {"ogg", "OggS" + std::string(3, '\0'), "Ogg Vorbis (OGG)", ".ogg"},
      {"rm", ".RMF" + Hex({0, 0, 0, 0x12, 0}), "RealMedia File (RM)", ".rm"},
      {"rmvb", ".RMF" + Hex({0, 0, 0, 0x10, 0}), "RealMedia Variable Bitrate (RMVB)", ".rmvb"},
      {"aiff", "FORM" + Hex({0, 0, 0, 4}) + "AIFF" + std::string(4, '\0'), "Unknown", "."},
      {"compound of no kind", compound, nullptr, nullptr},
      {"bmp anywhere", bmpAnywhere, "Windows Bitmap (BMP)", ".bmp"},
      {"zlib", Hex({0x78, 0x9C, 0x03, 0x00}), "zLib Compressed File", ""},
      {"png", Hex({0x89, 'P', 'N', 'G', 13, 10, 0x1A, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'}),
       "Portable Network Graphics (PNG)", ".png"},
  };
  // Every case rewrites the same file "f", and SCOPED_TRACE labels any failure with the case name.
  // Size and CRC are checked whether or not the chain names the data.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TDetectResult r = Detect(Write("f", c.bytes));
    EXPECT_EQ(r.error, nullptr) << r.error;
    EXPECT_EQ(r.size, static_cast<std::int32_t>(c.bytes.size()));
    EXPECT_EQ(r.crc, Crc32OfBuffer(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(Text(r.description), Text(c.description));
    EXPECT_EQ(Text(r.extension), Text(c.extension));
  }
}

// ConstantText keeps each text in a set, so the first result's pointers still read correctly after
// two more calls. A repeated description comes back as the very same pointer.
TEST_F(TessvarTest, TextsStayValidAcrossCalls) {
  const TDetectResult first = Detect(Write("a.txt", "words"));
  Detect(Write("b.bin", "OggS\x01"));
  Detect(Write("c.bin", std::string("MZ\0", 3)));
  EXPECT_STREQ(first.description, "Text File (TXT)");
  EXPECT_STREQ(first.extension, ".txt");
  EXPECT_EQ(Detect(dir_ + "/a.txt").description, first.description);
}

TEST_F(TessvarTest, MissingAndUnreadableFiles) {
  TDetectResult r{};
  // These nonzero values prove that a missing path returns before size and crc are written.
  r.size = 77;
  r.crc = 88;
  detect_(&r, (dir_ + "/missing.bin").c_str());
  EXPECT_STREQ(r.error, "File not found!.");
  // Nothing else is touched.
  EXPECT_EQ(r.size, 77);
  EXPECT_EQ(r.crc, 88u);
  EXPECT_EQ(r.description, nullptr);

  // An existing path that cannot be read names the cause instead of passing as empty data.
  r = Detect(dir_);
  ASSERT_NE(r.error, nullptr);
  EXPECT_NE(std::string(r.error).find("Is a directory"), std::string::npos) << r.error;
  EXPECT_EQ(r.description, nullptr);
  // Root ignores file permissions, so the mode-0 check runs only for other users.
  if (::geteuid() != 0) {
    const std::string locked = Write("locked", "secret");
    ::chmod(locked.c_str(), 0);
    // stat still succeeds on a mode-0 file, so the error comes from a later step that opens the
    // file.
    r = Detect(locked);
    ASSERT_NE(r.error, nullptr);
    EXPECT_NE(std::string(r.error).find("Permission denied"), std::string::npos) << r.error;
  }
  // A wildcard finds the file, but no file has that very name.
  Write("x.png", "words");
  // The literal name "*.png" does not exist, so stat fails with ENOENT and the message carries its
  // strerror text.
  r = Detect(dir_ + "/*.png");
  ASSERT_NE(r.error, nullptr);
  EXPECT_NE(std::string(r.error).find("No such file"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace korvane
