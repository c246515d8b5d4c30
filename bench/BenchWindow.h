// What the benchmarks that run the control in a window share: a millisecond clock, a bare
// top-level parent window, and a large generated text of words.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

#include "EditColor.h"

namespace bench {

// Milliseconds from the performance counter.
inline double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

class CParent : public CWindowImpl<CParent, CWindow, CFrameWinTraits> {
 public:
  BEGIN_MSG_MAP(CParent)
  END_MSG_MAP()
};

// `units` units of the 17 words, blank-separated; with `lines`, broken by CR LF before
// column 78, else one paragraph.
inline std::vector<KxChar> MakeText(size_t units, bool lines, const char* const (&words)[17]) {
  std::vector<KxChar> t;
  t.reserve(units + 100);
  size_t column = 0, w = 0;
  while (t.size() < units) {
    const char* word = words[(w * 7 + w / 3) % 17];
    ++w;
    size_t n = strlen(word);
    if (lines && column + n + 1 > 78) {
      t.push_back('\r');
      t.push_back('\n');
      column = 0;
    }
    for (size_t i = 0; i < n; ++i) t.push_back(static_cast<KxChar>(word[i]));
    t.push_back(' ');
    column += n + 1;
  }
  t.resize(units);
  return t;
}

}  // namespace bench
