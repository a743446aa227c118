// The palette, the nearest-colour search and the colour conversion table
// with its .dat file.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kaltex {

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
  // The entry for a colour of channels 0..255 in a table that is not empty.
  uint32_t Entry(uint32_t red, uint32_t green, uint32_t blue) const {
    return IsFull() ? FullEntry(red, green, blue) : ReducedEntry(red, green, blue);
  }
  uint8_t Index(uint32_t red, uint32_t green, uint32_t blue) const {
    return entries[Entry(red, green, blue)];
  }
};

// Candidate lists for the nearest-colour search without a table: colour
// space cut into boxes of SEARCH_BOX_SIDE on each channel; box
// (R >> SHIFT) * PER_CHANNEL^2 + (G >> SHIFT) * PER_CHANNEL + (B >> SHIFT)
// has, in index order, every palette entry that can be nearest to some
// colour in it.  Empty when not prepared.
constexpr uint32_t SEARCH_BOX_SHIFT = 3;
constexpr uint32_t SEARCH_BOX_SIDE = 1u << SEARCH_BOX_SHIFT;
constexpr uint32_t SEARCH_BOXES_PER_CHANNEL = 256u >> SEARCH_BOX_SHIFT;
constexpr size_t SEARCH_BOXES =
    size_t{SEARCH_BOXES_PER_CHANNEL} * SEARCH_BOXES_PER_CHANNEL * SEARCH_BOXES_PER_CHANNEL;
inline uint32_t SearchBox(uint32_t red, uint32_t green, uint32_t blue) {
  return ((red >> SEARCH_BOX_SHIFT) << (16 - 2 * SEARCH_BOX_SHIFT)) |
         ((green >> SEARCH_BOX_SHIFT) << (8 - SEARCH_BOX_SHIFT)) | (blue >> SEARCH_BOX_SHIFT);
}
struct PaletteSearch {
  // Per box: a list of up to three entries sits in the cell itself, in bits
  // 0-7, 8-15 and 16-23 (the last one repeated to fill), with bits 24-31 zero;
  // a longer list has its length minus one in bits 24-31 and starts at offset
  // bits 0-23 of candidates.
  std::vector<uint32_t> cells;
  std::vector<uint8_t> candidates;  // the longer lists one after another
  std::vector<uint32_t> colors;     // the colours the lists were built for
};

struct Palette;

// The nearest-colour search for runs that map too few colours to be worth a
// whole table.  Colour space is cut into 4,096 cells of 16 x 16 x 16 colours;
// the first time a colour in a cell is asked for, the cell's candidates (the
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

struct Palette {
  std::vector<uint32_t> colors;  // 256 colour words after a load, else empty
  int32_t count = 0;
  ConversionTable table;         // used by NearestColorIndex when not empty
  // Used by the colour mappers when there is no table (PrepareColorMapping).
  std::shared_ptr<const CellSearch> cellSearch;
  PaletteSearch search;          // built by LoadPalette or PreparePaletteSearch
  PaletteSearch opaqueSearch;    // the same for entries 0..254 (PrepareOpaqueSearch)
  // The cell search of entries 0..254 (PrepareOpaqueMapping).
  std::shared_ptr<const CellSearch> opaqueCellSearch;
};

// The extensions of the palette file formats read, lower case and without
// the dot: "act", "pcx", "lmp", "pal".  A file whose name has none of them
// is read as the first.
std::vector<std::string> PaletteExtensions();
// True when the path ends in "." + one of PaletteExtensions(), without
// regard to letter case.
bool NamesPaletteFormat(const std::string& path);

// Loads a palette of 256 colours; the name's extension says the format:
// ".pcx" a 256-colour PCX image (its palette at the end), ".lmp" 768 bytes,
// ".pal" JASC-PAL text or 768 bytes, anything else an .act of 768 bytes.
// Reasons: NoPalette for no path ("Palette file not found or unspecified")
// or a path where no file is (path + ": palette file not found!"), NoHandle,
// Io when the file could not be read (path + ": I/O error", with the system's
// text when it gave one), NotPalette when it is not a palette of that format.
// The search lists are prepared unless prepareSearch is false (a caller that
// maps through a table only needs none).
Status LoadPalette(Palette& palette, const std::string& path, bool prepareSearch = true);

// Builds palette.search for the current colours (call again after changing
// them; palette.opaqueSearch is dropped).  Lookups without a table use it
// when present and search the whole palette otherwise.
void PreparePaletteSearch(Palette& palette);
// Builds palette.opaqueSearch, the same lists for entries 0..254, which
// NearestOpaqueColor uses: worth its few milliseconds when index 255 is kept
// for transparent texels.
void PrepareOpaqueSearch(Palette& palette);
// Prepares the nearest of entries 0..254 for the work a run has ahead (how
// many images): the search lists for WHOLE_TABLE_IMAGES or more, else the
// cell search of those entries, which needs nothing built ahead.  The
// answers are the same.
void PrepareOpaqueMapping(Palette& palette, size_t images);

