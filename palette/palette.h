// The palette, the nearest-colour rule, the colour conversion table with its
// .dat file, and the colour mapping: how a run turns colours into indices.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kaltex {

// ---------------------------------------------------------------------------
// The palette and the rule
// ---------------------------------------------------------------------------

// The colours of a palette: colour words 0xFFRRGGBB, 256 after a load; a
// palette made by hand may hold fewer (count of them are searched).
struct Palette {
  std::vector<uint32_t> colors;
  int32_t count = 0;
};

// The extensions of the palette file formats read, lower case and without
// the dot: "act", "pcx", "lmp", "pal".  A file whose name has none of them
// is read as the first.
std::vector<std::string> PaletteExtensions();
// True when the path ends in "." + one of PaletteExtensions(), without
// regard to letter case.
bool NamesPaletteFormat(const std::string& path);
// The palette file a -PALette name stands for: the name itself when it
// names a format (or an archive); else name + ".act", or when no file is
// there the first of name + ".pcx", ".pal", ".lmp" that is a file (".act"
// when none is, for the message).
std::string PaletteFileFor(const std::string& name);
// Loads a palette of 256 colours; the name's extension says the format:
// ".pcx" a 256-colour PCX image (its palette at the end), ".lmp" 768 bytes,
// ".pal" JASC-PAL text or 768 bytes, anything else an .act of 768 bytes.
// Reasons: NoPalette for no path ("Palette file not found or unspecified")
// or a path where no file is (path + ": palette file not found!"), NoHandle,
// Io when the file could not be read (path + ": I/O error", with the system's
// text when it gave one), NotPalette when it is not a palette of that format.
// A path may lead into a .pak (pak0.pak/pics/colormap.pcx); the archive
// alone gives the game's palette, GAME_PALETTE_NAME inside it.  A damaged
// archive: NotPalette with its "Couldn't load ..." message.
Status LoadPalette(Palette& palette, const std::string& path);
constexpr const char* GAME_PALETTE_NAME = "pics/colormap.pcx";

// The index that stands for "transparent" when an alpha threshold is set.
constexpr uint8_t TRANSPARENT_INDEX = 255;
// The plain rule, the reference every faster way matches byte for byte:
// smallest sum of squared channel differences over entries 0..count-1,
// lowest index on ties.  Channel values may exceed 255.
uint8_t NearestColorByRule(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue);
// The same over entries 0..254: an opaque texel's colour when index 255
// means transparent.
uint8_t NearestOpaqueColorByRule(const Palette& palette, uint32_t red, uint32_t green,
                                 uint32_t blue);

// ---------------------------------------------------------------------------
// The conversion table and its .dat file
// ---------------------------------------------------------------------------

constexpr uint32_t FULL_TABLE_SIZE = 16777216;
constexpr uint32_t REDUCED_TABLE_SIZE = 65536;

// The answer for every colour, kept so that lookups need no search.  The full
// table has one entry per 24-bit colour; the reduced one has colours in steps
// of 15 on each channel.
struct ConversionTable {
  ByteBuffer entries;  // FULL_TABLE_SIZE or REDUCED_TABLE_SIZE bytes, or none

  bool empty() const { return entries.empty(); }
  bool IsFull() const { return entries.size() == FULL_TABLE_SIZE; }
  static uint32_t FullEntry(uint32_t red, uint32_t green, uint32_t blue) {
    return (red << 16) | (green << 8) | blue;
  }
  static uint32_t ReducedEntry(uint32_t red, uint32_t green, uint32_t blue) {
    return (red / 15) * 1024 + (green / 15) * 32 + blue / 15;
  }
};

// The colour that entry i of a table of tableSize bytes stands for.
void TableEntryColor(uint32_t tableSize, uint32_t entry, uint32_t& red, uint32_t& green,
                     uint32_t& blue);
// Fills table (tableSize bytes: FULL_TABLE_SIZE or REDUCED_TABLE_SIZE) by the
// plain rule, entry by entry.
void BuildConversionTableByRule(const Palette& palette, uint32_t tableSize, uint8_t* table);
// Fills table with the same bytes, fast, on up to threads threads (0: one
// per processor, at most 8).
void BuildConversionTable(const Palette& palette, uint32_t tableSize, uint8_t* table,
                          unsigned threads = 0);
