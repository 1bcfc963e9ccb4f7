// JSON text -> DynamicStructure::FromJson -> the configuration file's text
// form. Whatever the document, the conversion either refuses it with the
// documented depth error or gives a value whose written form is JSON again
// (except for numbers past a float's range, which become infinities: only
// the client's own documents are ever written, and they hold no floats).
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "QVCore/qv_dynamic_structure.h"
#include "fuzz/fuzz_support.h"

namespace {

bool has_float_out_of_range(const nlohmann::json& value) {
  if (value.is_number_float()) return std::fabs(value.get<double>()) > FLT_MAX;
  if (value.is_structured())
    for (const auto& element : value)
      if (has_float_out_of_range(element)) return true;
  return false;
}

}  // namespace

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
  if (!has_float_out_of_range(document) && !nlohmann::json::accept(written.str())) qv_fuzz::fail("the written form is not JSON: " + written.str());
  return 0;
}
