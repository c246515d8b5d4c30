// LineTable: the laid-out lines of the control and its LinkRunList.
#pragma once

#include <cstdint>
#include <vector>

#include "GlobalData.h"
#include "ObjectRuns.h"
#include "RecursiveLock.h"

class TextBuffer;

class LineTable {
 public:
  // Attaches the table to its control: the owner window, the text, the shared data, and
  // the addresses of the control's length and caret. The link runs follow the length.
  void AttachControl(void* owner, TextBuffer* text, CKxGlobalDataManage* data, const uint32_t* length,
                     const uint32_t* caret) {
    KxLockGuard g(m_lock);
    m_owner = owner;
    m_text = text;
    m_data = data;
    m_length = length;
    m_caret = caret;
    m_links.Enable(length);
  }
  int IsAttached() const { return m_owner != nullptr; }
  void ResetLines() {
    KxLockGuard g(m_lock);
    m_links.Clear();
  }

  LinkRunList m_links;

 private:
  RecursiveLock m_lock;
  void* m_owner = nullptr;
  TextBuffer* m_text = nullptr;
  CKxGlobalDataManage* m_data = nullptr;
  const uint32_t* m_length = nullptr;
  const uint32_t* m_caret = nullptr;
};
