// Which image paths from outside the control opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImportedImagePath.h"
#include "interchange/RtfTestUtil.h"

namespace {

TEST(ImportedImagePath, LocalDrivePathsAndOwnResourcesOnly) {
  struct {
    const char* path;
    int ok;
    const char* usable;
  } cases[] = {
      {"C:\\img\\a.png", 1, "C:\\img\\a.png"},
      {"c:/img/a.png", 1, "c:\\img\\a.png"},
      {"z:\\a dir\\{b};c.gif", 1, "z:\\a dir\\{b};c.gif"},
      {"Res:\\\\logo\\png", 1, "Res:\\\\logo\\png"},
      {"res://logo/png", 1, "res:\\\\logo\\png"},
      {"RES:\\\\x", 1, "RES:\\\\x"},
      {"res:\\\\", 0, ""},
      {"res:\\\\\\x", 0, ""},
      {"\\\\host\\share\\a.png", 0, ""},
      {"//host/share/a.png", 0, ""},
      {"\\\\?\\C:\\a.png", 0, ""},
      {"\\\\.\\PhysicalDrive0", 0, ""},
      {"//?/C:/a.png", 0, ""},
      {"C:\\\\host\\a.png", 0, ""},
      {"a.png", 0, ""},
      {"img\\a.png", 0, ""},
      {"..\\a.png", 0, ""},
      {"\\img\\a.png", 0, ""},
      {"C:a.png", 0, ""},
      {"C:", 0, ""},
      {"C:\\", 0, ""},
      {"1:\\a.png", 0, ""},
      {"C:\\a.png:stream", 0, ""},
      {"C:\\a:b\\c.png", 0, ""},
      {"C:\\dir\\CON", 0, ""},
      {"C:\\dir\\nul.png", 0, ""},
      {"C:\\com1.gif", 0, ""},
      {"C:\\LPT9 .x\\a.png", 0, ""},
      {"C:\\dir\\console.png", 1, "C:\\dir\\console.png"},
      {"C:\\com10.png", 1, "C:\\com10.png"},
      {"C:\\a\tb.png", 0, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    std::vector<KxChar> usable;
    std::u16string path = U16(c.path);
    EXPECT_EQ(CheckImportedImagePath(Units(path).data(), static_cast<int32_t>(path.size()), usable), c.ok)
        << c.path;
    // An accepted path comes back with a terminator, which is checked and then left out of the
    // comparison; a refused one must leave the vector empty.
    if (c.ok) {
      ASSERT_FALSE(usable.empty());
      EXPECT_EQ(usable.back(), 0);
      EXPECT_EQ(Utf8(std::u16string(usable.begin(), usable.end() - 1)), c.usable) << c.path;
    } else {
      EXPECT_TRUE(usable.empty()) << c.path;
    }
  }
  std::vector<KxChar> usable;
  EXPECT_EQ(CheckImportedImagePath(nullptr, -1, usable), 0);
  // With length 6 the NUL at index 4 lies inside the path, which is refused. With -1 the path ends
  // at that NUL, so the same units read as C:\a and pass.
  const KxChar nulInside[] = {'C', ':', '\\', 'a', 0, 'b'};
  EXPECT_EQ(CheckImportedImagePath(nulInside, 6, usable), 0);
  EXPECT_EQ(CheckImportedImagePath(nulInside, -1, usable), 1);
}

}  // namespace
