#include "ImportedImagePath.h"

namespace {

KxChar Lower(KxChar c) { return (c >= 'A' && c <= 'Z') ? static_cast<KxChar>(c + 32) : c; }
int IsAsciiLetter(KxChar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A path component that Windows maps to a device whatever folder it stands in: CON, PRN,
// AUX, NUL, COM0..9 or LPT0..9, alone or before an extension, trailing dots and spaces.
int IsDeviceName(const KxChar* s, size_t n) {
  size_t stem = 0;
  while (stem < n && s[stem] != '.') ++stem;
  while (stem > 0 && (s[stem - 1] == ' ' || s[stem - 1] == '.')) --stem;
  auto is = [&](const char* name) {
    size_t k = 0;
    for (; name[k]; ++k)
      if (k >= stem || Lower(s[k]) != static_cast<KxChar>(name[k])) return 0;
    return k == stem ? 1 : 0;
  };
  if (is("con") || is("prn") || is("aux") || is("nul")) return 1;
  if (stem != 4) return 0;
  const KxChar a = Lower(s[0]), b = Lower(s[1]), c = Lower(s[2]), d = s[3];
  const int com = a == 'c' && b == 'o' && c == 'm', lpt = a == 'l' && b == 'p' && c == 't';
  // COM1 and the like, also with a superscript digit.
  return (com || lpt) && ((d >= '0' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3);
}

}  // namespace

int CheckImportedImagePath(const KxChar* path, int32_t count, std::vector<KxChar>& usable) {
  usable.clear();
  if (!path) return 0;
  const size_t n = count < 0 ? KxStrLen(path) : static_cast<size_t>(count);
  if (n == 0) return 0;
  usable.assign(path, path + n);
  for (KxChar& u : usable) {
    if (u == 0 || u < 0x20) return usable.clear(), 0;
    if (u == '/') u = '\\';
  }
  usable.push_back(0);
  const KxChar* p = usable.data();
  // The program's own resources: "res:\\" in any case, then a name.
  static const char kRes[] = "res:\\\\";
  size_t k = 0;
  while (kRes[k] && k < n && Lower(p[k]) == static_cast<KxChar>(kRes[k])) ++k;
  if (kRes[k] == 0) {
    if (n > 6 && p[6] != '\\') return 1;
    usable.clear();
    return 0;
  }
  // A local drive path: a letter, a colon, a backslash; no further colon (an alternate
  // data stream) and no device name among the components.
  int ok = n >= 4 && IsAsciiLetter(p[0]) && p[1] == ':' && p[2] == '\\' && p[3] != '\\';
  for (size_t i = 2; ok && i < n; ++i)
    if (p[i] == ':') ok = 0;
  for (size_t i = 3; ok && i < n;) {
    size_t j = i;
    while (j < n && p[j] != '\\') ++j;
    if (IsDeviceName(p + i, j - i)) ok = 0;
    i = j + 1;
  }
  if (!ok) usable.clear();
  return ok;
}
