// IAccessible2's editable-text interface, which browsers offer through their
// service provider. It is an accessibility standard of its own, not part of
// the system's SDK, so the Windows headers do not declare it; declared here
// from its interface definition (the methods in their vtable order).
#pragma once

// The end of the text, as an offset of the editable-text calls.
inline constexpr long IA2_TEXT_OFFSET_LENGTH = -1;

// {A59AA09A-7011-4B65-939D-32B1FB5547E3}
inline constexpr IID IID_IAccessibleEditableText = {
    0xA59AA09A, 0x7011, 0x4B65, {0x93, 0x9D, 0x32, 0xB1, 0xFB, 0x55, 0x47, 0xE3}};

struct IAccessibleEditableText : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE copyText(long start_offset, long end_offset) = 0;
  virtual HRESULT STDMETHODCALLTYPE deleteText(long start_offset, long end_offset) = 0;
  virtual HRESULT STDMETHODCALLTYPE insertText(long offset, BSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE cutText(long start_offset, long end_offset) = 0;
  virtual HRESULT STDMETHODCALLTYPE pasteText(long offset) = 0;
  virtual HRESULT STDMETHODCALLTYPE replaceText(long start_offset, long end_offset, BSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE setAttributes(long start_offset, long end_offset, BSTR* attributes) = 0;
};
