/*
 * Reads and rewrites the resource directory of a Windows PE program. ParseHeaders takes the header
 * fields and section table it needs, Locate turns an RVA into a file offset, and DirectoryWalk
 * flattens the type/name/language tree into ResourceEntry records kept by ResourceReader.
 * UpdateResources merges new resources into the ones read, sorts them, and builds a whole new
 * resource section with BuildSection. It places that section over the old one when that is the
 * last section, or else adds a new section header, then moves any appended data and the
 * certificate offset and fixes the image size and any nonzero checksum. UpdateResourcesInFile
 * applies this to a path through a temporary file renamed over the original.
 */
#include "common/pe_resources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace korvane::pe {
namespace {

using Span = std::span<const std::uint8_t>;

// Little-endian reads, bounds-checked against the span, throw PeError on short data. The 64-bit
// position keeps at + 2 from wrapping for offsets taken from 32-bit fields.
std::uint16_t Le16(Span b, std::uint64_t at) {
  if (at + 2 > b.size()) throw PeError("truncated PE file");
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t Le32(Span b, std::uint64_t at) {
  if (at + 4 > b.size()) throw PeError("truncated PE file");
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// Put16 and Put32 do no bounds check; callers size the buffer first.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Rounds v up to a multiple of a; for example, AlignUp(0x1234, 0x200) is 0x1400. a must be
// nonzero, and callers pass alignments forced to powers of two or constants.
std::uint64_t AlignUp(std::uint64_t v, std::uint64_t a) {
  return (v + a - 1) / a * a;
}

// headerOffset is the file offset of the section's 40-byte table entry, kept so the entry can be
// rewritten. Extent falls back to the raw size when the virtual size is 0.
struct Section {
  std::uint32_t headerOffset;
  std::uint32_t virtualSize, va, rawSize, rawPtr;
  std::uint32_t Extent() const { return virtualSize ? virtualSize : rawSize; }
};

// The defaults stand when the optional header is too short to hold these fields. resRva and
// resSize come from data directory entry 2.
struct Headers {
  std::uint32_t optOffset = 0;
  bool is64 = false;
  std::uint32_t sectionTable = 0;
  std::uint16_t sectionCount = 0;
  std::vector<Section> sections;
  std::uint32_t sectionAlign = 0x1000, fileAlign = 0x200, sizeOfHeaders = 0;
  std::uint32_t dirOffset = 0, dirCount = 0;
  std::uint32_t resRva = 0, resSize = 0;
};

bool PowerOfTwo(std::uint32_t v) {
  return v && !(v & (v - 1));
}

// Checks the MZ stamp, follows the offset at 0x3C to "PE\0\0", and reads the COFF header that
// follows: the section count at +6 and the optional header size at +20. The optional header starts
// 24 bytes after the signature.
Headers ParseHeaders(Span f) {
  if (f.size() < 64 || f[0] != 'M' || f[1] != 'Z')
    throw PeError("not a Windows program (no MZ header)");
  Headers h;
  const std::uint64_t pe = Le32(f, 0x3C);
  if (pe + 24 > f.size() || f[pe] != 'P' || f[pe + 1] != 'E' || f[pe + 2] || f[pe + 3])
    throw PeError("not a Windows program (no PE header)");
  h.sectionCount = Le16(f, pe + 6);
  const std::uint16_t optSize = Le16(f, pe + 20);
  h.optOffset = static_cast<std::uint32_t>(pe + 24);
  if (h.optOffset + std::uint64_t{optSize} > f.size())
    throw PeError("truncated PE optional header");
  // 0x10B marks PE32 and 0x20B marks PE32+; an optional header too short to hold the magic is
  // rejected.
  const std::uint16_t magic = optSize >= 2 ? Le16(f, h.optOffset) : 0;
  if (magic != 0x10B && magic != 0x20B) throw PeError("unknown PE optional header");
  h.is64 = magic == 0x20B;
  // Data directories start at 96 in PE32 and 112 in PE32+. Their declared count is the dword just
  // before them.
  const std::uint32_t dirBase = h.is64 ? 112 : 96;
  // The section alignment (+32), file alignment (+36) and size of headers (+60) sit at the same
  // offsets in both forms.
  if (optSize >= 64) {
    h.sectionAlign = Le32(f, h.optOffset + 32);
    h.fileAlign = Le32(f, h.optOffset + 36);
    h.sizeOfHeaders = Le32(f, h.optOffset + 60);
  }
  // Broken alignments would make the writer's arithmetic meaningless; the usual values serve.
  if (!PowerOfTwo(h.sectionAlign)) h.sectionAlign = 0x1000;
  if (!PowerOfTwo(h.fileAlign)) h.fileAlign = 0x200;
  if (optSize >= dirBase) {
    h.dirOffset = h.optOffset + dirBase;
    // The declared count is capped by what the optional header can hold: a PE32 header of size 224
    // allows (224 - 96) / 8 = 16 entries.
    h.dirCount =
        std::min<std::uint32_t>(Le32(f, h.optOffset + dirBase - 4), (optSize - dirBase) / 8);
    // The resource directory is entry 2, 16 bytes into the array, so at least 3 entries must
    // exist.
    if (h.dirCount > 2) {
      h.resRva = Le32(f, h.dirOffset + 16);
      h.resSize = Le32(f, h.dirOffset + 20);
    }
  }
  h.sectionTable = h.optOffset + optSize;
  // The 64-bit product keeps a large section count from wrapping the check.
  if (h.sectionTable + 40ull * h.sectionCount > f.size())
    throw PeError("truncated PE section table");
  for (std::uint32_t i = 0; i < h.sectionCount; ++i) {
    const std::uint32_t at = h.sectionTable + 40 * i;
    // The fields read are the virtual size (+8), virtual address (+12), raw size (+16) and raw
    // pointer (+20) of each entry.
    h.sections.push_back(
        {at, Le32(f, at + 8), Le32(f, at + 12), Le32(f, at + 16), Le32(f, at + 20)});
  }
  return h;
}

// The file offset of size bytes at rva, and how far the containing section's raw data goes.
struct Located {
  std::uint64_t offset;
  std::uint64_t end;
};
// Uses the first section whose [va, va + Extent] holds rva. If the data runs past that section's
// raw data or the file's end, the result is nullopt and no later section is tried. For example, va
// 0x2000 with rawPtr 0x600 maps rva 0x2010 to offset 0x610.
std::optional<Located> Locate(const Headers& h, std::size_t fileSize, std::uint64_t rva,
                              std::uint64_t size) {
  for (const Section& s : h.sections) {
    // Empty data may stand right at the end of its section.
    if (rva < s.va || rva - s.va > s.Extent() || (rva - s.va == s.Extent() && size)) continue;
    const std::uint64_t end =
        std::min<std::uint64_t>(std::uint64_t{s.rawPtr} + s.rawSize, fileSize);
    const std::uint64_t offset = std::uint64_t{s.rawPtr} + (rva - s.va);
    if (offset + size > end) return std::nullopt;
    return Located{offset, end};
  }
  // Data in the headers is mapped one to one.
  if (rva + size <= std::min<std::uint64_t>(h.sizeOfHeaders, fileSize))
    return Located{rva, std::min<std::uint64_t>(h.sizeOfHeaders, fileSize)};
  return std::nullopt;
}

// Shared subdirectories could make a small directory describe billions of leaves.
constexpr std::size_t kMaxVisits = 1 << 20;
// kMaxEntries caps the number of leaves read. kMaxSectionBytes caps the total data UpdateResources
// copies.
constexpr std::size_t kMaxEntries = 1 << 16;
constexpr std::uint64_t kMaxSectionBytes = 256ull << 20;

// base_ is the file offset of the directory root and end_ the end of its section's raw data; every
// directory offset is relative to base_. visits_ counts entries over the whole walk, across all
// levels.
class DirectoryWalk {
 public:
  DirectoryWalk(Span f, const Headers& h, std::uint64_t base, std::uint64_t end)
      : f_(f), h_(h), base_(base), end_(end) {}

  // The levels are type, then name, then language. Leaves found at the first two levels are
  // skipped. Each data entry gives an RVA, a size and, at +8, a code page, and its file offset is
  // stored as 32 bits.
  void Walk(std::vector<ResourceEntry>& out) {
    ForEach(0, [&](const ResourceId& type, std::uint32_t typeDir, bool typeIsDir) {
      if (!typeIsDir) return;
      ForEach(typeDir, [&](const ResourceId& name, std::uint32_t nameDir, bool nameIsDir) {
        if (!nameIsDir) return;
        ForEach(nameDir, [&](const ResourceId& lang, std::uint32_t dataEntry, bool langIsDir) {
          // Deeper levels mean nothing to the system's search.
          if (langIsDir || lang.isName) return;
          const std::uint64_t at = Checked(dataEntry, 16);
          const std::uint32_t rva = Le32(f_, at), size = Le32(f_, at + 4);
          const auto where = Locate(h_, f_.size(), rva, size);
          if (!where) throw PeError("resource data outside the file");
          if (out.size() >= kMaxEntries) throw PeError("too many resources");
          out.push_back({type, name, lang.number, Le32(f_, at + 8),
                         static_cast<std::uint32_t>(where->offset), size});
        });
      });
    });
  }

 private:
  // Returns the absolute offset of relative, and throws if the size bytes from there pass end_.
  std::uint64_t Checked(std::uint64_t relative, std::uint64_t size) const {
    if (base_ + relative + size > end_) throw PeError("resource directory outside its section");
    return base_ + relative;
  }

  template <typename Fn>
  void ForEach(std::uint32_t table, Fn&& fn) {
    const std::uint64_t at = Checked(table, 16);
    // Named and numbered entry counts at +12 and +14 are added, and the whole entry array is
    // checked before any entry is read.
    const std::uint32_t count = std::uint32_t{Le16(f_, at + 12)} + Le16(f_, at + 14);
    Checked(table, 16 + 8ull * count);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (++visits_ > kMaxVisits) throw PeError("resource directory too large");
      const std::uint64_t e = at + 16 + 8ull * i;
      const std::uint32_t id = Le32(f_, e), target = Le32(f_, e + 4);
      // The high bit of the target marks a subdirectory; the low 31 bits are its offset.
      fn(ReadId(id), target & 0x7FFFFFFF, (target & 0x80000000) != 0);
    }
  }

  // With the high bit set, the field is an offset to a UTF-16 string prefixed with its length;
  // otherwise its low 16 bits are the number.
  ResourceId ReadId(std::uint32_t field) const {
    if (!(field & 0x80000000)) return ResourceId::Number(static_cast<std::uint16_t>(field));
    const std::uint64_t at = Checked(field & 0x7FFFFFFF, 2);
    const std::uint16_t length = Le16(f_, at);
    Checked((field & 0x7FFFFFFF) + 2ull, 2ull * length);
    ResourceId id;
    id.isName = true;
    for (std::uint32_t k = 0; k < length; ++k)
      id.name += static_cast<char16_t>(Le16(f_, at + 2 + 2 * k));
    return id;
  }

  Span f_;
  const Headers& h_;
  std::uint64_t base_, end_;
  std::size_t visits_ = 0;
};

// Upper-cases ASCII letters only; Matches uses it for names.
char16_t Upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

// Directory order: named entries first in ascending order of their text, then numbers.
bool IdLess(const ResourceId& a, const ResourceId& b) {
  if (a.isName != b.isName) return a.isName;
  return a.isName ? a.name < b.name : a.number < b.number;
}

// An item owns a copy of its data, as it will be written.
struct Item {
  ResourceId type, name;
  std::uint16_t language;
  std::uint32_t codePage;
  std::vector<std::uint8_t> data;
};

// The resource section for the items (sorted), with data addresses relative to rva.
std::vector<std::uint8_t> BuildSection(const std::vector<Item>& items, std::uint32_t rva) {
  // Group: type -> name -> item indexes.
  struct NameGroup {
    const ResourceId* name;
    std::vector<std::size_t> items;
  };
  struct TypeGroup {
    const ResourceId* type;
    std::vector<NameGroup> names;
  };
  std::vector<TypeGroup> types;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (types.empty() || !(*types.back().type == items[i].type))
      types.push_back({&items[i].type, {}});
    auto& names = types.back().names;
    if (names.empty() || !(*names.back().name == items[i].name))
      names.push_back({&items[i].name, {}});
    names.back().items.push_back(i);
  }
  // Layout: all directory tables, then the name texts, then data entries, then the data.
  std::size_t size = 16 + 8 * types.size();
  std::vector<std::size_t> typeTables, nameTables;  // offsets of name-level / language-level tables
  for (const auto& t : types) {
    typeTables.push_back(size);
    size += 16 + 8 * t.names.size();
  }
  for (const auto& t : types)
    for (const auto& n : t.names) {
      nameTables.push_back(size);
      size += 16 + 8 * n.items.size();
    }
  // Each distinct name text is stored once, at an offset given when it is first met.
  std::map<std::u16string, std::size_t> texts;
  auto addText = [&](const ResourceId& id) {
    if (id.isName && !texts.count(id.name)) {
      texts[id.name] = size;
      size += 2 + 2 * id.name.size();
    }
  };
  for (const auto& t : types) {
    addText(*t.type);
    for (const auto& n : t.names) addText(*n.name);
  }
  // Data entries start 4-aligned and each item's data 8-aligned.
  size = AlignUp(size, 4);
  const std::size_t dataEntries = size;
  size += 16 * items.size();
  std::vector<std::size_t> dataAt;
  for (const Item& it : items) {
    size = AlignUp(size, 8);
    dataAt.push_back(size);
    size += it.data.size();
  }
  // Directory and name offsets must fit in 31 bits, because the high bit is the flag.
  if (size > 0x7FFFFFFF) throw PeError("resources too large");

  std::vector<std::uint8_t> out(size, 0);
  // Only the two entry counts are written; the other table fields stay zero.
  auto table = [&](std::size_t at, std::size_t named, std::size_t numbered) {
    Put16(out, at + 12, static_cast<std::uint32_t>(named));
    Put16(out, at + 14, static_cast<std::uint32_t>(numbered));
  };
  auto idField = [&](const ResourceId& id) -> std::uint32_t {
    return id.isName ? 0x80000000u | static_cast<std::uint32_t>(texts.at(id.name)) : id.number;
  };
  auto countNamed = [](auto begin, auto end, auto get) {
    return static_cast<std::size_t>(
        std::count_if(begin, end, [&](const auto& x) { return get(x).isName; }));
  };
  // The root's counts are named types, then numbered types, which matches the sorted order with
  // names first.
  table(0,
        countNamed(types.begin(), types.end(),
                   [](const TypeGroup& t) -> const ResourceId& { return *t.type; }),
        types.size() - countNamed(types.begin(), types.end(),
                                  [](const TypeGroup& t) -> const ResourceId& { return *t.type; }));
  std::size_t nameIndex = 0;
  for (std::size_t ti = 0; ti < types.size(); ++ti) {
    const auto& t = types[ti];
    Put32(out, 16 + 8 * ti, idField(*t.type));
    Put32(out, 16 + 8 * ti + 4, 0x80000000u | static_cast<std::uint32_t>(typeTables[ti]));
    const std::size_t named =
        countNamed(t.names.begin(), t.names.end(),
                   [](const NameGroup& n) -> const ResourceId& { return *n.name; });
    table(typeTables[ti], named, t.names.size() - named);
    for (std::size_t ni = 0; ni < t.names.size(); ++ni, ++nameIndex) {
      const auto& n = t.names[ni];
      const std::size_t e = typeTables[ti] + 16 + 8 * ni;
      Put32(out, e, idField(*n.name));
      Put32(out, e + 4, 0x80000000u | static_cast<std::uint32_t>(nameTables[nameIndex]));
      // Language-level entries are all numbered.
      table(nameTables[nameIndex], 0, n.items.size());
      for (std::size_t li = 0; li < n.items.size(); ++li) {
        const std::size_t item = n.items[li];
        const std::size_t le = nameTables[nameIndex] + 16 + 8 * li;
        Put32(out, le, items[item].language);
        // Item i's data entry is at dataEntries + 16 * i, in item order.
        Put32(out, le + 4, static_cast<std::uint32_t>(dataEntries + 16 * item));
      }
    }
  }
  // Each name is a UTF-16 length followed by its units, with no terminator.
  for (const auto& [text, at] : texts) {
    Put16(out, at, static_cast<std::uint32_t>(text.size()));
    for (std::size_t k = 0; k < text.size(); ++k) Put16(out, at + 2 + 2 * k, text[k]);
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::size_t e = dataEntries + 16 * i;
    // Data entry: the data's RVA (section rva plus its offset), its size and its code page; the
    // fourth dword stays zero.
    Put32(out, e, rva + static_cast<std::uint32_t>(dataAt[i]));
    Put32(out, e + 4, static_cast<std::uint32_t>(items[i].data.size()));
    Put32(out, e + 8, items[i].codePage);
    std::copy(items[i].data.begin(), items[i].data.end(),
              out.begin() + static_cast<std::ptrdiff_t>(dataAt[i]));
  }
  return out;
}

// The usual image checksum: 16-bit sums with carry, the checksum field left out, plus length.
std::uint32_t Checksum(const std::vector<std::uint8_t>& f, std::size_t field) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < f.size(); i += 2) {
    if (i == field || i == field + 2) continue;
    const std::uint32_t word = f[i] | (i + 1 < f.size() ? f[i + 1] << 8 : 0);
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + f.size());
}

}  // namespace

