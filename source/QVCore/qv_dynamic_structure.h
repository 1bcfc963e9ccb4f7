// The client's own tagged value: nil, a 64-bit integer, a 32-bit float, a
// boolean, a text, an array or a structure of named values. It carries the
// configuration file, the service's configuration and the browser-support
// table. A value owns its payload; copies are deep.
//
// Using a value in a shape it does not have is a programming error and ends
// the process (check_error_condition). Code that reads a document from
// outside tests GetType() before it converts a value or asks it for a member.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class DynamicStructure {
 public:
  // The numbers appear in messages.
  enum Type {
    NilType = 0,
    IntegerType = 1,
    FloatType = 2,
    BooleanType = 3,
    StringType = 4,
    ArrayType = 5,
    StructureType = 6,
  };

  // Documents nested deeper than this are refused by FromJson (they would
  // exhaust the stack of the recursive walks).
  static constexpr int max_json_depth = 512;

  DynamicStructure();
  DynamicStructure(std::int64_t value);
  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, std::int64_t>)
      DynamicStructure(T value)
      : DynamicStructure(static_cast<std::int64_t>(value)) {}
  DynamicStructure(float value);
  DynamicStructure(double value) : DynamicStructure(static_cast<float>(value)) {}
  DynamicStructure(bool value);
  // A literal would otherwise become a boolean; texts go through FromString.
  DynamicStructure(const char*) = delete;
  static DynamicStructure FromString(std::string text);

  DynamicStructure(const DynamicStructure& other);
  DynamicStructure(DynamicStructure&& other) noexcept;
  DynamicStructure& operator=(const DynamicStructure& other);
  DynamicStructure& operator=(DynamicStructure&& other) noexcept;
  ~DynamicStructure();

  // Deep copy, taken before the old payload goes, so a value may be
  // assigned from one of its own members.
  void Assign(const DynamicStructure& other);
  void Clear();

  Type GetType() const;

  std::int64_t AsInteger() const;
  float AsFloat() const;
  std::string AsString() const;
  bool AsBoolean() const;

  // Elements of an array, members of a structure, 0 otherwise.
  std::size_t Size() const;

  DynamicStructure& GetElement(std::size_t index);
  const DynamicStructure& GetElement(std::size_t index) const;

  // Appends a copy; nil becomes an empty array first. Nil is refused.
  DynamicStructure& PushBack(const DynamicStructure& value);
  // Adds a new member holding a copy; nil becomes an empty structure first.
  // A member of that name must not exist.
  DynamicStructure& AddMember(const std::string& name, const DynamicStructure& value);
  // Creates the member if it is missing, then assigns a copy to it.
  DynamicStructure& SetMember(const std::string& name, const DynamicStructure& value);
  // The member, or a shared nil (never written) for a miss or a nil value.
  const DynamicStructure& GetMemberOrNil(std::string_view name) const;
  // The member of a structure; for a miss a spare value, emptied to nil.
  // Writing to the spare adds nothing to the structure.
  DynamicStructure& GetMember(std::string_view name);

  // Empty objects and arrays give nil; array elements that give nil are
  // left out (an array holds no nil). Throws std::length_error for a
  // document nested deeper than max_json_depth.
  static DynamicStructure FromJson(const nlohmann::json& json);

  // The configuration file's text form: tab-indented, one member or element
  // a line, no line feed after the top-level value. It is always JSON: bytes
  // that are not UTF-8 become U+FFFD, a float that is not finite null.
  static void Write(std::ostream& stream, const DynamicStructure& value);

 private:
  struct members;
  using elements = std::vector<DynamicStructure>;
  using payload = std::variant<std::monostate, std::int64_t, float, bool, std::string, std::unique_ptr<elements>,
                               std::unique_ptr<members>>;

  static payload copy_of(const payload& other);
  static DynamicStructure from_json(const nlohmann::json& json, int depth);
  void write_to(std::string& out, int depth) const;
  void become_array();
  void become_structure();

  payload value_;
};