// Whether every entry of table (tableSize bytes) is the rule's answer for
// the palette, on up to threads threads (0: one per processor, at most 8).
// Walks colour space as the builder does, comparing where it would store:
// never slower than a build, and much faster where whole boxes of a table
// can be proved at their corners.
bool TableEqualsExactSearch(const Palette& palette, const uint8_t* table, uint32_t tableSize,
                            unsigned threads = 0);
// Whether a table (loaded from a .dat) is of one of the two sizes and
// answers as the rule does for this palette, entry for entry: a table made
// for a palette that differs anywhere, even by one colour moved a little,
// fails.
bool TableMatchesPalette(const Palette& palette, const ConversionTable& table);
// Ok when the file at path can be opened and has one of the two table sizes;
// Damaged when it has another size; otherwise why it cannot be read.
Status CheckTableFile(const std::string& path);
// Reads the whole table; on failure (table empty) why it cannot be read
// whole, NoMemory when there is no room for it.
Status ReadTableFile(const std::string& path, ConversionTable& table);
// Stores the table through a temporary file renamed over path only when
// complete; an existing file stays untouched on failure.
Status StoreTableFile(const ConversionTable& table, const std::string& path);

// ---------------------------------------------------------------------------
// The search structures a mapping may use instead of a table
// ---------------------------------------------------------------------------

// Search lists: colour space cut into boxes of 8 on each channel; box
// SearchBox(r, g, b) lists, in index order, every entry that can be nearest
// to some colour in it.  About a megabyte, built in a few milliseconds.
constexpr uint32_t SEARCH_BOX_SHIFT = 3;
inline uint32_t SearchBox(uint32_t red, uint32_t green, uint32_t blue) {
  return ((red >> SEARCH_BOX_SHIFT) << (16 - 2 * SEARCH_BOX_SHIFT)) |
         ((green >> SEARCH_BOX_SHIFT) << (8 - SEARCH_BOX_SHIFT)) | (blue >> SEARCH_BOX_SHIFT);
}
struct SearchLists {
  // Per box: a list of up to three entries sits in the cell itself, in bits
  // 0-7, 8-15 and 16-23 (the last one repeated to fill), with bits 24-31 zero;
  // a longer list has its length minus one in bits 24-31 and starts at offset
  // bits 0-23 of candidates.
  std::vector<uint32_t> cells;
  std::vector<uint8_t> candidates;  // the longer lists one after another
  std::vector<uint32_t> colors;     // the colours the lists were built for
};
// The nearest entry by the lists (channels 0..255).
uint8_t NearestByLists(const SearchLists& lists, uint32_t red, uint32_t green, uint32_t blue);

// The cell search, for runs that map too few colours to be worth a whole
// table.  Colour space is cut into 4,096 cells of 16 x 16 x 16 colours; the
// first time a colour in a cell is asked for, the cell's candidates (the
// entries that can be nearest somewhere in it, a few dozen at most) are
// worked out from those of the larger box around it, and kept.  A colour's
// answer is then the nearest of its cell's candidates, lowest index on ties,
// worked out eight candidates at a time.  Index may be called from several
// threads at once.
class CellSearch {
 public:
  static constexpr uint32_t CELL_SHIFT = 4;
  static constexpr uint32_t CELLS_PER_CHANNEL = 256u >> CELL_SHIFT;
  static constexpr uint32_t CELLS = CELLS_PER_CHANNEL * CELLS_PER_CHANNEL * CELLS_PER_CHANNEL;
  // The search of the palette's entries 0..count-1, with the fastest
  // instructions of this processor, or with those every x86-64 processor
  // has (the same answers; for the tests of both).  Throws std::bad_alloc
  // without room.
  explicit CellSearch(const Palette& palette, bool baselineInstructions = false);
  ~CellSearch();
  CellSearch(const CellSearch&) = delete;
  CellSearch& operator=(const CellSearch&) = delete;

