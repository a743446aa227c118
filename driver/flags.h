// Bits of the OptionFlags word, shared by every module that reads or sets it.
#pragma once
#include <cstdint>

constexpr uint32_t FLAG_REPLACE = 1;
constexpr uint32_t FLAG_SUBFOLDERS = 2;
constexpr uint32_t FLAG_NOCHECK = 4;
constexpr uint32_t FLAG_SET16 = 16;
constexpr uint32_t FLAG_BSPLIST = 32;
constexpr uint32_t FLAG_SKIP = 64;
