/*
 * Tests Loader, which reads a file or clipboard content into the ScanEngine buffer, identifies it
 * and reports the results to a LoadHost. RecordingHost stores each callback's argument, so tests
 * can check the panel texts, the scroll range and the viewer calls. Fixture wires an engine with
 * the built-in recognisers, the recording host and the load options around a fresh temporary
 * folder. The tests cover status text, failed loads, scan on load, archives, zlib unpacking both
 * through Loader and through LoadFileForScan, and clipboard loads.
 */
#include "sources/load.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "output/unpack.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using ByteVec = std::vector<std::uint8_t>;

// Makes an owned copy of a Bytes view so it can be compared with EXPECT_EQ.
ByteVec Vec(Bytes b) { return ByteVec(b.begin(), b.end()); }

class RecordingHost : public LoadHost {
 public:
  void SetMainFilePanel(const std::string& t) override { main = t; }
  void SetSizePanel(const std::string& t) override { size = t; }
  void SetExtensionPanel(const std::string& t) override { ext = t; }
  void SetStartOffsetRange(std::int64_t m) override { scrollMax = m; }
  void ShowZipViewer(Bytes) override { ++zipViews; }
  void ShowRarViewer(const fs::path&) override { ++rarViews; }
  void Unpacked(const fs::path& p) override { unpacked = p; }
  // ext starts as the bare label and scrollMax starts at -1, so a test can tell when the loader
  // never set them.
  std::string main, size, ext = "Extension:";
  std::int64_t scrollMax = -1;
  int zipViews = 0, rarViews = 0;
  fs::path unpacked;
};

struct Fixture {
  fs::path dir;
  ScanHost scanHost;
  ScanOptions scanOptions;
  // Members are built in declaration order, so scanHost and scanOptions exist before engine, and
  // engine, host and options exist before loader. Reordering these fields would pass unbuilt
  // objects to the constructors.
  ScanEngine engine{scanHost, scanOptions, BuiltInRecognisers()};
  RecordingHost host;
  LoadOptions options;
  Loader loader{engine, host, options};

  // Any folder left from an earlier run is removed first, so writes and export checks start from
  // empty.
  explicit Fixture(const char* name) : dir(fs::path(::testing::TempDir()) / name) {
    fs::remove_all(dir);
    fs::create_directories(dir / "export");
    options.exportFolder = dir / "export";
  }
  ~Fixture() { fs::remove_all(dir); }
  fs::path Write(const char* name, const ByteVec& b) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return dir / name;
  }
  // Returns an owned copy, so the result stays comparable after later loads.
  ByteVec Buffer() const {
    const Bytes d = engine.buffer().data();
    return ByteVec(d.begin(), d.end());
  }
};

ByteVec Png() {
  ByteVec png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
  // Padding to 100 bytes gives the size panel and scroll range a known count.
  png.resize(100, 0);
  return png;
}

// Builds a raw zlib stream followed by four 32-bit words, each written low byte first: zero, the
// unpacked size, the packed size and zero. The file is therefore the stream length n plus 16
// bytes.
ByteVec ZlibFile(const ByteVec& data) {
  // compressBound gives the largest possible output. compress then sets n to the real length, and
  // the vector is trimmed to it.
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  ByteVec f(n);
  compress(f.data(), &n, data.data(), static_cast<uLong>(data.size()));
  f.resize(n);
  for (std::uint32_t v :
       {0u, static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(n), 0u})
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return f;
}

TEST(Loader, LoadIdentifiesAndShowsStatus) {
  Fixture f("korvane_load_png");
  f.options.scanOnLoad = false;
  f.loader.LoadFile(f.Write("a.png", Png()));
  EXPECT_EQ(f.host.main, "Main File: Portable Network Graphics (PNG)");
  EXPECT_EQ(f.host.size, "Size: 100 Byte");
  EXPECT_EQ(f.host.ext, "Extension: .png");
  // The scroll range equals the byte count of the loaded file.
  EXPECT_EQ(f.host.scrollMax, 100);
  EXPECT_EQ(f.Buffer(), Png());

  // A path that names no file leaves the buffer as it was; the old content is identified.
  f.loader.LoadFile(f.dir / "missing.bin");
  EXPECT_EQ(f.Buffer(), Png());
  EXPECT_EQ(f.host.main, "Main File: Portable Network Graphics (PNG)");
  f.loader.LoadFile(f.dir);  // a folder is no file either
  EXPECT_EQ(f.Buffer(), Png());

  // An empty file does replace the buffer, unlike a missing path, and all three panels show blank
  // values.
  f.loader.LoadFile(f.Write("empty", {}));
  EXPECT_TRUE(f.Buffer().empty());
  EXPECT_EQ(f.host.main, "Main File: ");
  EXPECT_EQ(f.host.size, "Size: 0 Byte");
  EXPECT_EQ(f.host.ext, "Extension: ");
}

