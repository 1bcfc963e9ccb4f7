// The built-in start-up tests, in their registration order, and run_all.
#include <ctime>
#include <iomanip>
#include <locale>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "QVCore/qv_dynamic_structure.h"
#include "app/self_test.h"
#include "core/debug_log.h"
#include "core/time_point.h"
#include "platform/crt_time.h"

namespace qv::tests {
namespace {

// The fields of `text` read with `pattern`, composed as local time with the
// daylight-saving flag `dst` (0: standard time; -1: the zone's rules decide).
qv::time_point parsed_local(const char* text, const char* pattern, int dst) {
  std::tm fields{};
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());
  in >> std::get_time(&fields, pattern);
  fields.tm_isdst = dst;
  return _mktime64(&fields) * qv::ticks_per_second;
}

// The stated fields composed as local standard time.
qv::time_point local_standard(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = 0;
  return _mktime64(&fields) * qv::ticks_per_second;
}

constexpr const char* api_pattern = "%Y-%m-%d %H:%M:%S";

class dynamic_structure_test final : public test_interface {
 public:
  dynamic_structure_test() : test_interface("dynamic_structure_test") {}

  bool run() override {
    try {
      const DynamicStructure data = DynamicStructure::FromJson(nlohmann::json::parse(
          R"({ "happy": true, "pi": 3.141, "name":"Tim", "integer":42, "array":[ true, 3.141, "Tim", 42 ] })"));
      // A shape the value lacks would end the process: each read waits for its kind.
      if (!expect_equal_int(*this, data.GetType(), DynamicStructure::StructureType,
                            "Test Expected the data to become a structure."))
        return true;
      const DynamicStructure& happy = data.GetMemberOrNil("happy");
      if (expect_equal_int(*this, happy.GetType(), DynamicStructure::BooleanType,
                           "Test Expected the data.GetMember(\"happy\") to be a boolean."))
        expect_equal_bool(*this, happy.AsBoolean(), true, "Test Expected the data[\"happy\"] to be true.");
      const DynamicStructure& integer = data.GetMemberOrNil("integer");
      if (expect_equal_int(*this, integer.GetType(), DynamicStructure::IntegerType,
                           "Test Expected the data.GetMember(\"integer\") to be a integer."))
        expect_equal_int64(*this, integer.AsInteger(), 42, "Test Expected the data[\"integer\"] to be 42.");
      const DynamicStructure& pi = data.GetMemberOrNil("pi");
      if (expect_equal_int(*this, pi.GetType(), DynamicStructure::FloatType,
                           "Test Expected the data.GetMember(\"pi\") to be a float."))
        expect_near_float(*this, pi.AsFloat(), 3.141f, "Test Expected the data[\"pi\"] to be 3.141.");
      const DynamicStructure& name = data.GetMemberOrNil("name");
      if (expect_equal_int(*this, name.GetType(), DynamicStructure::StringType,
                           "Test Expected the data.GetMember(\"name\") to be a string."))
        expect_equal_string(*this, name.AsString(), "Tim", "Test Expected the data[\"name\"] to be \"Tim\".");
      expect_equal_int(*this, data.GetMemberOrNil("does_not_exist").GetType(), DynamicStructure::NilType,
                       "Test Expected the data.GetMember(\"does_not_exist\") to be a Nil value.");
      const DynamicStructure& array = data.GetMemberOrNil("array");
      if (!expect_equal_int(*this, array.GetType(), DynamicStructure::ArrayType,
                            "Test Expected the data.GetMember(\"array\") to be an array.") ||
          !expect_equal_int64(*this, static_cast<std::int64_t>(array.Size()), 4,
                              "Test Expected data[\"array\"] to have a size of 4 elements."))
        return true;
      if (expect_equal_int(*this, array.GetElement(0).GetType(), DynamicStructure::BooleanType,
                           "Test Expected the arrayData[0] to be a boolean."))
        expect_equal_bool(*this, array.GetElement(0).AsBoolean(), true, "Test Expected the arrayData[0] to be true.");
      if (expect_equal_int(*this, array.GetElement(1).GetType(), DynamicStructure::FloatType,
                           "Test Expected the arrayData[1] to be a float."))
        expect_near_float(*this, array.GetElement(1).AsFloat(), 3.141f, "Test Expected the arrayData[1] to be 3.141.");
      if (expect_equal_int(*this, array.GetElement(2).GetType(), DynamicStructure::StringType,
                           "Test Expected the arrayData[2] to be a string."))
        expect_equal_string(*this, array.GetElement(2).AsString(), "Tim",
                            "Test Expected the arrayData[2] to be \"Tim\".");
      if (expect_equal_int(*this, array.GetElement(3).GetType(), DynamicStructure::IntegerType,
                           "Test Expected the arrayData[3] to be a integer."))
        expect_equal_int64(*this, array.GetElement(3).AsInteger(), 42, "Test Expected the arrayData[3] to be 42.");
      return true;
    } catch (...) {
      return false;
    }
  }
};

class time_from_string_test final : public test_interface {
 public:
  time_from_string_test() : test_interface("time_from_string_test") {}

