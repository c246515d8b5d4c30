// The ANSI code page the tests run under (KX_EXPECT_ACP, set by the double-byte run), and
// text whose double-byte trail bytes are the RTF specials.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "interchange/RtfTestUtil.h"

namespace {

TEST(CodePage, IsTheOneTheRunAsksFor) {
  const char* want = std::getenv("KX_EXPECT_ACP");
  if (!want) GTEST_SKIP() << "no code page asked for";
  EXPECT_EQ(KxAnsiCodePage(), static_cast<uint32_t>(std::atoi(want)));
}

TEST(CodePage, TrailBytesThatAreSpecialsAreEscapedInRawText) {
  if (KxAnsiCodePage() != 932) GTEST_SKIP() << "needs code page 932";
  // U+8868 is 0x95 0x5C and U+30BD is 0x83 0x5C; U+3042 is 0x82 0xA0.
  ModelDocument doc;
  doc.Append("\xE8\xA1\xA8\xE3\x82\xBD\xE3\x81\x82{");
  const std::string rtf = doc.Rtf(1);
  EXPECT_NE(rtf.find("\x95\\'5c\x83\\'5c\x82\xA0\\{}"), std::string::npos) << rtf;
  RtfReader r;
  ASSERT_EQ(r.ParseRtf(rtf.data(), rtf.size()), 0);
  ASSERT_EQ(r.GetRunCount(), 1u);
  const KxChar* t = r.GetRunText(*r.GetRun(0));
  EXPECT_EQ(Utf8(std::u16string(t, t + r.GetRun(0)->textLength)), "\xE8\xA1\xA8\xE3\x82\xBD\xE3\x81\x82{");
  // The escaped mode gives each character its two bytes as the fallback.
  EXPECT_NE(doc.Rtf(0).find("\\uc2\\u-30616\\'95\\'5c\\u12477\\'83\\'5c\\u12354\\'82\\'a0\\{"), std::string::npos)
      << doc.Rtf(0);
}

}  // namespace
