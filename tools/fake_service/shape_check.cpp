#include "fake_service/shape_check.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "core/version.h"

namespace qv_fake {
namespace {

using nlohmann::json;

const std::string user_agent = std::string("Quorvel Client v") + qv::version;
constexpr std::string_view bearer_prefix = "Bearer: ";

enum class body_kind { none, form, json };

struct header_rule {
  std::string_view name;
  std::string_view value;
  bool prefix_only = false;  // the bearer header: its key is the caller's
};

const header_rule bearer{"Authorization", bearer_prefix, true};
const header_rule accept_json{"Accept", "application/json"};
const header_rule content_json_utf8{"Content-Type", "application/json; charset=utf-8"};
const header_rule content_json{"Content-Type", "application/json"};

struct shape {
  std::string_view method;
  std::vector<header_rule> headers;
  body_kind body;
};

shape shape_of(operation op) {
  switch (op) {
    case operation::download_file:
      return {"GET", {}, body_kind::none};
    case operation::perform_activate:
    case operation::get_released_client_version:
    case operation::get_messages:
    case operation::get_config:
    case operation::get_alerts:
    case operation::upload_activity_log:
    case operation::get_blocked_list:
      return {"POST", {accept_json}, body_kind::form};
    case operation::activate_with_token:
      return {"POST", {accept_json, content_json}, body_kind::json};
    case operation::get_browser_support_list:
      return {"GET", {accept_json}, body_kind::none};
    case operation::get_unread_web_notifications:
    case operation::get_user_global_state:
      return {"GET", {bearer, accept_json, content_json_utf8}, body_kind::none};
    case operation::upload_tz_event:
    case operation::upload_client_event:
    case operation::set_allow_fs_escape:
      return {"POST", {bearer, accept_json, content_json_utf8}, body_kind::json};
    case operation::upload_debug_log:
      return {"POST", {}, body_kind::form};
    case operation::post_webview_ajax_request:
      return {"POST", {accept_json, bearer, content_json_utf8}, body_kind::json};
    case operation::cache_qvx_assistant_html:
      return {"GET", {bearer}, body_kind::none};
    case operation::test_connection:
      return {"HEAD", {}, body_kind::none};
    case operation::connectivity_probe:
      return {"GET", {}, body_kind::none};
  }
  return {"GET", {}, body_kind::none};
}

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::vector<size_t> positions_of(const recorded_request& r, std::string_view name) {
  std::vector<size_t> at;
  for (size_t i = 0; i < r.headers.size(); ++i) {
    if (same_name(r.headers[i].first, name)) at.push_back(i);
  }
  return at;
}

class checker {
 public:
  checker(const recorded_request& r, form_reading form, const host_names& hosts) : r_(r), form_(form), hosts_(hosts) {}

  std::vector<std::string> run() {
    const shape s = shape_of(*r_.op);
    if (r_.method != s.method) add("method is " + r_.method + ", expected " + std::string(s.method));
    check_host();
    check_query();
    check_headers(s);
    switch (s.body) {
      case body_kind::none:
        check_no_body();
        break;
      case body_kind::form:
        check_form();
        break;
      case body_kind::json:
        check_json();
        break;
    }
    return std::move(found_);
  }

 private:
  void add(std::string text) { found_.push_back(std::move(text)); }

  // Which of the service's hosts the request was sent to (by its Host header).
  void check_host() {
    if (*r_.op == operation::connectivity_probe) return;
    const auto host = r_.header("Host");
    if (!host) {
      add("header Host is missing");
    } else if (*host == hosts_.api) {
      if (!uses_api_host(*r_.op)) add("sent to the API host, expected the web host");
    } else if (*host != hosts_.web) {
      add("header Host is " + in_quotes(*host) + ", expected " + in_quotes(hosts_.web) + " or " +
          in_quotes(hosts_.api));
    }
  }

  void check_query() {
    const auto where = route_of(*r_.op);
    if (!where) return;
    if (r_.query != where->query) {
      add("query is " + in_quotes(r_.query) + ", expected " +
          (where->query.empty() ? "none" : in_quotes(where->query)));
    }
  }

