// StyleTable: the shared, reference-counted table of interned StyleRecords.
#pragma once

#include <cstdint>
#include <vector>

#include "RecursiveLock.h"
#include "StyleRecord.h"

class StyleTable {
 public:
  RecursiveLock m_lock;
};