TEST(Loader, ScanOnLoadFindsEmbeddedFiles) {
  Fixture f("korvane_load_scan");
  ByteVec data(50, 0xEE);
  const ByteVec png = Png();
  data.insert(data.end(), png.begin(), png.end());
  f.loader.LoadFile(f.Write("blob.bin", data));
  ASSERT_FALSE(f.engine.rows().empty());
  EXPECT_EQ(f.engine.rows()[0].offset, 50);
}

TEST(Loader, ArchivesStopEarlyWithoutScanningInside) {
  Fixture f("korvane_load_zip");
  f.options.scanInsideArchives = false;
  f.options.scanOnLoad = false;
  // The four-byte ZIP signature padded with zeros is enough to open the ZIP viewer and end the
  // load before the size is reported.
  ByteVec zip = {'P', 'K', 3, 4};
  zip.resize(40, 0);
  f.loader.LoadFile(f.Write("a.zip", zip));
  EXPECT_EQ(f.host.zipViews, 1);
  EXPECT_EQ(f.host.main, "Main File: Zipped File (ZIP)");
  EXPECT_EQ(f.host.size, "Size:");      // keeps its plain label
  EXPECT_EQ(f.host.ext, "Extension:");  // keeps its earlier text
}

TEST(Loader, AutomaticZlibUnpacking) {
  Fixture f("korvane_load_zlib");
  f.options.scanOnLoad = false;
  const fs::path packed = f.Write("packed.z", ZlibFile(Png()));
  f.loader.LoadFile(packed);
  EXPECT_EQ(f.Buffer(), Png());
  // The unpacked copy is written into the export folder set in the Fixture constructor.
  EXPECT_EQ(f.host.unpacked, f.dir / "export" / "zlib_UnPacked.png");
  EXPECT_TRUE(fs::exists(f.dir / "export" / "zlib_UnPacked.png"));
  EXPECT_EQ(f.host.main, "Main File: zLib Compressed File");  // the packed file's description
  EXPECT_EQ(f.host.size, "Size: 100 Byte");
  EXPECT_EQ(f.host.ext, "Extension: ");

  // The same load for the command line unpacks in memory only.
  EXPECT_EQ(Vec(LoadFileForScan(packed).data()), Png());
  LoadOptions off;
  off.unpackZlib = false;
  EXPECT_EQ(Vec(LoadFileForScan(packed, off).data()), ZlibFile(Png()));
  ByteVec broken = ZlibFile(Png());
  // size − 12 is the low byte of the second trailing word, the unpacked size.
  broken[broken.size() - 12] += 1;  // U one more than the stream yields
  EXPECT_THROW(LoadFileForScan(f.Write("broken.z", broken)), UnpackError);
}

TEST(Loader, ClipboardStartsAFreshBufferUnlessItNamesAFile) {
  Fixture f("korvane_load_clip");
  f.options.scanOnLoad = false;
  f.loader.LoadFile(f.Write("a.png", Png()));
  // The buffer becomes the listed formats' bytes joined in order. A path that names a file puts
  // that file's bytes in front, as the next case shows.
  const ClipboardContent text{std::nullopt,
                              {{"text/plain", {'h', 'i'}}, {"utf16", {'h', 0, 'i', 0}}}};
  f.loader.LoadFromClipboard(text);
  EXPECT_EQ(f.Buffer(), (ByteVec{'h', 'i', 'h', 0, 'i', 0}));

  const std::string file = (f.dir / "a.png").string();
  ClipboardContent withPath{file, {{"text/plain", ByteVec(file.begin(), file.end())}}};
  f.loader.LoadFromClipboard(withPath);
  ByteVec expected = Png();
  expected.insert(expected.end(), file.begin(), file.end());
  EXPECT_EQ(f.Buffer(), expected);
  EXPECT_FALSE(f.engine.rows().empty());  // the clipboard load always scans

  // Empty content clears both the buffer and the earlier scan rows.
  f.loader.LoadFromClipboard({});
  EXPECT_TRUE(f.Buffer().empty());
  EXPECT_TRUE(f.engine.rows().empty());
}

}  // namespace
}  // namespace korvane
