// What every file that defines members of CEditColorT includes: the class, and the three
// names its out-of-line members are written with (EditColor.h says how a file is added).
#pragma once

#include "EditColor.h"

// The head and the class of an out-of-line member definition.
#define KX_EDIT_TEMPLATE \
  template <class T, class TBase, class TWinTraits, class TGlobalData, class TStyleRuns, class TFontDevice>
#define KX_EDIT_CLASS CEditColorT<T, TBase, TWinTraits, TGlobalData, TStyleRuns, TFontDevice>

// The one instantiation, for the explicit instantiation of each member a file defines:
//   template int KX_EDIT_INSTANCE::PositionToPoint(uint32_t, int, uint32_t*, POINT*, SIZE*);
#define KX_EDIT_INSTANCE \
  CEditColorT<CEditColor, CWindow, CEditColorTraits, CKxGlobalDataManage, CKxEditStylePosManage, CKxWinFontDevice>
