// The byte reader and writer: every field checked against the end of the
// bytes, little-endian fields and fixed-length texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"

using namespace kaltex;

TEST(CoreBytes, ReaderChecksEveryFieldAgainstTheEnd) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 'a', 'b', 0, 'z', 0x7F};
  ByteReader in(bytes, sizeof bytes);
  uint32_t u32 = 0;
  uint16_t u16 = 0;
  std::string text;
  uint8_t u8 = 0;
  EXPECT_TRUE(in.U32(u32));
  EXPECT_EQ(u32, 0x04030201u);
  EXPECT_TRUE(in.U16(u16));
  EXPECT_EQ(u16, 0xFFFEu);
  EXPECT_TRUE(in.FixedText(4, text));
  EXPECT_EQ(text, "ab");  // up to the first zero byte
  EXPECT_EQ(in.remaining(), 1u);
  EXPECT_FALSE(in.U16(u16));  // one byte left: fails, with a reason
  EXPECT_FALSE(in.ok());
  EXPECT_NE(in.error().find("offset 10"), std::string::npos) << in.error();
  EXPECT_FALSE(in.U8(u8));  // and stays failed
  EXPECT_EQ(in.remaining(), 0u);

  ByteReader signedField(bytes + 4, 4);
  int32_t i32 = 0;
  EXPECT_TRUE(signedField.I32(i32));
  EXPECT_EQ(i32, static_cast<int32_t>(0x6261FFFEu));
  ByteReader seek(bytes, sizeof bytes);
  EXPECT_TRUE(seek.Seek(sizeof bytes));
  EXPECT_FALSE(seek.Seek(sizeof bytes + 1));
  ByteReader skip(bytes, sizeof bytes);
  EXPECT_FALSE(skip.Skip(SIZE_MAX));  // no overflow past the end
}

TEST(CoreBytes, WriterPutsLittleEndianFieldsAndFixedTexts) {
  std::vector<uint8_t> out;
  ByteWriter writer(out);
  writer.U32(0x04030201u);
  writer.U16(0xFFFE);
  writer.FixedText("abc", 5);
  writer.FixedText("toolong", 3);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 0xFE, 0xFF, 'a', 'b', 'c', 0, 0, 't', 'o', 'o'}));
}
