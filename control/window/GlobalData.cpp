/*
 * Keeps an indexed list of font face names that ignores case, and builds the shared popup menu. A
 * name is cut to its stored form, folded and looked up in a hash map, which gives its place in the
 * entry vector. Append grows the vector and the map together, and the table's public methods take
 * its lock.
 */
#include "GlobalData.h"

#include <cstring>
#include <utility>

// If the stock font cannot be read, an empty name is still appended, so GetName has an entry 0 to
// fall back on.
FontNameTable::FontNameTable() {
  FontName entry = {};
  LOGFONTW lf = {};
  HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
  if (font && GetObjectW(font, sizeof(lf), &lf)) {
    for (int i = 0; i < 31 && lf.lfFaceName[i]; ++i) entry.name[i] = lf.lfFaceName[i];
  }
  Append(entry);
}

FontName FontNameTable::Stored(const KxChar* name) {
  FontName entry = {};
  if (name) {
    // Stopping at 31 leaves the zeroed last unit as the terminator.
    for (int i = 0; i < 31 && name[i]; ++i) entry.name[i] = name[i];
  }
  return entry;
}

FontNameTable::Folded FontNameTable::Fold(const FontName& entry) {
  Folded folded;
  for (int i = 0; i < 31 && entry.name[i]; ++i) folded.push_back(KxFoldCase(entry.name[i]));
  return folded;
}

void FontNameTable::Append(const FontName& entry) {
  Folded folded = Fold(entry);
  m_entries.push_back(entry);
  try {
    // emplace keeps an existing key, so the first entry with a folded name stays the one found.
    m_byFolded.emplace(std::move(folded), static_cast<uint32_t>(m_entries.size() - 1));
  } catch (...) {
    m_entries.pop_back();  // no entry without its place in the index
    throw;
  }
}

int FontNameTable::Find(const KxChar* name, uint32_t* index) {
  KxLockGuard g(m_lock);
  // Compare what would be stored, so that a long name finds its own truncated entry.
  const auto found = m_byFolded.find(Fold(Stored(name)));
  if (found == m_byFolded.end()) return 0;
  if (index) *index = found->second;
  return 1;
}

uint32_t FontNameTable::FindOrAdd(const KxChar* name) {
  // Held across search and append, so two threads cannot both add one name; Find locks again,
  // which needs a recursive lock.
  KxLockGuard g(m_lock);
  uint32_t index = 0;
  if (Find(name, &index)) return index;
  Append(Stored(name));
  return static_cast<uint32_t>(m_entries.size() - 1);
}

uint32_t FontNameTable::GetCount() {
  KxLockGuard g(m_lock);
  return static_cast<uint32_t>(m_entries.size());
}

void FontNameTable::GetName(uint32_t index, KxChar out[32]) {
  KxLockGuard g(m_lock);
  if (index >= m_entries.size()) index = 0;
  std::memcpy(out, m_entries[index].name, sizeof(m_entries[index].name));
}

CKxGlobalDataManage::CKxGlobalDataManage() { CreateContextMenu(); }

CKxGlobalDataManage::~CKxGlobalDataManage() {
  if (m_hContextMenu && DestroyMenu(m_hContextMenu)) m_hContextMenu = nullptr;
}

void CKxGlobalDataManage::CreateContextMenu() {
  m_hContextMenu = CreatePopupMenu();
  if (!m_hContextMenu) return;
  // The key names are caption text only; the menu registers no shortcuts.
  AppendMenuW(m_hContextMenu, MF_STRING, EditCommandDelete, L"删除 (&D) Del");
  AppendMenuW(m_hContextMenu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m_hContextMenu, MF_STRING, EditCommandUndo, L"撤销 (&Z) Ctrl+Z");
  AppendMenuW(m_hContextMenu, MF_STRING, EditCommandRedo, L"重做 (&R) Ctrl+Shif+Z");
  AppendMenuW(m_hContextMenu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m_hContextMenu, MF_STRING, EditCommandCopy, L"复制 (&C) Ctrl+C");
  AppendMenuW(m_hContextMenu, MF_STRING, EditCommandCut, L"剪贴 (&T) Ctrl+X");
  AppendMenuW(m_hContextMenu, MF_STRING, EditCommandPaste, L"粘贴 (&P) Ctrl+V");
  AppendMenuW(m_hContextMenu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m_hContextMenu, MF_STRING, EditCommandSelectAll, L"全选 (&A) Ctrl+A");
}