  void check_headers(const shape& s) {
    // The probe and the connection test are plain requests of the HTTP
    // library, without the client's agent.
    if (*r_.op != operation::connectivity_probe && *r_.op != operation::test_connection) {
      const auto agent = r_.header("User-Agent");
      if (!agent) {
        add("header User-Agent is missing");
      } else if (*agent != user_agent) {
        add("header User-Agent is " + in_quotes(*agent) + ", expected " + in_quotes(user_agent));
      }
    }
    std::optional<size_t> previous;
    std::string_view previous_name;
    for (const auto& rule : s.headers) {
      const auto at = positions_of(r_, rule.name);
      if (at.empty()) {
        add("header " + std::string(rule.name) + " is missing");
        continue;
      }
      if (at.size() > 1) add("header " + std::string(rule.name) + " is sent " + std::to_string(at.size()) + " times");
      const std::string& value = r_.headers[at.front()].second;
      // The bearer's value is a credential: the text never shows it (it goes
      // back to the client as the reply, which the client logs).
      if (rule.prefix_only && value.rfind(rule.value, 0) != 0) {
        add("header " + std::string(rule.name) + " does not begin with " + in_quotes(rule.value));
      } else if (!rule.prefix_only && value != rule.value) {
        add("header " + std::string(rule.name) + " is " + in_quotes(value) + ", expected " + in_quotes(rule.value));
      }
      if (previous && at.front() < *previous) {
        add("header " + std::string(rule.name) + " comes before " + std::string(previous_name) + ", expected after it");
      }
      previous = at.front();
      previous_name = rule.name;
    }
    const auto listed = [&](std::string_view name) {
      return std::any_of(s.headers.begin(), s.headers.end(), [&](const header_rule& h) { return h.name == name; });
    };
    if (!listed("Authorization") && r_.header("Authorization")) add("header Authorization must not be sent");
    if (!listed("Accept")) {
      const auto accept = r_.header("Accept");
      if (accept && *accept != "*/*") add("header Accept is " + in_quotes(*accept) + ", expected none");
    }
    if (!listed("Content-Type")) {
      const auto type = r_.header("Content-Type");
      if (s.body == body_kind::form) {
        if (!type || type->rfind("multipart/form-data", 0) != 0) {
          add("header Content-Type is " + (type ? in_quotes(*type) : std::string("missing")) +
              ", expected a multipart form");
        }
      } else if (type) {
        add("header Content-Type is " + in_quotes(*type) + ", expected none");
      }
    }
  }

  void check_no_body() {
    if (!r_.body.empty() || r_.header("Transfer-Encoding")) {
      add(r_.method + " carries a body, expected none");
      return;
    }
    const auto length = r_.header("Content-Length");
    if (length && *length != "0") add(r_.method + " carries a body, expected none");
  }

  // --- forms

  struct field_rule {
    std::string name;
    std::vector<std::string> allowed;  // empty: any value
    bool file = false;
  };

  static std::vector<field_rule> standard_fields() {
    return {{"account_key", {}}, {"computer_name", {}},  {"os_username", {}}, {"client_version", {qv::version}},
            {"os_id", {"1"}},    {"data_version", {"2"}}};
  }

  static std::string ordinal(size_t index) { return "form field " + std::to_string(index + 1); }

  // Compares the form with the rules from `from` on; false after a mismatch
  // of names (the fields after it would only repeat the fault).
  bool expect_fields(const std::vector<field_rule>& rules, size_t from = 0) {
    for (size_t i = from; i < rules.size(); ++i) {
      const field_rule& rule = rules[i];
      if (i >= r_.form.size()) {
        add("form ends after " + std::to_string(r_.form.size()) + " fields, expected " + in_quotes(rule.name) +
            " next");
        return false;
      }
      const form_field& field = r_.form[i];
      if (field.name != rule.name) {
        add(ordinal(i) + " is " + in_quotes(field.name) + ", expected " + in_quotes(rule.name));
        return false;
      }
      check_field(field, rule);
    }
    return true;
  }

  void check_field(const form_field& field, const field_rule& rule) {
    if (rule.file && (!field.file_name || field.file_name->empty())) {
      add("form field " + in_quotes(field.name) + " is not a file part");
    }
    if (!rule.file && field.file_name) add("form field " + in_quotes(field.name) + " is a file part");
    check_part_type(field, rule.file);
    if (!rule.allowed.empty() &&
        std::find(rule.allowed.begin(), rule.allowed.end(), field.value) == rule.allowed.end()) {
      std::string expected;
      for (const auto& a : rule.allowed) expected += (expected.empty() ? "" : " or ") + in_quotes(a);
      add("form field " + in_quotes(field.name) + " is " + in_quotes(field.value) + ", expected " + expected);
    }
  }

  // A file part says its bytes are opaque; a plain field carries no type.
  void check_part_type(const form_field& field, bool file) {
    const std::string_view expected = file ? "application/octet-stream" : "";
    if (field.content_type == expected) return;
    add("form field " + in_quotes(field.name) + " has " +
        (field.content_type.empty() ? std::string("no Content-Type")
                                    : "Content-Type " + in_quotes(field.content_type)) +
        ", expected " + (file ? in_quotes(expected) : std::string("none")));
  }

  void no_more_fields(size_t expected_count) {
    if (r_.form.size() > expected_count) {
      add("unexpected " + ordinal(expected_count) + " " + in_quotes(r_.form[expected_count].name));
    }
  }

