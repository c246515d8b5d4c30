// ImageTable: the shared table of decoded images by id.
#pragma once

#include "RecursiveLock.h"

class ImageTable {
 public:
  RecursiveLock m_lock;
};