// The plain rule: smallest sum of squared channel differences over entries
// 0..count-1, lowest index on ties.  Channel values may exceed 255.
uint8_t NearestColorByRule(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue);
// Nearest entry through palette.search when it was built for this palette,
// else by the plain rule.
uint8_t NearestColorBySearch(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue);
// The table's entry when there is a table, else the search.
uint8_t NearestColorIndex(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue);
// The index that stands for "transparent" when an alpha threshold is set.
constexpr uint8_t TRANSPARENT_INDEX = 255;
// The nearest of entries 0..254 only (lowest index on ties): the colour for
// an opaque texel when index 255 means transparent.  Through
// palette.opaqueSearch when it was built, else through
// palette.opaqueCellSearch when there is one, else by the plain rule.
uint8_t NearestOpaqueColor(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue);
uint8_t NearestOpaqueColorByRule(const Palette& palette, uint32_t red, uint32_t green,
                                 uint32_t blue);

// ---------------------------------------------------------------------------
// Colour mappers: how a caller that maps many colours (a texture's levels)
// asks for indices.  WithColorMapper picks the fastest way this palette
// offers and hands it to the caller, who only calls Map for an index and
// Prefetch for a colour it will ask for soon (so that the memory loads of
// look-ups overlap instead of queueing).  Every mapper answers exactly as
// NearestColorIndex does (channels 0..255).  MapColor and PrefetchColor take
// the colour as one word, red << 16 | green << 8 | blue: the full table's
// entry itself.
// ---------------------------------------------------------------------------

// Full table: entry R * 65536 + G * 256 + B.  The 16 MiB table does not stay
// in the processor's caches, so entries are requested ahead of use.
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

// Reduced table: entry (R / 15) * 1024 + (G / 15) * 32 + B / 15.
struct ReducedTableMapper : ByChannels<ReducedTableMapper> {
  explicit ReducedTableMapper(const uint8_t* entries) : table(entries) {}
  const uint8_t* table;
  uint8_t Map(uint32_t red, uint32_t green, uint32_t blue) const {
    return table[ConversionTable::ReducedEntry(red, green, blue)];
  }
  void Prefetch(uint32_t, uint32_t, uint32_t) const {}  // 64 KiB stay cached
};

// The cell search.  Nothing is requested ahead: the lists of the few
// thousand cells an image's colours fall in stay in the caches, and looking
// a colour's cell up twice cost more than it saved.
struct CellSearchMapper : ByChannels<CellSearchMapper> {
  explicit CellSearchMapper(const CellSearch* cells) : search(cells) {}
  const CellSearch* search;
  uint8_t Map(uint32_t red, uint32_t green, uint32_t blue) const {
    return search->Index(red, green, blue);
  }
  void Prefetch(uint32_t, uint32_t, uint32_t) const {}
};

// No table: the search lists when they were built, else the plain rule.  The
// lists' boxes (1 MiB) do not stay in the caches either, so a colour's box is
// requested ahead of use like a table entry.
class SearchMapper : public ByChannels<SearchMapper> {
 public:
  explicit SearchMapper(const Palette& palette)
      : palette_(palette),
        cells_(palette.search.cells.size() == SEARCH_BOXES ? palette.search.cells.data() : nullptr) {}
  uint8_t Map(uint32_t red, uint32_t green, uint32_t blue) const {
    return NearestColorIndex(palette_, red, green, blue);
  }
  void Prefetch(uint32_t red, uint32_t green, uint32_t blue) const {
    if (cells_) __builtin_prefetch(cells_ + SearchBox(red, green, blue));
  }

 private:
  const Palette& palette_;
  const uint32_t* cells_;
};

// When index 255 stands for "transparent" alone: a colour the mapper gives
// 255 gets the nearest of entries 0..254 instead.  Any other answer is
// already the nearest among those, so the (rare) search runs only for colours
// that would have been 255.  Its answers are remembered per colour in a small
// cache: the colours near entry 255 that a texture holds tend to repeat.
template <class Mapper>
class OpaqueMapper {
 public:
  OpaqueMapper(const Mapper& mapper, const Palette& palette) : mapper_(mapper), palette_(palette) {
    // Colour 0xFFFFFF with answer 255 cannot occur: the answer is below 255.
    remembered_.assign(REMEMBERED, 0xFFFFFFFFu);
  }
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
  // The nearest of entries 0..254 to a colour entry 255 is nearest to.
  uint8_t Opaque(uint32_t color) const {
    uint32_t& slot = remembered_[(color * 2654435761u) >> (32 - REMEMBERED_BITS)];
    if ((slot >> 8) != color) {
      slot = color << 8 | NearestOpaqueColor(palette_, color >> 16, (color >> 8) & 255, color & 255);
    }
    return uint8_t(slot & 255);
  }
  static constexpr int REMEMBERED_BITS = 12;
  static constexpr size_t REMEMBERED = size_t{1} << REMEMBERED_BITS;
  const Mapper& mapper_;
  const Palette& palette_;
  mutable std::vector<uint32_t> remembered_;  // colour << 8 | answer
};

