// Active Accessibility over the accessibility trees the driver gives windows
// of other applications, and the IAccessible2 editable-text interface that
// some elements offer through their service provider. Every element question
// is asked of the element itself (CHILDID_SELF) or of one of its simple
// children by its child id (1 for the first child).
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/oleauto.h"
#include "platform/windows_types.h"

inline constexpr LONG OBJID_WINDOW = 0;
inline constexpr LONG OBJID_CLIENT = -4;
inline constexpr LONG CHILDID_SELF = 0;

inline constexpr LONG ROLE_SYSTEM_TITLEBAR = 0x1;
inline constexpr LONG ROLE_SYSTEM_MENUBAR = 0x2;
inline constexpr LONG ROLE_SYSTEM_WINDOW = 0x9;
inline constexpr LONG ROLE_SYSTEM_CLIENT = 0xA;
inline constexpr LONG ROLE_SYSTEM_APPLICATION = 0xE;
inline constexpr LONG ROLE_SYSTEM_DOCUMENT = 0xF;
inline constexpr LONG ROLE_SYSTEM_PANE = 0x10;
inline constexpr LONG ROLE_SYSTEM_GROUPING = 0x14;
inline constexpr LONG ROLE_SYSTEM_TOOLBAR = 0x16;
inline constexpr LONG ROLE_SYSTEM_LINK = 0x1E;
inline constexpr LONG ROLE_SYSTEM_STATICTEXT = 0x29;
inline constexpr LONG ROLE_SYSTEM_TEXT = 0x2A;
inline constexpr LONG ROLE_SYSTEM_PUSHBUTTON = 0x2B;
inline constexpr LONG ROLE_SYSTEM_COMBOBOX = 0x2E;

inline constexpr DWORD STATE_SYSTEM_NORMAL = 0x0;
inline constexpr DWORD STATE_SYSTEM_UNAVAILABLE = 0x1;
inline constexpr DWORD STATE_SYSTEM_SELECTED = 0x2;
inline constexpr DWORD STATE_SYSTEM_FOCUSED = 0x4;
inline constexpr DWORD STATE_SYSTEM_PRESSED = 0x8;
inline constexpr DWORD STATE_SYSTEM_READONLY = 0x40;
inline constexpr DWORD STATE_SYSTEM_EXPANDED = 0x200;
inline constexpr DWORD STATE_SYSTEM_COLLAPSED = 0x400;
inline constexpr DWORD STATE_SYSTEM_INVISIBLE = 0x8000;
inline constexpr DWORD STATE_SYSTEM_OFFSCREEN = 0x10000;
inline constexpr DWORD STATE_SYSTEM_FOCUSABLE = 0x100000;
inline constexpr DWORD STATE_SYSTEM_SELECTABLE = 0x200000;
inline constexpr DWORD STATE_SYSTEM_LINKED = 0x400000;
inline constexpr DWORD STATE_SYSTEM_PROTECTED = 0x20000000;
inline constexpr DWORD STATE_SYSTEM_HASPOPUP = 0x40000000;

// The end of the text, as an offset of the editable-text calls.
inline constexpr LONG IA2_TEXT_OFFSET_LENGTH = -1;

// {618736E0-3C3D-11CF-810C-00AA00389B71}
inline constexpr IID IID_IAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// {6D5140C1-7436-11CE-8034-00AA006009FA}
inline constexpr IID IID_IServiceProvider = {
    0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};
// {E89F726E-C4F4-4C19-BB19-B647D7FA8478}
inline constexpr IID IID_IAccessible2 = {0xE89F726E, 0xC4F4, 0x4C19, {0xBB, 0x19, 0xB6, 0x47, 0xD7, 0xFA, 0x84, 0x78}};
// {A59AA09A-7011-4B65-939D-32B1FB5547E3}
inline constexpr IID IID_IAccessibleEditableText = {
    0xA59AA09A, 0x7011, 0x4B65, {0x93, 0x9D, 0x32, 0xB1, 0xFB, 0x55, 0x47, 0xE3}};

using REFGUID = const GUID&;

// One element of a window's accessibility tree. `child` is VT_I4:
// CHILDID_SELF or the id of a simple child; anything else is E_INVALIDARG.
// Out pointers that are null answer E_POINTER.
class IAccessible : public IDispatch {
 public:
  virtual HRESULT get_accChildCount(LONG* count) = 0;
  // S_OK with the child's object; S_FALSE and null for a simple child.
  virtual HRESULT get_accChild(VARIANT child, IDispatch** object) = 0;
  // S_FALSE and a null text when the element has no name.
  virtual HRESULT get_accName(VARIANT child, BSTR* name) = 0;
  // DISP_E_MEMBERNOTFOUND and a null text when the element has no value.
  virtual HRESULT get_accValue(VARIANT child, BSTR* value) = 0;
  // VT_I4 with the role; some elements answer a text (VT_BSTR) instead.
  virtual HRESULT get_accRole(VARIANT child, VARIANT* role) = 0;
  // VT_I4 with the state bits.
  virtual HRESULT get_accState(VARIANT child, VARIANT* state) = 0;
  // DISP_E_MEMBERNOTFOUND for an element whose value cannot be set.
  virtual HRESULT put_accValue(VARIANT child, BSTR value) = 0;

 protected:
  ~IAccessible() = default;
};

class IServiceProvider : public IUnknown {
 public:
  // E_INVALIDARG for a service the object does not offer, E_NOINTERFACE for
  // an interface that service lacks.
  virtual HRESULT QueryService(REFGUID service, REFIID iid, void** object) = 0;

 protected:
  ~IServiceProvider() = default;
};

class IAccessible2 : public IAccessible {
 public:
  virtual HRESULT role(LONG* role) = 0;
  virtual HRESULT uniqueID(LONG* id) = 0;
  virtual HRESULT windowHandle(HWND* window) = 0;

 protected:
  ~IAccessible2() = default;
};

class IAccessibleEditableText : public IUnknown {
 public:
  // Replaces the units from `start` up to `end` (IA2_TEXT_OFFSET_LENGTH: the
  // end of the text) with *text. E_INVALIDARG for offsets outside the text,
  // an end before the start, or no text.
  virtual HRESULT replaceText(LONG start, LONG end, BSTR* text) = 0;

 protected:
  ~IAccessibleEditableText() = default;
};

// The window's own element (OBJID_WINDOW; OBJID_CLIENT gives the same one
// here). A window the driver gave no tree has a bare element: its title as
// the name, no children. E_INVALIDARG for a window that does not exist or
// another object id, E_NOINTERFACE for an interface other than IUnknown,
// IDispatch and IAccessible, CO_E_NOTINITIALIZED outside a COM apartment;
// *object is null on every failure.
HRESULT AccessibleObjectFromWindow(HWND window, DWORD object_id, REFIID iid, void** object);

// Fills children[0..count) with the container's children from index
// `start`: VT_DISPATCH for objects, VT_I4 (the child id) for simple
// children, VT_EMPTY past the last one. S_OK when all `count` were filled,
// S_FALSE when fewer; E_INVALIDARG for a null argument or a negative start.
HRESULT AccessibleChildren(IAccessible* container, LONG start, LONG count, VARIANT* children, LONG* obtained);

// The system's (English) text for a role or one state bit (for several bits,
// the highest one's). Returns the units copied (at most size - 1, then a
// zero) or, without a buffer, the text's length; 0 for an unknown role or bit.
UINT GetRoleTextW(DWORD role, LPWSTR text, UINT size);
UINT GetStateTextW(DWORD state_bit, LPWSTR text, UINT size);

#endif  // _WIN32