  static bool is_decimal(const std::string& text) {
    const size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
    return text.size() > start && std::all_of(text.begin() + static_cast<long>(start), text.end(),
                                              [](unsigned char c) { return std::isdigit(c); });
  }

  void check_form() {
    if (form_ == form_reading::not_multipart) {
      add("body is not a multipart form");
      return;
    }
    if (form_ == form_reading::broken) {
      add("multipart form could not be read");
      return;
    }
    std::vector<field_rule> rules = standard_fields();
    switch (*r_.op) {
      case operation::perform_activate:
        for (const char* name :
             {"computer[brand]", "computer[make]", "computer[model]", "computer[platform_version]"}) {
          rules.push_back({name, {}});
        }
        if (r_.form.size() > rules.size() && r_.form[rules.size()].name == "enterprise_team_key") {
          if (r_.form[rules.size()].value.empty()) add("form field \"enterprise_team_key\" is sent empty");
          rules.push_back({"enterprise_team_key", {}});
        }
        break;
      case operation::get_released_client_version:
        rules.push_back({"environment", {"1"}});
        break;
      case operation::upload_debug_log:
        rules.push_back({"debug_log", {}});
        break;
      case operation::upload_activity_log:
        rules.push_back({"gz", {"0", "1"}});
        rules.push_back({"file", {}, true});
        rules.push_back({"file_uuid", {}});
        break;
      case operation::get_blocked_list:
        check_block_list_form(rules);
        return;
      default:
        break;
    }
    if (expect_fields(rules)) no_more_fields(rules.size());
  }

  void check_block_list_form(std::vector<field_rule> rules) {
    const size_t action_at = rules.size();
    if (!expect_fields(rules)) return;
    if (r_.form.size() <= action_at) {
      add("form ends after " + std::to_string(r_.form.size()) + " fields, expected focus, end_focus or list_only next");
      return;
    }
    const std::string& action = r_.form[action_at].name;
    if (action == "focus") {
      rules.push_back({"focus", {"true"}});
      rules.push_back({"duration", {}});
    } else if (action == "end_focus" || action == "list_only") {
      rules.push_back({action, {"true"}});
    } else {
      add(ordinal(action_at) + " is " + in_quotes(action) + ", expected focus, end_focus or list_only");
      return;
    }
    if (!expect_fields(rules, action_at)) return;
    if (action == "focus" && !is_decimal(r_.form[action_at + 1].value)) {
      add("form field \"duration\" is " + in_quotes(r_.form[action_at + 1].value) + ", expected a whole number");
    }

    enum class kind { boolean, text, whole };
    static const std::vector<std::pair<std::string, kind>> options{{"focus_session_apps_sites", kind::boolean},
                                                                   {"focus_session_block_comms", kind::boolean},
                                                                   {"focus_session_block_apps_sites", kind::boolean},
                                                                   {"focus_session_name", kind::text},
                                                                   {"focus_session_sentiment", kind::whole},
                                                                   {"focus_session_sentiment_set", kind::text},
                                                                   {"duration_unit", kind::text},
                                                                   {"v2_project_id", kind::whole},
                                                                   {"task_id", kind::whole},
                                                                   {"is_timer", kind::boolean}};
    size_t next_option = 0;
    for (size_t i = rules.size(); i < r_.form.size(); ++i) {
      const form_field& field = r_.form[i];
      auto found = std::find_if(options.begin() + static_cast<long>(next_option), options.end(),
                                [&](const auto& o) { return o.first == field.name; });
      if (found == options.end()) {
        const bool known =
            std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == field.name; });
        add(ordinal(i) + " " + in_quotes(field.name) +
            (known ? " is out of order or repeated" : " is not a session option"));
        return;
      }
      next_option = static_cast<size_t>(found - options.begin()) + 1;
      if (field.file_name) add("form field " + in_quotes(field.name) + " is a file part");
      check_part_type(field, false);
      if (found->second == kind::boolean && field.value != "0" && field.value != "1") {
        add("form field " + in_quotes(field.name) + " is " + in_quotes(field.value) + ", expected \"1\" or \"0\"");
      }
      if (found->second == kind::whole && !is_decimal(field.value)) {
        add("form field " + in_quotes(field.name) + " is " + in_quotes(field.value) + ", expected a whole number");
      }
    }
  }

  // --- JSON bodies

  enum class json_kind { any, string, object, boolean, floating, whole };

  static const char* kind_name(json_kind k) {
    switch (k) {
      case json_kind::any:
        return "any";
      case json_kind::string:
        return "string";
      case json_kind::object:
        return "object";
      case json_kind::boolean:
        return "boolean";
      case json_kind::floating:
        return "floating-point number";
      case json_kind::whole:
        return "whole number";
    }
    return "any";
  }