  bool run() override {
    try {
      expect_equal_int64(*this, time_from_string("2001-01-01 00:00:00"), local_standard(2001, 1, 1, 0, 0, 0),
                         "mismatched expected a");
      expect_equal_int64(*this, time_from_string("2020-02-14 01:23:45"), local_standard(2020, 2, 14, 1, 23, 45),
                         "mismatched expected b");
      expect_equal_int64(*this, time_from_string("2020-12-31 14:34:56"), local_standard(2020, 12, 31, 14, 34, 56),
                         "mismatched expected c");

      constexpr const char* month_names = "%Y-%b-%d %H:%M:%S";
      expect_equal_int64(*this, parsed_local("2001-Jan-01 00:00:00", month_names, -1),
                         local_standard(2001, 1, 1, 0, 0, 0), "mismatched expectation d");
      expect_equal_int64(*this, parsed_local("2020-Feb-14 01:23:45", month_names, -1),
                         local_standard(2020, 2, 14, 1, 23, 45), "mismatched expected e");
      expect_equal_int64(*this, parsed_local("2020-Dec-31 14:34:56", month_names, -1),
                         local_standard(2020, 12, 31, 14, 34, 56), "mismatched expected f");

      constexpr const char* iso = "%Y%m%dT%H%M%S";
      expect_equal_int64(*this, parsed_local("20010101T000000", iso, -1), local_standard(2001, 1, 1, 0, 0, 0),
                         "mismatched expectation g");
      expect_equal_int64(*this, parsed_local("20200214T012345", iso, -1), local_standard(2020, 2, 14, 1, 23, 45),
                         "mismatched expected h");
      expect_equal_int64(*this, parsed_local("20201231T143456", iso, -1), local_standard(2020, 12, 31, 14, 34, 56),
                         "mismatched expected i");

      expect_equal_int64(*this, duration_from_string("00:00:00"), 0, "mismatched expectation j");
      expect_equal_int64(*this, duration_from_string("01:00:00"), 36'000'000'000, "mismatched expected k");
      expect_equal_int64(*this, duration_from_string("00:00:01"), 10'000'000, "mismatched expected l");
      return true;
    } catch (...) {
      return false;
    }
  }
};

class time_to_string_test final : public test_interface {
 public:
  time_to_string_test() : test_interface("time_to_string_test") {}

