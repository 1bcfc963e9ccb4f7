// JSON text -> DynamicStructure::FromJson -> the configuration file's text
// form. Whatever the document, the conversion either refuses it with the
// documented depth error or gives a value whose written form is JSON again
// (numbers past a float's range included: their infinities are written as
// null).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "QVCore/qv_dynamic_structure.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv_fuzz::setup();
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(data, data + size);
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  DynamicStructure value;
  try {
    value = DynamicStructure::FromJson(document);
  } catch (const std::length_error&) {
    return 0;
  }
  std::ostringstream written;
  DynamicStructure::Write(written, value);
  if (!nlohmann::json::accept(written.str())) qv_fuzz::fail("the written form is not JSON: " + written.str());
  return 0;
}
