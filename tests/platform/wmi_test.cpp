// WMI over COM: the WQL subset, property lookups and the enumerator's
// HRESULTs.
#include <gtest/gtest.h>

#include <string>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

class Wmi : public qv_test::sandboxed_test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    void* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &object), S_OK);
    locator = static_cast<IWbemLocator*>(object);
    BSTR name = SysAllocString(L"ROOT\\CIMV2");
    ASSERT_EQ(locator->ConnectServer(name, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services), S_OK);
    SysFreeString(name);
  }
  void TearDown() override {
    if (services) services->Release();
    if (locator) locator->Release();
    EXPECT_EQ(platform::driver::live_com_objects(), 0);
    CoUninitialize();
  }

  HRESULT exec(const wchar_t* query, IEnumWbemClassObject** result,
               LONG flags = WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, const wchar_t* language = L"WQL") {
    BSTR lang = SysAllocString(language);
    BSTR text = SysAllocString(query);
    HRESULT hr = services->ExecQuery(lang, text, flags, nullptr, result);
    SysFreeString(lang);
    SysFreeString(text);
    return hr;
  }

  // The text values of one property over all objects of a query.
  std::vector<std::string> column(const wchar_t* query, const wchar_t* property) {
    IEnumWbemClassObject* e = nullptr;
    EXPECT_EQ(exec(query, &e), S_OK);
    std::vector<std::string> out;
    for (;;) {
      IWbemClassObject* object = nullptr;
      ULONG returned = 0;
      HRESULT hr = e->Next(static_cast<LONG>(WBEM_INFINITE), 1, &object, &returned);
      if (returned == 0) {
        EXPECT_EQ(hr, WBEM_S_FALSE);
        break;
      }
      EXPECT_EQ(hr, WBEM_S_NO_ERROR);
      VARIANT v;
      hr = object->Get(property, 0, &v, nullptr, nullptr);
      if (hr == S_OK && v.vt == VT_BSTR)
        out.emplace_back(std::string(v.bstrVal, v.bstrVal + SysStringLen(v.bstrVal)));
      else if (hr == S_OK && v.vt == VT_I4)
        out.push_back(std::to_string(v.lVal));
      else
        out.push_back(hr == S_OK ? "<null>" : "<" + std::to_string(hr) + ">");
      VariantClear(&v);
      object->Release();
    }
    e->Release();
    return out;
  }

  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
};

TEST_F(Wmi, ProcessQueriesFollowTheProcessTableAndHideProtectedPaths) {
  platform::driver::add_process({40, "notepad.exe", "\\Windows\\notepad.exe"});
  platform::driver::add_process(
      {44, "MsMpEng.exe", "\\ProgramData\\Defender\\MsMpEng.exe", platform::driver::process_access::denied});
  EXPECT_EQ(column(L"SELECT * FROM Win32_Process", L"name"),
            (std::vector<std::string>{"System Idle Process", "System", "notepad.exe", "MsMpEng.exe"}));
  EXPECT_EQ(column(L"select * from WIN32_PROCESS where processid = 44", L"Name"),
            std::vector<std::string>{"MsMpEng.exe"});
  EXPECT_EQ(column(L"SELECT * FROM Win32_Process WHERE ProcessID=44", L"executablepath"),
            std::vector<std::string>{"<null>"});
  EXPECT_EQ(column(L"SELECT * FROM Win32_Process WHERE ProcessID=40", L"ExecutablePath"),
            std::vector<std::string>{"\\Windows\\notepad.exe"});
  EXPECT_EQ(column(L"SELECT * FROM Win32_Process WHERE ProcessID=0", L"Name"),
            std::vector<std::string>{"System Idle Process"});
  EXPECT_EQ(column(L"SELECT * FROM Win32_Process WHERE ProcessID=77", L"Name"), std::vector<std::string>{});
  EXPECT_EQ(column(L"SELECT * FROM Win32_Process WHERE ProcessID=40", L"ProcessId"), std::vector<std::string>{"40"});
}

TEST_F(Wmi, NullAndAbsentPropertiesAreToldApart) {
  platform::driver::set_wmi_instances("Win32_ComputerSystem", {{{"Manufacturer", std::nullopt}}});
  EXPECT_EQ(column(L"SELECT * FROM Win32_ComputerSystem", L"manufacturer"), std::vector<std::string>{"<null>"});
  EXPECT_EQ(column(L"SELECT * FROM Win32_ComputerSystem", L"model"),
            std::vector<std::string>{"<" + std::to_string(WBEM_E_NOT_FOUND) + ">"});
}

TEST_F(Wmi, QueriesOutsideTheSubsetFailWithTheirCodes) {
  struct case_ {
    const wchar_t* query;
    LONG flags;
    HRESULT exec;
    HRESULT next;
  };
  const LONG semisync = WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY;
  for (const auto& c : std::vector<case_>{
           {L"SELECT * FROM Win32_OperatingSystem", semisync, S_OK, S_OK},
           {L"SELECT * FROM Win32_NoSuchClass", semisync, S_OK, WBEM_E_INVALID_CLASS},
           {L"SELECT * FROM Win32_NoSuchClass", 0, WBEM_E_INVALID_CLASS, S_OK},
           {L"SELECT Name FROM Win32_Process", semisync, WBEM_E_INVALID_QUERY, S_OK},
           {L"SELECT * FROM", semisync, WBEM_E_INVALID_QUERY, S_OK},
           {L"SELECT * FROM Win32_Process WHERE ProcessID=", semisync, WBEM_E_INVALID_QUERY, S_OK},
           {L"SELECT * FROM Win32_Process trailing", semisync, WBEM_E_INVALID_QUERY, S_OK},
       }) {
    SCOPED_TRACE(std::string(c.query, c.query + std::wcslen(c.query)));
    IEnumWbemClassObject* e = reinterpret_cast<IEnumWbemClassObject*>(1);
    ASSERT_EQ(exec(c.query, &e, c.flags), c.exec);
    if (FAILED(c.exec)) {
      EXPECT_EQ(e, nullptr);
      continue;
    }
    IWbemClassObject* objects[2] = {};
    ULONG returned = 7;
    const HRESULT hr = e->Next(static_cast<LONG>(WBEM_INFINITE), 2, objects, &returned);
    if (FAILED(c.next)) {
      EXPECT_EQ(hr, c.next);
      EXPECT_EQ(returned, 0u);
    } else {
      EXPECT_EQ(hr, WBEM_S_FALSE);  // one object asked two
      EXPECT_EQ(returned, 1u);
      objects[0]->Release();
    }
    e->Release();
  }
  IEnumWbemClassObject* e = nullptr;
  EXPECT_EQ(exec(L"SELECT * FROM Win32_Process", &e, 0, L"SQL"), WBEM_E_INVALID_QUERY_TYPE);

  IWbemServices* other = nullptr;
  BSTR name = SysAllocString(L"ROOT\\DEFAULT");
  EXPECT_EQ(locator->ConnectServer(name, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &other),
            WBEM_E_INVALID_NAMESPACE);
  SysFreeString(name);
  EXPECT_EQ(other, nullptr);
}

}  // namespace