  static uint32_t Cell(uint32_t red, uint32_t green, uint32_t blue) {
    return ((red >> CELL_SHIFT) * CELLS_PER_CHANNEL + (green >> CELL_SHIFT)) * CELLS_PER_CHANNEL +
           (blue >> CELL_SHIFT);
  }
  // The nearest entry to a colour of channels 0..255.  Throws std::bad_alloc
  // when a new cell finds no room for its candidates.
  uint8_t Index(uint32_t red, uint32_t green, uint32_t blue) const {
    const uint32_t cell = Cell(red, green, blue);
    const int32_t* list = cells_[cell].load(std::memory_order_acquire);
    if (__builtin_expect(list == nullptr, 0)) list = Fill(cell);
    return nearest_(list, red, green, blue);
  }
  // The groups of eight candidates of a colour's cell (worked out now when
  // they were not): how much a search in its neighbourhood costs.
  uint32_t GroupsAt(uint32_t red, uint32_t green, uint32_t blue) const {
    const uint32_t cell = Cell(red, green, blue);
    const int32_t* list = cells_[cell].load(std::memory_order_acquire);
    if (list == nullptr) list = Fill(cell);
    return static_cast<uint32_t>(list[0]);
  }
  // Cells whose candidates were worked out so far.
  size_t FilledCells() const;

 private:
  struct Store;
  const int32_t* Fill(uint32_t cell) const;
  // The nearest of a cell's candidates (as Fill lays them out): one version
  // for processors with AVX2 and one for the others, picked at start.
  using NearestFunction = uint8_t (*)(const int32_t* list, uint32_t red, uint32_t green,
                                      uint32_t blue);
  static NearestFunction PickNearest(bool baselineInstructions);

  NearestFunction nearest_;
  std::unique_ptr<std::atomic<const int32_t*>[]> cells_;
  std::unique_ptr<Store> store_;
};

// ---------------------------------------------------------------------------
// The colour mapping
//
// One value holds how a run maps colours: through a full or reduced table,
// the cell search, the search lists or the rule, and, when index 255 means
// transparent, how an opaque colour finds the nearest of entries 0..254.
// Every way answers as the rule does.  ChooseColorMapping picks the way
// that fits the work; a caller that maps many colours (a texture's levels)
// visits the mapping once and gets the way's own mapper, whose Map is
// inlined into its loop.
// ---------------------------------------------------------------------------

enum class MappingKind { FullTable, ReducedTable, CellSearch, SearchLists, Rule };

// Work of this many texels or more maps through a whole table built at once
// on the threads: it pays for itself from there; less work through the cell
// search, which builds nothing ahead and works out only the cells of colour
// space that the colours fall in.
constexpr uint64_t WHOLE_TABLE_TEXELS = uint64_t{1} << 22;

struct MappingNeeds {
  uint64_t texels = 0;      // how many texels will be mapped
  unsigned threads = 1;     // how many threads may build a table
  bool transparentIndex = false;  // index 255 will mean transparent (-SetAlpha)
  // A table that answers as the rule does for this palette (a checked .dat).
  std::shared_ptr<const ConversionTable> table;
};

// The mappers a visit hands out.  Map gives a colour's index, Prefetch
// announces a colour asked for soon (so that the memory loads of look-ups
// overlap instead of queueing); MapColor and PrefetchColor take the colour
// as one word, red << 16 | green << 8 | blue.  Channels are 0..255.

// The full table's entry is the colour word itself.  The 16 MiB table does
// not stay in the processor's caches, so entries are requested ahead of use.
struct FullTableMapper {
  const uint8_t* table;
  uint8_t Map(uint32_t red, uint32_t green, uint32_t blue) const {
    return table[ConversionTable::FullEntry(red, green, blue)];
  }
  void Prefetch(uint32_t red, uint32_t green, uint32_t blue) const {
    __builtin_prefetch(table + ConversionTable::FullEntry(red, green, blue));
  }
  uint8_t MapColor(uint32_t color) const { return table[color]; }
  void PrefetchColor(uint32_t color) const { __builtin_prefetch(table + color); }
};

// MapColor and PrefetchColor through Map and Prefetch, for the mappers
// whose look-up wants the channels apart.
template <class Mapper>
struct ByChannels {
  uint8_t MapColor(uint32_t color) const {
    return static_cast<const Mapper*>(this)->Map(color >> 16, (color >> 8) & 255, color & 255);
  }
  void PrefetchColor(uint32_t color) const {
    static_cast<const Mapper*>(this)->Prefetch(color >> 16, (color >> 8) & 255, color & 255);
  }
};