  static bool is_kind(const json& v, json_kind k) {
    switch (k) {
      case json_kind::any:
        return true;
      case json_kind::string:
        return v.is_string();
      case json_kind::object:
        return v.is_object();
      case json_kind::boolean:
        return v.is_boolean();
      case json_kind::floating:
        return v.is_number_float();
      case json_kind::whole:
        return v.is_number_integer();
    }
    return false;
  }

  // Numbers and literals as they are; texts and containers by kind only (a
  // text may be a credential).
  static std::string shown(const json& v) {
    if (v.is_number() || v.is_boolean() || v.is_null()) return v.dump();
    return std::string("a ") + v.type_name();
  }

  // `where` names the object ("body", "body.computer") in the texts.
  bool expect_members(const json& object, const std::string& where,
                      const std::vector<std::pair<std::string, json_kind>>& members) {
    if (!object.is_object()) {
      add(where + " is " + std::string(object.type_name()) + ", expected object");
      return false;
    }
    bool good = true;
    for (const auto& [name, kind] : members) {
      const auto it = object.find(name);
      if (it == object.end()) {
        add(where + " lacks member " + in_quotes(name));
        good = false;
      } else if (!is_kind(*it, kind)) {
        add(where + "." + name + " is " + shown(*it) + ", expected a " + kind_name(kind));
        good = false;
      }
    }
    for (const auto& [name, value] : object.items()) {
      const bool expected =
          std::any_of(members.begin(), members.end(), [&, &n = name](const auto& m) { return m.first == n; });
      if (!expected) {
        add(where + " has unexpected member " + in_quotes(name));
        good = false;
      }
    }
    return good;
  }

  void expect_value(const json& object, const std::string& where, const std::string& name, const json& value) {
    const auto it = object.find(name);
    if (it != object.end() && *it != value)
      add(where + "." + name + " is " + shown(*it) + ", expected " + value.dump());
  }

  void check_json() {
    if (r_.body.empty()) {
      add("body is empty, expected JSON");
      return;
    }
    json body;
    try {
      body = json::parse(r_.body);
    } catch (const json::parse_error& e) {
      // Not the library's text: it quotes the body, which may hold a token.
      add("body is not JSON (parse error at byte " + std::to_string(e.byte) + ")");
      return;
    }
    std::string canonical;
    try {
      canonical = body.dump();
    } catch (const json::exception& e) {
      add(std::string("body is not valid UTF-8 JSON: ") + e.what());
      return;
    }
    if (canonical != r_.body) {
      const auto differ = std::mismatch(canonical.begin(), canonical.end(), r_.body.begin(), r_.body.end());
      add("body is not compact JSON with members in ascending order (first difference at byte " +
          std::to_string(differ.second - r_.body.begin() + 1) + ")");
    }

    switch (*r_.op) {
      case operation::activate_with_token:
        if (expect_members(body, "body",
                           {{"client_version", json_kind::string},
                            {"computer", json_kind::object},
                            {"computer_name", json_kind::string},
                            {"os_id", json_kind::string},
                            {"os_username", json_kind::string},
                            {"token", json_kind::string}})) {
          expect_value(body, "body", "client_version", qv::version);
          expect_value(body, "body", "os_id", "1");
          expect_members(body["computer"], "body.computer",
                         {{"brand", json_kind::string},
                          {"make", json_kind::string},
                          {"model", json_kind::string},
                          {"platform_version", json_kind::string}});
        }
        break;
      case operation::upload_tz_event:
      case operation::upload_client_event:
        if (expect_members(body, "body", {{"user_client_event", json_kind::object}}) &&
            expect_members(body["user_client_event"], "body.user_client_event",
                           {{"details", json_kind::any},
                            {"event_description", json_kind::string},
                            {"start_time", json_kind::floating}}) &&
            *r_.op == operation::upload_tz_event) {
          const json& details = body["user_client_event"]["details"];
          if (expect_members(details, "body.user_client_event.details",
                             {{"timezone", json_kind::string}, {"timezone_format", json_kind::string}})) {
            expect_value(details, "body.user_client_event.details", "timezone_format", "windows");
          }
        }
        break;
      case operation::set_allow_fs_escape:
        if (expect_members(body, "body", {{"setting_id", json_kind::whole}, {"setting_value", json_kind::boolean}})) {
          expect_value(body, "body", "setting_id", 600);
        }
        break;
      default:
        break;
    }
  }

  const recorded_request& r_;
  form_reading form_;
  const host_names& hosts_;
  std::vector<std::string> found_;
};

}  // namespace

std::vector<std::string> check_shape(const recorded_request& request, form_reading form, const host_names& hosts) {
  if (!request.op) {
    if (request.method != "GET" && request.method != "POST")
      return {"method " + request.method + " is not used by the service"};
    return {"path " + in_quotes(request.path) + " is not a path of the service"};
  }
  return checker(request, form, hosts).run();
}

}  // namespace qv_fake