  bool run() override {
    try {
      const qv::time_point a = parsed_local("2001-01-01 00:00:00", api_pattern, 0);
      const qv::time_point b = parsed_local("2020-02-14 01:23:45", api_pattern, 0);
      const qv::time_point c = parsed_local("2020-01-20 14:34:56", api_pattern, 0);

      expect_equal_string(*this, time_to_simple_string(a), "2001-Jan-01 00:00:00", "mismatched expected time a");
      expect_equal_string(*this, time_to_simple_string(b), "2020-Feb-14 01:23:45", "mismatched expected time b");
      expect_equal_string(*this, time_to_simple_string(c), "2020-Jan-20 14:34:56", "mismatched expected time c");

      expect_equal_string(*this, time_to_iso_string(a), "20010101T000000", "mismatched expected time d");
      expect_equal_string(*this, time_to_iso_string(b), "20200214T012345", "mismatched expected time e");
      expect_equal_string(*this, time_to_iso_string(c), "20200120T143456", "mismatched expected time f");

      expect_equal_string(*this, time_to_api_string(a), "2001-01-01 00:00:00", "mismatched expected time g");
      expect_equal_string(*this, time_to_api_string(b), "2020-02-14 01:23:45", "mismatched expected time h");
      expect_equal_string(*this, time_to_api_string(c), "2020-01-20 14:34:56", "mismatched expected time i");

      expect_equal_string(*this, time_to_time_string(a), "12:00 AM", "mismatched expected time j");
      expect_equal_string(*this, time_to_time_string(b), "01:23 AM", "mismatched expected time k");
      expect_equal_string(*this, time_to_time_string(time_from_string("2020-01-20 14:34:56")), "02:34 PM",
                          "mismatched expected time l");

      expect_equal_string(*this, time_to_date_string(time_from_string("2001-01-01 00:00:00")), "2001-01-01",
                          "mismatched expected time m");
      expect_equal_string(*this, time_to_date_string(time_from_string("2020-02-14 01:23:45")), "2020-02-14",
                          "mismatched expected time n");
      expect_equal_string(*this, time_to_date_string(time_from_string("2020-01-20 14:34:56")), "2020-01-20",
                          "mismatched expected time o");

      expect_equal_string(*this, duration_to_string(0), "00:00:00", "mismatched expectation p");
      expect_equal_string(*this, duration_to_string(50'250'000'000), "01:23:45", "mismatched expected q");
      expect_equal_string(*this, duration_to_string(524'960'000'000), "14:34:56", "mismatched expected r");
      return true;
    } catch (...) {
      return false;
    }
  }
};

class invalid_time_test final : public test_interface {
 public:
  invalid_time_test() : test_interface("invalid_time_test") {}

  bool run() override {
    try {
      std::tm epoch{};
      epoch.tm_year = 70;
      epoch.tm_mday = 1;
      expect_equal_int64(*this, invalid_time(), _mkgmtime64(&epoch) * qv::ticks_per_second,
                         "expected invalid_time() to be Jan 1st 1970 00:00:00.");
      return true;
    } catch (...) {
      return false;
    }
  }
};

class time_math_test final : public test_interface {
 public:
  time_math_test() : test_interface("time_math_test") {}

  bool run() override {
    try {
      const qv::duration hour = duration_from_string("01:00:00");
      expect_equal_int64(*this, make_time(2001, 4) + hour, make_time(2001, 5), "mismatched expectation a");
      expect_equal_int64(*this, make_time(2001, 4) - hour, make_time(2001, 3), "mismatched expectation b");
      return true;
    } catch (...) {
      return false;
    }
  }
};

// Registered in this order, each for the whole process.
dynamic_structure_test dynamic_structure;
time_from_string_test time_from_string_check;
time_to_string_test time_to_string_check;
invalid_time_test invalid_time_check;
time_math_test time_math;

}  // namespace

void run_all() {
  debug_log::write("Running Quorvel Tests:\n", LOG_ERRORS);
  for (test_interface* test : registered_tests()) {
    test->failure_text.clear();
    test->passed = true;
    if (test->run() && test->passed) {
      debug_log::write("[  pass  ] " + test->name, LOG_ERRORS);
      continue;
    }
    // One line for each failed check, as the failure text lists them.
    debug_log::write("[--FAIL--] " + test->name, LOG_ERRORS);
    std::istringstream lines(test->failure_text);
    for (std::string line; std::getline(lines, line);) debug_log::write(line, LOG_ERRORS);
  }
}

}  // namespace qv::tests