struct ReducedTableMapper : ByChannels<ReducedTableMapper> {
  explicit ReducedTableMapper(const uint8_t* entries) : table(entries) {}
  const uint8_t* table;
  uint8_t Map(uint32_t red, uint32_t green, uint32_t blue) const {
    return table[ConversionTable::ReducedEntry(red, green, blue)];
  }
  void Prefetch(uint32_t, uint32_t, uint32_t) const {}  // 64 KiB stay cached
};

// Nothing is requested ahead: the lists of the few thousand cells an image's
// colours fall in stay in the caches, and looking a colour's cell up twice
// cost more than it saved.
struct CellSearchMapper : ByChannels<CellSearchMapper> {
  explicit CellSearchMapper(const CellSearch* cells) : search(cells) {}
  const CellSearch* search;
  uint8_t Map(uint32_t red, uint32_t green, uint32_t blue) const {
    return search->Index(red, green, blue);
  }
  void Prefetch(uint32_t, uint32_t, uint32_t) const {}
};

// The lists' boxes (1 MiB) do not stay in the caches either, so a colour's
// box is requested ahead of use like a table entry.
struct ListsMapper : ByChannels<ListsMapper> {
  explicit ListsMapper(const SearchLists* built) : lists(built) {}
  const SearchLists* lists;
  uint8_t Map(uint32_t red, uint32_t green, uint32_t blue) const {
    return NearestByLists(*lists, red, green, blue);
  }
  void Prefetch(uint32_t red, uint32_t green, uint32_t blue) const {
    __builtin_prefetch(lists->cells.data() + SearchBox(red, green, blue));
  }
};

struct RuleMapper : ByChannels<RuleMapper> {
  explicit RuleMapper(const Palette* colors) : palette(colors) {}
  const Palette* palette;
  uint8_t Map(uint32_t red, uint32_t green, uint32_t blue) const {
    return NearestColorByRule(*palette, red, green, blue);
  }
  void Prefetch(uint32_t, uint32_t, uint32_t) const {}
};

class ColorMapping;

// When index 255 stands for "transparent" alone: a colour the mapper gives
// 255 gets the nearest of entries 0..254 instead.  Any other answer is
// already the nearest among those, so the (rare) search runs only for colours
// that would have been 255.  Its answers are remembered per colour in a small
// cache: the colours near entry 255 that a texture holds tend to repeat.
template <class Mapper>
class OpaqueMapper {
 public:
  OpaqueMapper(const Mapper& mapper, const ColorMapping& mapping);
  uint8_t Map(uint32_t red, uint32_t green, uint32_t blue) const {
    const uint8_t index = mapper_.Map(red, green, blue);
    if (__builtin_expect(index != TRANSPARENT_INDEX, 1)) return index;
    return Opaque(red << 16 | green << 8 | blue);
  }
  void Prefetch(uint32_t red, uint32_t green, uint32_t blue) const {
    mapper_.Prefetch(red, green, blue);
  }
  uint8_t MapColor(uint32_t color) const {
    const uint8_t index = mapper_.MapColor(color);
    if (__builtin_expect(index != TRANSPARENT_INDEX, 1)) return index;
    return Opaque(color);
  }
  void PrefetchColor(uint32_t color) const { mapper_.PrefetchColor(color); }

 private:
  uint8_t Opaque(uint32_t color) const;
  static constexpr int REMEMBERED_BITS = 12;
  static constexpr size_t REMEMBERED = size_t{1} << REMEMBERED_BITS;
  const Mapper& mapper_;
  const ColorMapping& mapping_;
  mutable std::vector<uint32_t> remembered_;  // colour << 8 | answer
};

class ColorMapping {
 public:
  // The rule over no colours (entry 0 for everything).
  ColorMapping() = default;

