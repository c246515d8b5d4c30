/*
 * Keeps every image entry in two sorted indexes, one by id and one by hash and key, both searched
 * by bisection. Adding an image turns its path into a key and looks that up; only a miss decodes
 * the image, takes the next id and inserts one entry into both indexes. Methods call one another
 * while holding m_lock, so the lock has to be recursive. Entries stay until the table is
 * destroyed, and their frames belong to them.
 */
#include "ImageTable.h"

#include "ImageLoad.h"
#include "SortedSearch.h"

uint32_t HashPath(const KxChar* text) {
  uint32_t h = 0;
  // Null hashes to 0, like an empty text. For "ab" the steps are 97, then 97 * 131073 + 98 =
  // 12714179. Paths are hashed after MakeKey, so spellings that differ only in case or slashes
  // hash alike.
  if (text)
    for (; *text; ++text) h = h * 0x20001u + static_cast<uint16_t>(*text);
  return h;
}

namespace {

// (hash, key) in the order of the name index.
struct NameKey {
  uint32_t hash;
  const KxChar* text;
  bool operator==(const NameKey& o) const { return ImageTable::CompareKey(hash, text, o.hash, o.text) == 0; }
  bool operator<(const NameKey& o) const { return ImageTable::CompareKey(hash, text, o.hash, o.text) < 0; }
  bool operator>(const NameKey& o) const { return ImageTable::CompareKey(hash, text, o.hash, o.text) > 0; }
};

// Six characters once the escapes are read: "Res:" and two backslashes.
const KxChar kResourcePrefix[] = L"Res:\\\\";
constexpr size_t kResourcePrefixLength = 6;

}  // namespace

ImageTable::ImageTable() = default;

ImageTable::~ImageTable() {
  // Both indexes hold the same pointers, so walking m_byName as well would delete each entry
  // twice.
  for (ImageEntry* entry : m_byId) {
    DeleteFrames(entry->frames);
    delete entry;
  }
}

