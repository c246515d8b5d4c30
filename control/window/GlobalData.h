// CKxGlobalDataManage: what the controls of one host share (face names, styles, images,
// the context menu, character classes), and the FontNameTable.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "CharClassTable.h"
#include "ImageTable.h"
#include "KxPlatform.h"
#include "RecursiveLock.h"
#include "StyleTable.h"

// One face name: at most 31 units and a NUL.
struct FontName {
  KxChar name[32];
};

class FontNameTable {
 public:
  // Entry 0 is the face of the system's default GUI font.
  FontNameTable();
  ~FontNameTable() = default;
  FontNameTable(const FontNameTable&) = delete;
  FontNameTable& operator=(const FontNameTable&) = delete;

  // Index of the entry equal to `name` without regard to case, comparing the name as it
  // would be stored (its first 31 units); appends it when none matches. The first entry
  // that matches is found through an index of the names' case-folded forms, so a look-up
  // costs the same however many faces the table holds.
  uint32_t FindOrAdd(const KxChar* name);
  // 1 with the index FindOrAdd would give when an entry matches `name`; 0 (nothing added)
  // when none does.
  int Find(const KxChar* name, uint32_t* index);

  uint32_t GetCount();
  // Copies the face of entry `index` into `out` (32 units); an index outside the table
  // gives entry 0's face.
  void GetName(uint32_t index, KxChar out[32]);

  std::vector<FontName> m_entries;
  RecursiveLock m_lock;

 private:
  typedef std::basic_string<KxChar> Folded;
  // The stored form of `name` (its first 31 units), and that form case-folded as the
  // comparison folds it.
  static FontName Stored(const KxChar* name);
  static Folded Fold(const FontName& entry);
  void Append(const FontName& entry);

  // Case-folded name -> the first entry with it.
  std::unordered_map<Folded, uint32_t> m_byFolded;
};

// The command ids of the context menu, sent to the control as WM_COMMAND.
enum EditCommandId : uint32_t {
  EditCommandCopy = 0xE122,
  EditCommandCut = 0xE123,
  EditCommandPaste = 0xE125,
  EditCommandSelectAll = 0xE12A,
  EditCommandUndo = 0xE12B,
  EditCommandRedo = 0xE12C,
  EditCommandDelete = 0xE12D
};

class CKxGlobalDataManage {
 public:
  CKxGlobalDataManage();
  ~CKxGlobalDataManage();
  CKxGlobalDataManage(const CKxGlobalDataManage&) = delete;
  CKxGlobalDataManage& operator=(const CKxGlobalDataManage&) = delete;

  FontNameTable m_fontNames;
  StyleTable m_styleTable;
  ImageTable m_imageTable;
  HMENU m_hContextMenu = nullptr;
  CharClassTable m_charClasses;

  // Builds the popup menu of every control and stores it in m_hContextMenu.
  void CreateContextMenu();
};
