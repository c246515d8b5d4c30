// The host's calls of the control's public operations. An operation that this build of
// the control does not offer yet is not called (the call returns 0); every other call
// goes straight to the control.
#pragma once

#include <utility>

#define KX_HOST_CALL(name)                                                                     \
  template <class C, class... A>                                                               \
  int Call##name##Impl(long, C&, A&&...) {                                                     \
    return 0;                                                                                  \
  }                                                                                            \
  template <class C, class... A>                                                               \
  auto Call##name##Impl(int, C& c, A&&... a) -> decltype(c.name(std::forward<A>(a)...), 1) {   \
    c.name(std::forward<A>(a)...);                                                             \
    return 1;                                                                                  \
  }                                                                                            \
  template <class C, class... A>                                                               \
  int Call##name(C& c, A&&... a) {                                                             \
    return Call##name##Impl(0, c, std::forward<A>(a)...);                                      \
  }                                                                                            \
  template <class C>                                                                           \
  constexpr bool Has##name() {                                                                 \
    return decltype(Has##name##Probe<C>(0))::value;                                            \
  }

// Whether the control offers an operation, for tests and the note of what is wired.
#define KX_HOST_PROBE(name, ...)                                                               \
  template <class C>                                                                           \
  auto Has##name##Probe(int) -> decltype(std::declval<C&>().name(__VA_ARGS__), std::true_type()); \
  template <class C>                                                                           \
  std::false_type Has##name##Probe(long);

#include <cstdint>
#include <type_traits>

KX_HOST_PROBE(InsertTextAt, uint32_t(), static_cast<const wchar_t*>(nullptr), 0, 0)
KX_HOST_PROBE(Delete, 1, 1)
KX_HOST_PROBE(Paste)
KX_HOST_PROBE(Undo)
KX_HOST_PROBE(Redo)
KX_HOST_PROBE(SetSelection, uint32_t(), uint32_t(), 1)
KX_HOST_PROBE(SetTextColor, uint32_t(), uint32_t(), uint32_t())
KX_HOST_PROBE(SetTextBackColor, uint32_t(), uint32_t(), uint32_t())
KX_HOST_PROBE(SetFontSize, uint32_t(), uint32_t(), int32_t())
KX_HOST_PROBE(SetBold, uint32_t(), uint32_t(), 1)
KX_HOST_PROBE(SetUnderline, uint32_t(), uint32_t(), 1)
KX_HOST_PROBE(UpdateCaret, 0)
KX_HOST_PROBE(EnsureCaretVisible)
KX_HOST_PROBE(UpdateScrollBar)
KX_HOST_PROBE(InsertImage, int32_t())
KX_HOST_PROBE(InsertRtf, static_cast<const wchar_t*>(nullptr), uint32_t())

KX_HOST_CALL(InsertTextAt)
KX_HOST_CALL(Delete)
KX_HOST_CALL(Paste)
KX_HOST_CALL(Undo)
KX_HOST_CALL(Redo)
KX_HOST_CALL(SetSelection)
KX_HOST_CALL(SetTextColor)
KX_HOST_CALL(SetTextBackColor)
KX_HOST_CALL(SetFontSize)
KX_HOST_CALL(SetBold)
KX_HOST_CALL(SetUnderline)
KX_HOST_CALL(UpdateCaret)
KX_HOST_CALL(EnsureCaretVisible)
KX_HOST_CALL(UpdateScrollBar)
KX_HOST_CALL(InsertImage)
KX_HOST_CALL(InsertRtf)
