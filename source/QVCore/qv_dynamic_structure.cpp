// DynamicStructure: its kinds, conversions, JSON reading and its own text writer.
#include "QVCore/qv_dynamic_structure.h"

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "QVCore/qv_error.h"

struct DynamicStructure::members {
  std::map<std::string, DynamicStructure, std::less<>> map;
};

namespace {

const DynamicStructure& shared_nil() {
  static const DynamicStructure nil;
  return nil;
}

// One per thread, so that two threads' misses never write the same value.
DynamicStructure& spare_value() {
  thread_local DynamicStructure spare;
  return spare;
}

template <typename T>
T read_leading_number(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  T value{};
  in >> value;  // on overflow the stream leaves the largest or smallest value
  return value;
}

std::int64_t truncate_float(float value) {
  // Out of range has no integer; saturate rather than leave it undefined.
  if (std::isnan(value)) return 0;
  if (value >= 9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

float to_float(double value) {
  if (value > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (value < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// Length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no encoded surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

// A JSON string literal. Bytes that are not well-formed UTF-8 become U+FFFD,
// so that the written file always parses again.
void write_text(std::string& out, std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      if (std::size_t length = utf8_sequence_length(text, i)) {
        out.append(text.substr(i, length));
        i += length;
      } else {
        out += "\xEF\xBF\xBD";
        ++i;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 0x08:
        out += "\\b";
        break;
      case 0x0C:
        out += "\\f";
        break;
      case 0x0A:
        out += "\\n";
        break;
      case 0x0D:
        out += "\\r";
        break;
      case 0x09:
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

void tabs(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth), '\t'); }

}  // namespace

DynamicStructure::DynamicStructure() = default;
DynamicStructure::DynamicStructure(std::int64_t value) : value_(value) {}
DynamicStructure::DynamicStructure(float value) : value_(value) {}
DynamicStructure::DynamicStructure(bool value) : value_(value) {}

DynamicStructure DynamicStructure::FromString(std::string text) {
  DynamicStructure result;
  result.value_ = std::move(text);
  return result;
}

DynamicStructure::payload DynamicStructure::copy_of(const payload& other) {
  switch (other.index()) {
    case ArrayType:
      return std::make_unique<elements>(*std::get<std::unique_ptr<elements>>(other));
    case StructureType:
      return std::make_unique<members>(*std::get<std::unique_ptr<members>>(other));
    case IntegerType:
      return std::get<std::int64_t>(other);
    case FloatType:
      return std::get<float>(other);
    case BooleanType:
      return std::get<bool>(other);
    case StringType:
      return std::get<std::string>(other);
    default:
      return std::monostate{};
  }
}

DynamicStructure::DynamicStructure(const DynamicStructure& other) : value_(copy_of(other.value_)) {}
DynamicStructure::DynamicStructure(DynamicStructure&& other) noexcept : value_(std::move(other.value_)) {
  other.value_ = std::monostate{};
}

DynamicStructure& DynamicStructure::operator=(const DynamicStructure& other) {
  Assign(other);
  return *this;
}

DynamicStructure& DynamicStructure::operator=(DynamicStructure&& other) noexcept {
  if (this != &other) {
    payload taken = std::move(other.value_);  // `other` may live inside this value
    other.value_ = std::monostate{};
    value_ = std::move(taken);
  }
  return *this;
}

DynamicStructure::~DynamicStructure() = default;

void DynamicStructure::Assign(const DynamicStructure& other) {
  payload copy = copy_of(other.value_);
  value_ = std::move(copy);
}

void DynamicStructure::Clear() { value_ = std::monostate{}; }

DynamicStructure::Type DynamicStructure::GetType() const { return static_cast<Type>(value_.index()); }

std::int64_t DynamicStructure::AsInteger() const {
  switch (GetType()) {
    case NilType:
      return 0;
    case IntegerType:
      return std::get<std::int64_t>(value_);
    case FloatType:
      return truncate_float(std::get<float>(value_));
    case BooleanType:
      return std::get<bool>(value_) ? 1 : 0;
    case StringType: {
      const auto& text = std::get<std::string>(value_);
      check_error_condition(text.empty(), "Invalid value for parameter: input, expected valid, non-empty, string.");
      return read_leading_number<std::int64_t>(text);
    }
    default:
      check_error_condition(true, "Cannot convert this type(%d) to an integer.\n", static_cast<int>(GetType()));
      return 0;
  }
}

float DynamicStructure::AsFloat() const {
  switch (GetType()) {
    case NilType:
      return 0;
    case IntegerType:
      return static_cast<float>(std::get<std::int64_t>(value_));
    case FloatType:
      return std::get<float>(value_);
    case BooleanType:
      return std::get<bool>(value_) ? 1.0f : 0.0f;
    case StringType: {
      const auto& text = std::get<std::string>(value_);
      check_error_condition(text.empty(), "Invalid value for parameter: input, expected valid, non-empty, string.");
      return read_leading_number<float>(text);
    }
    default:
      check_error_condition(true, "Cannot convert this type(%d) to a float.\n", static_cast<int>(GetType()));
      return 0;
  }
}

std::string DynamicStructure::AsString() const {
  switch (GetType()) {
    case NilType:
      return {};
    case IntegerType:
      return std::to_string(std::get<std::int64_t>(value_));
    case FloatType: {
      std::ostringstream out;
      out.imbue(std::locale::classic());
      out << std::get<float>(value_);
      return out.str();
    }
    case BooleanType:
      return std::get<bool>(value_) ? "true" : "false";
    case StringType:
      return std::get<std::string>(value_);
    default:
      check_error_condition(true, "Cannot convert this type(%d) to a string.\n", static_cast<int>(GetType()));
      return {};
  }
}

bool DynamicStructure::AsBoolean() const {
  switch (GetType()) {
    case NilType:
      return false;
    case IntegerType:
      return std::get<std::int64_t>(value_) != 0;
    case FloatType: {
      const float v = std::get<float>(value_);
      return !(v > -0.00001f && v < 0.00001f);
    }
    case BooleanType:
      return std::get<bool>(value_);
    case StringType: {
      const auto& text = std::get<std::string>(value_);
      return text == "true" || text == "1";
    }
    default:
      check_error_condition(true, "Cannot convert this type(%d) to a boolean.\n", static_cast<int>(GetType()));
      return false;
  }
}

std::size_t DynamicStructure::Size() const {
  if (GetType() == ArrayType) return std::get<std::unique_ptr<elements>>(value_)->size();
  if (GetType() == StructureType) return std::get<std::unique_ptr<members>>(value_)->map.size();
  return 0;
}

DynamicStructure& DynamicStructure::GetElement(std::size_t index) {
  check_error_condition(GetType() != ArrayType,
                        "tbExternalError: Expected this DynamicStructure to be an ArrayType.\n");
  auto& list = *std::get<std::unique_ptr<elements>>(value_);
  check_error_condition(index >= list.size(), "tbExternalError: Expected index to be in bounds of array size.\n");
  return list[index];
}

const DynamicStructure& DynamicStructure::GetElement(std::size_t index) const {
  return const_cast<DynamicStructure*>(this)->GetElement(index);
}

void DynamicStructure::become_array() {
  check_error_condition(GetType() != NilType && GetType() != ArrayType,
                        "tbExternalError: Expected this DynamicStructure to be NilType or ArrayType.");
  if (GetType() == NilType) value_ = std::make_unique<elements>();
}

void DynamicStructure::become_structure() {
  check_error_condition(GetType() != NilType && GetType() != StructureType,
                        "tbExternalError: Expected this DynamicStructure to be NilType or StructureType.");
  if (GetType() == NilType) value_ = std::make_unique<members>();
}

DynamicStructure& DynamicStructure::PushBack(const DynamicStructure& value) {
  become_array();
  check_error_condition(value.GetType() == NilType, "Cannot push a Nil value into an array.\n");
  DynamicStructure copy(value);  // `value` may be an element of this array
  auto& list = *std::get<std::unique_ptr<elements>>(value_);
  list.push_back(std::move(copy));
  return list.back();
}

DynamicStructure& DynamicStructure::AddMember(const std::string& name, const DynamicStructure& value) {
  become_structure();
  auto& map = std::get<std::unique_ptr<members>>(value_)->map;
  check_error_condition(map.find(name) != map.end(),
                        "tbExternalError: Expected not to find a member with name \"%s\" already existing.",
                        name.c_str());
  return map.emplace(name, DynamicStructure(value)).first->second;
}

DynamicStructure& DynamicStructure::SetMember(const std::string& name, const DynamicStructure& value) {
  become_structure();
  DynamicStructure copy(value);  // `value` may be a member of this structure
  auto& map = std::get<std::unique_ptr<members>>(value_)->map;
  auto& member = map[name];
  member = std::move(copy);
  return member;
}

const DynamicStructure& DynamicStructure::GetMemberOrNil(std::string_view name) const {
  if (GetType() == NilType) return shared_nil();
  check_error_condition(GetType() != StructureType,
                        "Expected this DynamicStructure to be an StructureType or a NilType.");
  const auto& map = std::get<std::unique_ptr<members>>(value_)->map;
  auto it = map.find(name);
  return it == map.end() ? shared_nil() : it->second;
}

DynamicStructure& DynamicStructure::GetMember(std::string_view name) {
  check_error_condition(GetType() != StructureType, "Expected this DynamicStructure to be a StructureType.");
  auto& map = std::get<std::unique_ptr<members>>(value_)->map;
  auto it = map.find(name);
  if (it != map.end()) return it->second;
  DynamicStructure& spare = spare_value();
  spare.Clear();
  return spare;
}

DynamicStructure DynamicStructure::FromJson(const nlohmann::json& json) { return from_json(json, 0); }

DynamicStructure DynamicStructure::from_json(const nlohmann::json& json, int depth) {
  using value_t = nlohmann::json::value_t;
  if (depth > max_json_depth) throw std::length_error("document nested too deeply");
  DynamicStructure result;
  switch (json.type()) {
    case value_t::object:
      for (const auto& [name, member] : json.items()) {
        result.become_structure();
        std::get<std::unique_ptr<members>>(result.value_)->map.emplace(name, from_json(member, depth + 1));
      }
      break;
    case value_t::array:
      for (const auto& element : json) {
        DynamicStructure converted = from_json(element, depth + 1);
        if (converted.GetType() == NilType) continue;  // an array holds no nil
        result.become_array();
        std::get<std::unique_ptr<elements>>(result.value_)->push_back(std::move(converted));
      }
      break;
    case value_t::string:
      result.value_ = json.get_ref<const std::string&>();
      break;
    case value_t::boolean:
      result.value_ = json.get<bool>();
      break;
    case value_t::number_integer:
      result.value_ = json.get<std::int64_t>();
      break;
    case value_t::number_unsigned:
      result.value_ = static_cast<std::int64_t>(json.get<std::uint64_t>());
      break;
    case value_t::number_float:
      result.value_ = to_float(json.get<double>());
      break;
    default:
      break;  // null, and the binary forms no text parse makes
  }
  return result;
}

void DynamicStructure::Write(std::ostream& stream, const DynamicStructure& value) {
  std::string out;
  value.write_to(out, 0);
  stream.write(out.data(), static_cast<std::streamsize>(out.size()));
}

// Depth counts the arrays and structures open around this value.
void DynamicStructure::write_to(std::string& out, int depth) const {
  switch (GetType()) {
    case NilType:
      out += "null";
      break;
    case IntegerType:
      out += std::to_string(std::get<std::int64_t>(value_));
      break;
    case FloatType: {
      // JSON has no NaN or infinity. null reads back as "absent" (a setting
      // keeps its value), where a largest float would be a wrong number and
      // a text a wrong kind.
      if (!std::isfinite(std::get<float>(value_))) {
        out += "null";
        break;
      }
      std::ostringstream text;
      text.imbue(std::locale::classic());
      text << std::fixed << std::setprecision(5) << std::get<float>(value_);
      out += text.str();
      break;
    }
    case BooleanType:
      out += std::get<bool>(value_) ? "true" : "false";
      break;
    case StringType:
      write_text(out, std::get<std::string>(value_));
      break;
    case ArrayType: {
      out += "[\n";
      const auto& list = *std::get<std::unique_ptr<elements>>(value_);
      for (std::size_t i = 0; i < list.size(); ++i) {
        tabs(out, depth + 1);
        list[i].write_to(out, depth + 1);
        out += i + 1 < list.size() ? ",\n" : "\n";
      }
      tabs(out, depth);
      out += ']';
      break;
    }
    case StructureType: {
      out += "{\n";
      const auto& map = std::get<std::unique_ptr<members>>(value_)->map;
      std::size_t left = map.size();
      for (const auto& [name, member] : map) {
        tabs(out, depth + 1);
        write_text(out, name);
        out += ':';
        member.write_to(out, depth + 1);
        out += --left > 0 ? ",\n" : "\n";
      }
      tabs(out, depth);
      out += '}';
      break;
    }
  }
}