int ImageTable::CompareKey(uint32_t hashA, const KxChar* textA, uint32_t hashB, const KxChar* textB) {
  // The hash settles most comparisons cheaply; the texts are read only when the hashes are equal,
  // and then both need their terminating zero.
  if (hashA != hashB) return hashA < hashB ? -1 : 1;
  for (size_t i = 0;; ++i) {
    const uint16_t a = static_cast<uint16_t>(textA[i]), b = static_cast<uint16_t>(textB[i]);
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

// "C:/Pics/A.PNG" becomes "c:\pics\a.png". Applying it to a finished key changes nothing, so keys
// can be passed to FindByName as paths.
std::vector<KxChar> ImageTable::MakeKey(const KxChar* path) {
  std::vector<KxChar> key(path, path + KxStrLen(path));
  if (!key.empty()) CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
  for (KxChar& u : key)
    if (u == L'/') u = L'\\';
  key.push_back(0);
  return key;
}

int ImageTable::FindById(int id, uint32_t* index) {
  KxLockGuard guard(m_lock);
  const SearchResult r =
      BisectKeys(static_cast<int64_t>(m_byId.size()), id, [this](int64_t i) { return m_byId[size_t(i)]->id; });
  // The index is handed out on a miss too, because InsertEntry uses it as the place to insert.
  if (index) *index = r.index;
  return r.found;
}

int ImageTable::FindByName(const KxChar* path, uint32_t* index) {
  KxLockGuard guard(m_lock);
  if (!path) {
    if (index) *index = 0;
    return 0;
  }
  const std::vector<KxChar> key = MakeKey(path);
  // Only borrows the text, so the key vector has to outlive the search.
  const NameKey sought = {HashPath(key.data()), key.data()};
  const SearchResult r = BisectKeys(static_cast<int64_t>(m_byName.size()), sought, [this](int64_t i) {
    const ImageEntry* e = m_byName[size_t(i)];
    return NameKey{e->hash, e->path.data()};
  });
  if (index) *index = r.index;
  return r.found;
}

int ImageTable::FindIdByName(const KxChar* path, int* id) {
  // Held across both steps, so that no insertion can shift the index before the id is read.
  KxLockGuard guard(m_lock);
  uint32_t index = 0;
  if (!FindByName(path, &index)) return 0;
  if (id) *id = m_byName[index]->id;
  return 1;
}

// The key must come from MakeKey and the hash from that key: FindByName works out both afresh to
// find the place, and a mismatch would break the order of m_byName. The entry takes over the
// frames.
void ImageTable::InsertEntry(int id, const KxChar* key, uint32_t hash, ImageFrames* frames) {
  KxLockGuard guard(m_lock);
  auto* entry = new ImageEntry;
  entry->id = id;
  entry->path.assign(key, key + KxStrLen(key) + 1);
  entry->hash = hash;
  entry->loaded = 1;
  entry->frames = frames;
  uint32_t at = 0;
  FindById(id, &at);
  m_byId.insert(m_byId.begin() + at, entry);
  FindByName(key, &at);
  m_byName.insert(m_byName.begin() + at, entry);
}

void ImageTable::RegisterImage(int id, const KxChar* path, ImageFrames* frames) {
  KxLockGuard guard(m_lock);
  const std::vector<KxChar> key = MakeKey(path);
  InsertEntry(id, key.data(), HashPath(key.data()), frames);
}

int ImageTable::EnsureImageLoaded(int id) {
  KxLockGuard guard(m_lock);
  uint32_t index = 0;
  if (!FindById(id, &index)) return 0;
  ImageEntry* entry = m_byId[index];
  // The stored path includes its zero, so a size of 1 means an empty key with nothing to load
  // from.
  if ((entry->loaded && entry->frames) || entry->path.size() <= 1) return 1;
  // Decoded aside and swapped in only on success, so a failed load leaves the entry as it was.
  auto* frames = new ImageFrames;
  if (!LoadImageFile(*frames, entry->path.data(), m_fit, &m_bound)) {
    DeleteFrames(frames);
    return 0;
  }
  DeleteFrames(entry->frames);
  entry->frames = frames;
  entry->loaded = 1;
  return 1;
}

int ImageTable::AddImage(const KxChar* path) {
  KxLockGuard guard(m_lock);
  if (!path) return -1;
  int id = -1;
  if (FindIdByName(path, &id)) {
    EnsureImageLoaded(id);
    return id;
  }
  // Resource keys are recognised on the key, so that one written with "/" for "\" (as
  // RTF gives them back) still names the resource.
  const std::vector<KxChar> key = MakeKey(path);
  // The key is already lower-cased while the prefix has a capital R, hence the comparison that
  // ignores case.
  if (CompareStringOrdinal(key.data(), static_cast<int>(kResourcePrefixLength), kResourcePrefix,
                           static_cast<int>(kResourcePrefixLength), TRUE) == CSTR_EQUAL) {
    const size_t length = key.size() - 1;
    size_t slash = kResourcePrefixLength;
    while (slash < length && key[slash] != L'\\') ++slash;
    std::vector<KxChar> name, type;
    // The first backslash after the prefix splits the key: "res:\\logo\png" has it at index 10,
    // giving the name "logo" and the type "png".
    if (slash < length) {
      name.assign(key.begin() + kResourcePrefixLength, key.begin() + slash);
      type.assign(key.begin() + slash + 1, key.end() - 1);
    } else {
      type.assign(key.begin(), key.end() - 1);
    }
    name.push_back(0);
    type.push_back(0);
    return AddImageFromResource(name.data(), type.data());
  }
  auto* frames = new ImageFrames;
  if (!LoadImageFile(*frames, path, m_fit, &m_bound)) {
    DeleteFrames(frames);
    return -1;
  }
  // Taken only after a successful load, so a failure uses up no id and a later call tries again.
  id = m_nextId++;
  RegisterImage(id, path, frames);
  return id;
}

int ImageTable::AddImageFromResource(const KxChar* name, const KxChar* type) {
  KxLockGuard guard(m_lock);
  if (!name || !type) return -1;
  // Rebuilds the form AddImage recognises, so both routes reach the same entry. Name and type are
  // read as texts, so integer resource ids cannot be passed.
  std::vector<KxChar> key(kResourcePrefix, kResourcePrefix + kResourcePrefixLength);
  key.insert(key.end(), name, name + KxStrLen(name));
  key.push_back(L'\\');
  key.insert(key.end(), type, type + KxStrLen(type));
  key.push_back(0);
  int id = -1;
  if (FindIdByName(key.data(), &id)) {
    EnsureImageLoaded(id);
    return id;
  }
  auto* frames = new ImageFrames;
  if (!LoadImageResource(*frames, name, type, m_fit, &m_bound)) {
    DeleteFrames(frames);
    return -1;
  }
  id = m_nextId++;
  RegisterImage(id, key.data(), frames);
  return id;
}

int ImageTable::GetImageSize(int id, KxSize* size) {
  KxLockGuard guard(m_lock);
  uint32_t index = 0;
  if (!size || !FindById(id, &index)) return 0;
  const ImageFrames* frames = m_byId[index]->frames;
  const KxBitmapInfoHeader* h = frames && !frames->m_frames.empty() ? frames->m_frames[0].Header() : nullptr;
  // A known id without frames gives 0 x 0 and still returns 1. FrameRows is used because a
  // top-down frame, such as an unscaled JPEG, has a negative biHeight.
  size->cx = h ? h->biWidth : 0;
  size->cy = h ? static_cast<int32_t>(FrameRows(*h)) : 0;
  return 1;
}

const KxChar* ImageTable::GetImagePath(int id) {
  KxLockGuard guard(m_lock);
  uint32_t index = 0;
  if (!FindById(id, &index)) return nullptr;
  // Outlives the lock because index growth moves only the entry pointers, and no method changes a
  // path after insertion.
  return m_byId[index]->path.data();
}

int ImageTable::DrawImage(int id, HDC dc, int x, int y, DWORD rop, int outline) {
  // Held while drawing, so that EnsureImageLoaded cannot replace the frames meanwhile.
  KxLockGuard guard(m_lock);
  uint32_t index = 0;
  if (!FindById(id, &index)) return 0;
  ImageEntry* entry = m_byId[index];
  if (!entry->frames || entry->frameIndex < 0) return 0;
  return entry->frames->DrawFrame(dc, static_cast<uint32_t>(entry->frameIndex), x, y, rop, outline);
}
