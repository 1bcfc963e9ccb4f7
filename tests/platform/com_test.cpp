// The COM core answers as the system does: apartments per thread, process
// security once, object creation over the class registry.
#include <gtest/gtest.h>

#include <thread>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using Com = qv_test::sandboxed_test;

TEST_F(Com, ApartmentsCountPerThreadAndRefuseAnotherModel) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(platform::driver::com_initializations(), 2);  // the refused call counts nothing

  // Another thread has an apartment of its own.
  HRESULT other = E_FAIL;
  std::thread([&] {
    other = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CoUninitialize();
  }).join();
  EXPECT_EQ(other, S_OK);

  CoUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many does nothing
  EXPECT_EQ(platform::driver::com_initializations(), 0);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);  // a fresh start may pick the other model
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(reinterpret_cast<void*>(1), COINIT_MULTITHREADED), E_INVALIDARG);
}

TEST_F(Com, SecurityIsSetOnceFromInsideAnApartment) {
  auto secure = [] {
    return CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                nullptr, EOAC_NONE, nullptr);
  };
  EXPECT_EQ(secure(), CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(secure(), S_OK);
  EXPECT_EQ(secure(), RPC_E_TOO_LATE);
  ASSERT_TRUE(platform::driver::com_security());
  EXPECT_EQ(platform::driver::com_security()->imp_level, RPC_C_IMP_LEVEL_IMPERSONATE);
  EXPECT_EQ(platform::driver::com_security()->auth_service_count, -1);
  CoUninitialize();
}

TEST_F(Com, CreationFailsWithTheSystemsCodesAndLeavesTheOutputNull) {
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);

  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  const CLSID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_ALL, IID_IWbemServices, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(platform::driver::live_com_objects(), 0);

  ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &object), S_OK);
  auto* locator = static_cast<IWbemLocator*>(object);
  EXPECT_EQ(platform::driver::live_com_objects(), 1);
  void* same = nullptr;
  ASSERT_EQ(locator->QueryInterface(IID_IUnknown, &same), S_OK);
  EXPECT_EQ(locator->Release(), 1u);
  EXPECT_EQ(static_cast<IUnknown*>(same)->Release(), 0u);
  EXPECT_EQ(platform::driver::live_com_objects(), 0);

  platform::driver::fail("CoCreateInstance", E_OUTOFMEMORY, 1);
  EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &object),
            E_OUTOFMEMORY);
  CoUninitialize();
}

TEST_F(Com, BstrKeepsItsLengthAndVariantClearFreesWhatItHolds) {
  BSTR text = SysAllocStringLen(L"ab\0cd", 5);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 5u);  // an embedded zero is part of the text
  EXPECT_EQ(text[5], L'\0');
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);

  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(value.vt, VT_EMPTY);
  value.vt = VT_BSTR;
  value.bstrVal = text;
  EXPECT_EQ(VariantClear(&value), S_OK);  // the sanitizers see a leak otherwise
  EXPECT_EQ(value.vt, VT_EMPTY);
}

}  // namespace