// Each byte is widened as it is, so bytes from 0x80 up become the code points of the same value.
ResourceId ResourceId::Named(std::string_view ascii) {
  ResourceId id;
  id.isName = true;
  for (char c : ascii) id.name += static_cast<char16_t>(static_cast<unsigned char>(c));
  return id;
}

// A name and a number never match; names match when equal in length and equal after ASCII
// upper-casing.
bool ResourceId::Matches(const ResourceId& other) const {
  if (isName != other.isName) return false;
  if (!isName) return number == other.number;
  if (name.size() != other.name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (Upper(name[i]) != Upper(other.name[i])) return false;
  return true;
}

// Numbers print as "#" followed by the number. Non-ASCII name characters print as '?'.
std::string ResourceId::Text() const {
  if (!isName) return "#" + std::to_string(number);
  std::string s;
  for (char16_t c : name) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

// A program whose resource RVA is 0 has no entries. Only the 16-byte root must lie within the
// file; the walk is then bounded by the section's raw end.
ResourceReader::ResourceReader(std::vector<std::uint8_t> file) : file_(std::move(file)) {
  const Headers h = ParseHeaders(file_);
  is64_ = h.is64;
  if (h.resRva == 0) return;
  const auto where = Locate(h, file_.size(), h.resRva, 16);
  if (!where) throw PeError("resource directory outside the file");
  DirectoryWalk(file_, h, where->offset, where->end).Walk(entries_);
}

ResourceReader ResourceReader::FromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PeError("cannot open '" + path + "'");
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  if (in.bad()) throw PeError("cannot read '" + path + "'");
  return ResourceReader(std::move(bytes));
}

// With a language, returns the entry in that language if there is one, else the first entry with
// that type and name. Without one, returns the first match, or nullptr if none. The pointers point
// into entries_.
const ResourceEntry* ResourceReader::Find(const ResourceId& type, const ResourceId& name,
                                          std::optional<std::uint16_t> language) const {
  const ResourceEntry* first = nullptr;
  for (const ResourceEntry& e : entries_) {
    if (!e.type.Matches(type) || !e.name.Matches(name)) continue;
    if (!language || e.language == *language) return &e;
    if (!first) first = &e;
  }
  return first;
}

const ResourceEntry* ResourceReader::First(const ResourceId& type) const {
  for (const ResourceEntry& e : entries_)
    if (e.type.Matches(type)) return &e;
  return nullptr;
}

std::vector<std::uint8_t> UpdateResources(const std::vector<std::uint8_t>& file,
                                          const std::vector<NewResource>& updates) {
  // The reader holds its own copy of the file, and the headers are parsed again for writing.
  const ResourceReader reader{std::vector<std::uint8_t>(file)};
  const Headers h = ParseHeaders(file);
  // A resource section needs data directory slot 2 to point at.
  if (h.dirCount <= 2) throw PeError("the program has no resource directory entry");

  // Many entries may share one block of data; written out separately they could need far
  // more memory than any real program's resources.
  std::uint64_t total = 0;
  for (const ResourceEntry& e : reader.Entries()) total += e.size;
  for (const NewResource& u : updates) total += u.data.size();
  // Checked before any data is copied, from the sizes the entries declare.
  if (total > kMaxSectionBytes) throw PeError("resources too large");

  std::vector<Item> items;
  for (const ResourceEntry& e : reader.Entries()) {
    const auto data = reader.Data(e);
    items.push_back({e.type, e.name, e.language, e.codePage, {data.begin(), data.end()}});
  }
  // An update replaces the data of the item with exactly equal type, name and language, keeping
  // its code page. New items get code page 0.
  for (const NewResource& u : updates) {
    auto same = std::find_if(items.begin(), items.end(), [&](const Item& it) {
      return it.type == u.type && it.name == u.name && it.language == u.language;
    });
    if (same != items.end())
      same->data = u.data;
    else
      items.push_back({u.type, u.name, u.language, 0, u.data});
  }
  // Sorts by type, then name, then language. The stable sort keeps read order among equal keys, so
  // unique keeps the first.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (IdLess(a.type, b.type) || IdLess(b.type, a.type)) return IdLess(a.type, b.type);
    if (IdLess(a.name, b.name) || IdLess(b.name, a.name)) return IdLess(a.name, b.name);
    return a.language < b.language;
  });
  // Two leaves with one key would make the directory ambiguous; the first one read wins.
  items.erase(std::unique(items.begin(), items.end(),
                          [](const Item& a, const Item& b) {
                            return a.type == b.type && a.name == b.name && a.language == b.language;
                          }),
              items.end());

  // Where the section data ends; anything after it is appended data that must follow along.
  std::uint64_t rawEnd = h.sizeOfHeaders;
  std::uint64_t imageEnd = 0;
  const Section* lastByVa = nullptr;
  const Section* lastByRaw = nullptr;
  for (const Section& s : h.sections) {
    if (s.rawSize) {
      rawEnd = std::max<std::uint64_t>(rawEnd, std::uint64_t{s.rawPtr} + s.rawSize);
      if (!lastByRaw || s.rawPtr > lastByRaw->rawPtr) lastByRaw = &s;
    }
    imageEnd = std::max<std::uint64_t>(imageEnd, std::uint64_t{s.va} + s.Extent());
    if (!lastByVa || s.va > lastByVa->va) lastByVa = &s;
  }
  // A cut-off program would get its resources inside what its sections still claim.
  if (rawEnd > file.size()) throw PeError("the program is cut short (sections beyond its end)");

  // Only a section starting exactly at the resource RVA counts as the resource section.
  const Section* resSection = nullptr;
  for (const Section& s : h.sections)
    if (h.resRva && h.resRva == s.va) resSection = &s;
  // Growing the section in place is only safe when nothing else lies after or inside it.
  bool inPlace =
      resSection && resSection == lastByVa && (resSection->rawSize == 0 || resSection == lastByRaw);
  // Any other section reaching into the resource section's addresses or raw data rules out
  // in-place.
  for (const Section& s : h.sections)
    if (inPlace && &s != resSection &&
        (std::uint64_t{s.va} + s.Extent() > resSection->va ||
         (s.rawSize && resSection->rawSize &&
          std::uint64_t{s.rawPtr} + s.rawSize > resSection->rawPtr)))
      inPlace = false;

  std::vector<std::uint8_t> out;
  std::uint32_t headerAt, va;
  std::uint64_t rawPtr, keepUntil;
  // In place, the old section's raw data and whatever follows it are dropped from rawPtr on;
  // appended data is added back from oldTail. A section with no raw data gets its data after
  // rawEnd.
  if (inPlace) {
    headerAt = resSection->headerOffset;
    va = resSection->va;
    rawPtr = resSection->rawSize ? resSection->rawPtr : AlignUp(rawEnd, h.fileAlign);
    keepUntil = resSection->rawSize ? resSection->rawPtr : rawEnd;
  } else {
    // The new entry goes right after the section table. Its 40 bytes must lie before both the size
    // of headers and the first raw data, and must all be zero.
    headerAt = h.sectionTable + 40u * h.sectionCount;
    std::uint64_t firstRaw = file.size();
    for (const Section& s : h.sections)
      if (s.rawSize) firstRaw = std::min<std::uint64_t>(firstRaw, s.rawPtr);
    // The space after the section table sometimes holds other data (bound imports).
    if (headerAt + 40ull > std::min<std::uint64_t>(h.sizeOfHeaders, firstRaw) ||
        std::any_of(file.begin() + headerAt, file.begin() + headerAt + 40,
                    [](std::uint8_t b) { return b != 0; }))
      throw PeError("no room in the PE headers for a resource section");
    // The headers take the first addresses even of a program without sections.
    va = static_cast<std::uint32_t>(
        AlignUp(std::max<std::uint64_t>({imageEnd, h.sizeOfHeaders, 1}), h.sectionAlign));
    rawPtr = AlignUp(rawEnd, h.fileAlign);
    keepUntil = rawEnd;
  }
  if (imageEnd + h.sectionAlign > 0xFFFFFFFFull) throw PeError("program image too large");
  const std::vector<std::uint8_t> section = BuildSection(items, va);
  if (std::uint64_t{va} + section.size() > 0xFFFFFFFFull) throw PeError("program image too large");
  // The raw size is padded to the file alignment; the virtual size written below is the exact
  // section size.
  const std::uint64_t rawSize = AlignUp(section.size(), h.fileAlign);
  const std::uint64_t oldTail = rawEnd;  // appended data starts here
  const std::uint64_t newTail = rawPtr + rawSize;
  // The whole output, with appended data, must fit in 32 bits.
  if (newTail + (file.size() - oldTail) > 0xFFFFFFFFull) throw PeError("program too large");

  // The output is the kept prefix, zeros up to rawPtr, the section, zeros up to newTail, then the
  // appended bytes from oldTail.
  out.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keepUntil));
  out.resize(rawPtr, 0);
  out.insert(out.end(), section.begin(), section.end());
  out.resize(newTail, 0);
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(oldTail), file.end());

  if (!inPlace) {
    // The new entry is named ".rsrc", and the section count in the COFF header (24 bytes before
    // the optional header, at +6) grows by one.
    static const char kName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::fill(out.begin() + headerAt, out.begin() + headerAt + 40, 0);
    std::copy(kName, kName + 8, out.begin() + headerAt);
    Put32(out, headerAt + 36, 0x40000040);  // initialised data, readable
    Put16(out, h.optOffset - 24 + 6, h.sectionCount + 1u);
  }
  // Both paths rewrite the entry's virtual size, address, raw size and raw pointer.
  Put32(out, headerAt + 8, static_cast<std::uint32_t>(section.size()));
  Put32(out, headerAt + 12, va);
  Put32(out, headerAt + 16, static_cast<std::uint32_t>(rawSize));
  Put32(out, headerAt + 20, static_cast<std::uint32_t>(rawPtr));

  // In place, the old resource section's extent no longer counts toward the image end; the other
  // sections and the new data do.
  imageEnd = std::max<std::uint64_t>(inPlace ? 0 : imageEnd, std::uint64_t{va} + section.size());
  if (inPlace)
    for (const Section& s : h.sections)
      if (&s != resSection)
        imageEnd = std::max<std::uint64_t>(imageEnd, std::uint64_t{s.va} + s.Extent());
  // The size of the image is at optional header +56, and data directory entry 2 now points at the
  // new section.
  Put32(out, h.optOffset + 56, static_cast<std::uint32_t>(AlignUp(imageEnd, h.sectionAlign)));
  Put32(out, h.dirOffset + 16, va);
  Put32(out, h.dirOffset + 20, static_cast<std::uint32_t>(section.size()));
  // A signature lies in the appended data by file offset; it moves with that data.
  if (h.dirCount > 4) {
    const std::uint32_t certAt = Le32(file, h.dirOffset + 32);
    if (certAt && certAt >= oldTail)
      Put32(out, h.dirOffset + 32, static_cast<std::uint32_t>(certAt - oldTail + newTail));
  }
  const std::size_t checksumAt = h.optOffset + 64;
  // A zero checksum stays zero; only a nonzero one is recomputed over the new bytes.
  if (Le32(out, checksumAt)) Put32(out, checksumAt, Checksum(out, checksumAt));
  return out;
}

// Reads the file, builds the updated bytes, and writes them to a mkstemp file beside it. It copies
// the permission bits, syncs, and renames the temporary over the path. On failure the temporary is
// removed and PeError carries the error text.
void UpdateResourcesInFile(const std::string& path, const std::vector<NewResource>& updates) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PeError("cannot open '" + path + "'");
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  if (in.bad()) throw PeError("cannot read '" + path + "'");
  in.close();
  const std::vector<std::uint8_t> updated = UpdateResources(bytes, updates);

  struct stat st {};
  const bool haveMode = ::stat(path.c_str(), &st) == 0;
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw PeError("cannot write beside '" + path + "': " + std::strerror(errno));
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < updated.size()) {
    const ssize_t n = ::write(fd, updated.data() + done, updated.size() - done);
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  // Kept because fchmod, fsync and close may change errno after the write loop.
  const int savedErrno = errno;
  if (haveMode) (void)::fchmod(fd, st.st_mode & 07777);
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    // When any step before rename failed, the text comes from the saved errno; otherwise it comes
    // from rename's errno.
    const int error = ok ? errno : savedErrno;
    ::unlink(temp.c_str());
    throw PeError("cannot write '" + path + "': " + std::strerror(error));
  }
}

}  // namespace korvane::pe
