// ImageTable: the shared table of decoded images by id. Images come from files or from
// the module's resources, are decoded once, when first added, and kept fitted to
// 100 x 100 pixels until the table is destroyed.
#pragma once

#include <cstdint>
#include <vector>

#include "ImageFrames.h"
#include "KxPlatform.h"
#include "RecursiveLock.h"

// h = h * 0x20001 + unit over the units up to the terminating zero (32-bit, wrapping).
uint32_t HashPath(const KxChar* text);

struct ImageEntry {
  int32_t id = 0;
  int32_t frameIndex = 0;
  std::vector<KxChar> path;  // the key, zero-terminated
  uint32_t hash = 0;
  uint8_t loaded = 0;
  ImageFrames* frames = nullptr;  // owned
};

class ImageTable {
 public:
  ImageTable();
  ~ImageTable();
  ImageTable(const ImageTable&) = delete;
  ImageTable& operator=(const ImageTable&) = delete;

  // The id of the image at a file path or a "Res:\\name\type" key; -1 when it cannot be
  // loaded. A key seen before gives its id without decoding again.
  int AddImage(const KxChar* path);
  int AddImageFromResource(const KxChar* name, const KxChar* type);
  int EnsureImageLoaded(int id);
  void RegisterImage(int id, const KxChar* path, ImageFrames* frames);
  void InsertEntry(int id, const KxChar* key, uint32_t hash, ImageFrames* frames);

  int FindById(int id, uint32_t* index);
  int FindByName(const KxChar* path, uint32_t* index);
  int FindIdByName(const KxChar* path, int* id);
  int GetImageSize(int id, KxSize* size);
  // The stored key; valid as long as the table lives. Null for an id it does not hold.
  const KxChar* GetImagePath(int id);
#ifdef _WIN32
  int DrawImage(int id, HDC dc, int x, int y, DWORD rop, int outline);
#endif

  // Order of the name index: hashes as unsigned numbers, then the texts unit by unit.
  static int CompareKey(uint32_t hashA, const KxChar* textA, uint32_t hashB, const KxChar* textB);
  // A path's key: lower-cased, with every "/" turned into "\".
  static std::vector<KxChar> MakeKey(const KxChar* path);

  int32_t m_fit = 1;
  KxSize m_bound = {100, 100};
  RecursiveLock m_lock;
  int32_t m_nextId = 0;
  std::vector<ImageEntry*> m_byId;
  std::vector<ImageEntry*> m_byName;
};
