// RtfReader: the RTF parser used by RTF import and paste.
#pragma once

#include "RecursiveLock.h"

class RtfReader {
 public:
  RecursiveLock m_lock;
};
