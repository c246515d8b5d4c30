// Painting on a real window: every pixel covered, marks, selection, links, images, italic.
#include "ScreenFixture.h"

namespace {

const uint32_t kSentinel = 0xFF00FF;

TEST_F(ScreenTest, EveryPixelIsPaintedOverASentinel) {
  Make();
  for (const std::wstring& text : {std::wstring(), std::wstring(L"one line"), std::wstring(L"a\r\nb\r\n\r\nlonger line here")}) {
    SetText(text);
    Pixels p = Paint();
    EXPECT_EQ(p.Count(kSentinel, 0, 0, p.width, p.height), 0) << "text of " << text.size() << " units";
  }
}

}  // namespace