  MappingKind kind() const { return kind_; }
  // How the nearest of entries 0..254 is found: SearchLists, CellSearch or
  // Rule.
  MappingKind opaqueKind() const { return opaqueKind_; }
  // The cell search this mapping maps through, or null.
  const CellSearch* cellSearch() const {
    return kind_ == MappingKind::CellSearch ? cells_.get() : nullptr;
  }
  // Whether it holds a table, cell search or lists made for it (and not a
  // stored table): memory that WithoutBuiltTables gives back.
  bool holdsBuiltTables() const { return built_; }
  // The same mapping, lighter, with the very same answers: a table built for
  // it gives way to the cell search, a cell search to the search lists (built
  // on the calling thread alone) or, without room for those, the rule, and
  // the lists to the rule.  The opaque search keeps its cell search and drops
  // its lists.
  ColorMapping WithoutBuiltTables() const noexcept;

  // Calls use(mapper) once with this mapping's mapper; with keepTransparent,
  // wrapped so that index 255 is never an answer.
  template <class Use>
  void Visit(bool keepTransparent, Use&& use) const {
    switch (kind_) {
      case MappingKind::FullTable:
        return Hand(FullTableMapper{table_->entries.data()}, keepTransparent, use);
      case MappingKind::ReducedTable:
        return Hand(ReducedTableMapper{table_->entries.data()}, keepTransparent, use);
      case MappingKind::CellSearch:
        return Hand(CellSearchMapper{cells_.get()}, keepTransparent, use);
      case MappingKind::SearchLists: return Hand(ListsMapper{lists_.get()}, keepTransparent, use);
      case MappingKind::Rule: return Hand(RuleMapper{&palette_}, keepTransparent, use);
    }
  }
  // One colour's index (channels 0..255), through the same mapper.
  uint8_t Index(uint32_t red, uint32_t green, uint32_t blue, bool keepTransparent = false) const;
  // The nearest of entries 0..254 (channels 0..255).
  uint8_t OpaqueIndex(uint32_t red, uint32_t green, uint32_t blue) const;

 private:
  friend ColorMapping MakeColorMapping(const Palette&, MappingKind, MappingKind,
                                       const MappingNeeds&) noexcept;
  template <class Mapper, class Use>
  void Hand(const Mapper& mapper, bool keepTransparent, Use& use) const {
    if (keepTransparent) {
      const OpaqueMapper<Mapper> opaque(mapper, *this);
      use(opaque);
    } else {
      use(mapper);
    }
  }

  Palette palette_;
  MappingKind kind_ = MappingKind::Rule;
  MappingKind opaqueKind_ = MappingKind::Rule;
  bool built_ = false;
  std::shared_ptr<const ConversionTable> table_;
  std::shared_ptr<const CellSearch> cells_;
  std::shared_ptr<const SearchLists> lists_;
  std::shared_ptr<const SearchLists> opaqueLists_;
  std::shared_ptr<const CellSearch> opaqueCells_;
};

// The fastest exact mapping for the work: the stored table when there is
// one; else, for WHOLE_TABLE_TEXELS texels or more, a full table built on
// the threads; else the cell search.  With transparentIndex, the opaque
// search is the search lists of entries 0..254 for work of that size, else
// their cell search.  Whatever finds no room gives way to the search
// lists, and they to the rule.
ColorMapping ChooseColorMapping(const Palette& palette, const MappingNeeds& needs) noexcept;
// A mapping of the kinds given, whatever the work: for the tests and the
// benchmarks of each kind.  A table kind uses needs.table when it is of that
// size and builds its table otherwise; the opaque kind applies with
// needs.transparentIndex.  What finds no room gives way as above.
ColorMapping MakeColorMapping(const Palette& palette, MappingKind kind, MappingKind opaqueKind,
                              const MappingNeeds& needs) noexcept;

template <class Mapper>
OpaqueMapper<Mapper>::OpaqueMapper(const Mapper& mapper, const ColorMapping& mapping)
    : mapper_(mapper), mapping_(mapping) {
  // Colour 0xFFFFFF with answer 255 cannot occur: the answer is below 255.
  remembered_.assign(REMEMBERED, 0xFFFFFFFFu);
}

template <class Mapper>
uint8_t OpaqueMapper<Mapper>::Opaque(uint32_t color) const {
  uint32_t& slot = remembered_[(color * 2654435761u) >> (32 - REMEMBERED_BITS)];
  if ((slot >> 8) != color) {
    slot = color << 8 | mapping_.OpaqueIndex(color >> 16, (color >> 8) & 255, color & 255);
  }
  return uint8_t(slot & 255);
}

}  // namespace kaltex
