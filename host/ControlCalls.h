// The host's calls of the control's operations that are still to come (paste, RTF
// import): not called while this build of the control does not offer them (the call then
// returns 0); once it does, the call goes straight to the control.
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

KX_HOST_PROBE(Paste)
KX_HOST_PROBE(InsertRtf, static_cast<const wchar_t*>(nullptr), uint32_t())

KX_HOST_CALL(Paste)
KX_HOST_CALL(InsertRtf)