namespace color_mapper_detail {
template <class Mapper, class Use>
void Hand(const Mapper& mapper, const Palette& palette, bool keepTransparent, Use&& use) {
  if (keepTransparent) {
    const OpaqueMapper<Mapper> opaque(mapper, palette);
    use(opaque);
  } else {
    use(mapper);
  }
}
}  // namespace color_mapper_detail

// Calls use(mapper) once with the mapper for this palette: through its table
// (full or reduced) when it has one, else through its cell search when it
// has one, else by the search lists or the plain rule.  With keepTransparent, index 255 is never
// an answer (the nearest of 0..254 is given instead).
template <class Use>
void WithColorMapper(const Palette& palette, bool keepTransparent, Use&& use) {
  if (palette.table.IsFull()) {
    color_mapper_detail::Hand(FullTableMapper{palette.table.entries.data()}, palette,
                              keepTransparent, use);
  } else if (!palette.table.empty()) {
    color_mapper_detail::Hand(ReducedTableMapper{palette.table.entries.data()}, palette,
                              keepTransparent, use);
  } else if (palette.cellSearch) {
    color_mapper_detail::Hand(CellSearchMapper{palette.cellSearch.get()}, palette, keepTransparent,
                              use);
  } else {
    color_mapper_detail::Hand(SearchMapper(palette), palette, keepTransparent, use);
  }
}

// Makes the palette's look-ups go through a full table built in memory on up
// to threads threads: for every colour the very answer of the search, one
// memory load instead of a search.  Without room for the table the search
// lists are prepared instead, and without room for those the plain rule
// answers: the colours are the same in every case.
void PrepareMappingTable(Palette& palette, unsigned threads) noexcept;
// Prepares the fastest exact mapping for the work a run has ahead, for a
// palette without a table: images is how many images will be mapped, on up
// to threads threads.  Fewer than WHOLE_TABLE_IMAGES images are mapped by
// the cell search (nothing to build ahead, a few microseconds per cell its
// colours fall in), a larger batch through the whole table built at once on
// the threads (PrepareMappingTable), which pays for itself after some
// millions of texels.  Every way gives the very answers of the plain rule.
constexpr size_t WHOLE_TABLE_IMAGES = 8;
void PrepareColorMapping(Palette& palette, size_t images, unsigned threads) noexcept;
// Gives the memory of the palette's table (or cell search) back; from
// then on its colours are searched (search lists when there is room for
// them), with the same answers.
void DropMappingTable(Palette& palette) noexcept;

// The colour that entry i of a table of tableSize bytes stands for.
void TableEntryColor(uint32_t tableSize, uint32_t entry, uint32_t& red, uint32_t& green,
                     uint32_t& blue);
// Fills table (tableSize bytes: FULL_TABLE_SIZE or REDUCED_TABLE_SIZE) by the
// plain rule, entry by entry.
void BuildConversionTableByRule(const Palette& palette, uint32_t tableSize, uint8_t* table);
// Fills table with the same bytes as BuildConversionTableByRule, fast, on up
// to threads threads (0: one per processor, at most 8).
void BuildConversionTable(const Palette& palette, uint32_t tableSize, uint8_t* table,
                          unsigned threads = 0);
// Whether every entry of table (tableSize bytes) is the exact search's answer
// for the palette, on up to threads threads (0: one per processor, at most
// 8).  Walks colour space as the builder does, comparing where it would
// store: never slower than a build, and much faster where whole boxes of a
// table can be proved at their corners.
bool TableEqualsExactSearch(const Palette& palette, const uint8_t* table, uint32_t tableSize,
                            unsigned threads = 0);
// Whether a table (loaded from a .dat) answers as the exact search of this
// palette does, entry for entry (above): a table made for a palette that
// differs anywhere, even by one colour moved a little, fails.
bool TableMatchesPalette(const Palette& palette, const ConversionTable& table);

// The .dat file of a table.
// Ok when the file at path can be opened and has one of the two table sizes;
// Damaged when it has another size; otherwise why it cannot be read.
Status CheckTableFile(const std::string& path);
// Reads the whole table; on failure (table empty) why it cannot be read
// whole, NoMemory when there is no room for it.
Status ReadTableFile(const std::string& path, ConversionTable& table);
// Stores the table through a temporary file renamed over path only when
// complete; an existing file stays untouched on failure.
Status StoreTableFile(const ConversionTable& table, const std::string& path);

}  // namespace kaltex
