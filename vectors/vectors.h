// Vectors of 32-bit lanes in the compilers' vector extensions (GCC and
// clang), for the loops that work on eight values at once.  Built once for
// every processor and once for those with AVX2 (target_clones), they then
// run as two or one instruction per operation.
#pragma once
#include <cstdint>

namespace kaltex {

typedef int32_t Lanes __attribute__((vector_size(32)));         // eight signed lanes
typedef uint32_t Words __attribute__((vector_size(32)));        // eight unsigned lanes
typedef uint32_t Words4 __attribute__((vector_size(16)));       // four unsigned lanes
typedef uint8_t LaneBytes __attribute__((vector_size(32)));     // the same 32 bytes
// The same in memory that may hold other types: Lanes at an address aligned
// to 32 bytes, Words and Words4 at any address of a 32-bit word.
typedef int32_t LanesInMemory __attribute__((vector_size(32), may_alias));
typedef uint32_t WordsInMemory __attribute__((vector_size(32), aligned(4), may_alias));
typedef uint32_t Words4InMemory __attribute__((vector_size(16), aligned(4), may_alias));

}  // namespace kaltex

// The helpers are macros, not functions: they must be expanded inside each
// target clone of the function that uses them.
//
// A shuffle of one vector's lanes, or of two vectors' lanes (indices from 0
// for the first's and from the lane count on for the second's), the indices
// given as constants, in the spelling of the compiler at hand.
#if defined(__clang__)
#define SHUFFLE_LANES(v, ...) __builtin_shufflevector((v), (v), __VA_ARGS__)
#define SHUFFLE_TWO(a, b, ...) __builtin_shufflevector((a), (b), __VA_ARGS__)
#else
#define SHUFFLE_LANES(v, ...) __builtin_shuffle((v), decltype(v){__VA_ARGS__})
#define SHUFFLE_TWO(a, b, ...) __builtin_shuffle((a), (b), decltype(a){__VA_ARGS__})
#endif
#define LOAD_LANES(at) (*reinterpret_cast<const ::kaltex::LanesInMemory*>(at))
#define LOAD_WORDS(at) (*reinterpret_cast<const ::kaltex::WordsInMemory*>(at))
#define STORE_WORDS(at, words) (*reinterpret_cast<::kaltex::WordsInMemory*>(at) = (words))
#define STORE_WORDS4(at, words) (*reinterpret_cast<::kaltex::Words4InMemory*>(at) = (words))
#define LANES_MAX(a, b) ((a) > (b) ? (a) : (b))
// Lane l of bits holds bit l or 0 (of eight lanes): the lanes' bits gathered
// into one mask.
#define LANE_MASK(bits)                                           \
  ({                                                              \
    ::kaltex::Lanes gathered_ = (bits);                           \
    gathered_ |= SHUFFLE_LANES(gathered_, 4, 5, 6, 7, 0, 1, 2, 3); \
    gathered_ |= SHUFFLE_LANES(gathered_, 2, 3, 0, 1, 6, 7, 4, 5); \
    gathered_ |= SHUFFLE_LANES(gathered_, 1, 0, 3, 2, 5, 4, 7, 6); \
    static_cast<uint32_t>(gathered_[0]);                          \
  })
#define LANES_MIN(a, b) ((a) < (b) ? (a) : (b))
