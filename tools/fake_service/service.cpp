#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <thread>

#include "fake_service/certificates.h"
#include "fake_service/fake_service.h"
#include "fake_service/listener.h"
#include "fake_service/shape_check.h"

namespace qv_fake {
namespace {

struct ssl_ctx_free {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using ssl_ctx_ptr = std::unique_ptr<SSL_CTX, ssl_ctx_free>;

ssl_ctx_ptr make_context(const identity& who) {
  ssl_ctx_ptr ctx(SSL_CTX_new(TLS_server_method()));
  if (!ctx || SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_use_certificate(ctx.get(), who.certificate.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx.get(), who.key.get()) != 1 || SSL_CTX_check_private_key(ctx.get()) != 1) {
    throw std::runtime_error("fake service: cannot set up its TLS context");
  }
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return ctx;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Request line, headers in order and body, from the bytes as they arrived.
void read_raw(const std::string& raw, recorded_request& out) {
  const auto head_end = raw.find("\r\n\r\n");
  const std::string head = raw.substr(0, head_end);
  out.body = head_end == std::string::npos ? std::string() : raw.substr(head_end + 4);
  size_t line_start = 0;
  bool first = true;
  while (line_start <= head.size()) {
    auto line_end = head.find("\r\n", line_start);
    if (line_end == std::string::npos) line_end = head.size();
    const std::string line = head.substr(line_start, line_end - line_start);
    line_start = line_end + 2;
    if (first) {
      first = false;
      const auto a = line.find(' ');
      const auto b = line.find(' ', a == std::string::npos ? a : a + 1);
      out.method = line.substr(0, a);
      if (a != std::string::npos) out.target = line.substr(a + 1, b == std::string::npos ? b : b - a - 1);
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    out.headers.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
  }
  const auto question = out.target.find('?');
  out.path = out.target.substr(0, question);
  out.query = question == std::string::npos ? std::string() : out.target.substr(question + 1);
}

std::string event_description_of(const std::string& body) {
  const auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (!parsed.is_object()) return "";
  const auto event = parsed.find("user_client_event");
  if (event == parsed.end() || !event->is_object()) return "";
  const auto description = event->find("event_description");
  return description != event->end() && description->is_string() ? description->get<std::string>() : "";
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

void run_listener(listener& l, std::thread& thread) {
  thread = std::thread([&l] { l.listen_after_bind(); });
  // stop() before the listener runs would be lost. The bound only catches a
  // listener that never starts; a loaded machine may take its time.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!l.is_running() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!l.is_running()) throw std::runtime_error("fake service: listener did not start");
}

int bind_listener(listener& l, int port) {
  if (port == 0) return l.bind_to_any_port("127.0.0.1");
  return l.bind_to_port("127.0.0.1", port) ? port : -1;
}

}  // namespace

struct service::impl {
  explicit impl(const std::string& folder)
      : certs(folder),
        trusted(make_context(certs.trusted())),
        untrusted(make_context(certs.untrusted())),
        wrong_host(make_context(certs.wrong_host())) {}

  void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader,
              bool from_probe);
  // Nothing when the reply is a reset and the request came on a kept
  // connection (see reply::kind::reset): the reply stays for the next one.
  std::optional<reply> choose(const recorded_request& r, bool kept);
  // Waits while the client is there; true when `until` passed or `released`
  // answers true (never, without either).
  bool hold(const connection& c, const listener& l, std::optional<std::chrono::steady_clock::time_point> until,
            const std::function<bool()>& released = {});

  certificates certs;
  ssl_ctx_ptr trusted, untrusted, wrong_host;
  listener https, probe;
  std::thread https_thread, probe_thread;
  int port = -1;
  int probe_port = -1;
  host_names names;
  bool stopped = false;

  mutable std::mutex mutex;
  std::map<operation, std::deque<reply>> queued;
  std::map<operation, reply> standing;
  std::vector<recorded_request> records;
};

void service::impl::handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader,
                           bool from_probe) {
  connection* c = listener::current();
  const listener& owner = from_probe ? probe : https;
  recorded_request r;
  r.time = std::chrono::system_clock::now();

  form_reading reading = form_reading::not_multipart;
  if (reader != nullptr) {
    if (req.is_multipart_form_data()) {
      const bool whole = (*reader)(
          [&](const httplib::MultipartFormData& part) {
            form_field field{part.name, "", std::nullopt, part.content_type};
            if (!part.filename.empty()) field.file_name = part.filename;
            r.form.push_back(std::move(field));
            return true;
          },
          [&](const char* data, size_t size) {
            if (!r.form.empty()) r.form.back().value.append(data, size);
            return true;
          });
      reading = whole ? form_reading::read : form_reading::broken;
    } else {
      (*reader)([](const char*, size_t) { return true; });
    }
  }
  if (c != nullptr) read_raw(c->raw, r);

  if (from_probe) {
    r.op = operation::connectivity_probe;
  } else {
    r.op = classify(r.method, r.path, r.path == "/api/resource/user_client_events" ? event_description_of(r.body) : "");
  }
  const std::string prefix = std::string(r.op ? name_of(*r.op) : "unknown") + " " + r.method + " " + r.target + ": ";
  for (auto& text : check_shape(r, reading, names)) r.violations.push_back(prefix + text);

  // A path the service does not know is not found; a known one of the wrong
  // shape is a bad request.
  const std::optional<reply> script = r.violations.empty() ? choose(r, c != nullptr && c->served > 0)
                                                           : reply::text(r.op ? 400 : 404, joined(r.violations));
  if (!script) {
    c->mute = true;
    return;
  }
  const reply& chosen = *script;
  const bool broken_shape = !r.violations.empty();
  {
    std::lock_guard lock(mutex);
    records.push_back(std::move(r));
  }
  if (c == nullptr) return;

  switch (chosen.what) {
    case reply::kind::reset:
      c->reset = true;
      return;
    case reply::kind::silent:
      hold(*c, owner, std::nullopt);
      c->mute = true;
      return;
    case reply::kind::dropped:
      c->mute = true;
      return;
    case reply::kind::answer:
    case reply::kind::cut_off:
    case reply::kind::generated:
      break;
  }
  if (chosen.delay.count() > 0 && !hold(*c, owner, std::chrono::steady_clock::now() + chosen.delay)) {
    c->mute = true;
    return;
  }
  if (chosen.released && !hold(*c, owner, std::nullopt, chosen.released)) {
    c->mute = true;
    return;
  }
  res.status = chosen.status;
  for (const auto& [name, value] : chosen.headers) res.set_header(name, value);
  if (chosen.what == reply::kind::cut_off) {
    // The announced length is the whole body; after the part that goes out
    // the provider fails, and the connection is reset.
    res.set_content_provider(chosen.body.size(), chosen.content_type,
                             [c, body = chosen.body, sent = chosen.sent](size_t, size_t, httplib::DataSink& sink) {
                               if (sent > 0) sink.write(body.data(), sent);
                               c->reset = true;
                               return false;
                             });
    return;
  }
  if (chosen.what == reply::kind::generated) {
    // A line of text repeated, cut to the size, made a block at a time.
    const auto fill = [total = chosen.sent](size_t offset, size_t most, httplib::DataSink& sink) {
      static constexpr char line[] = "generated reply 0123456789 abcdefghijklmnopqrstuvwxyz\n";
      char block[16 * 1024];
      const size_t size = std::min({sizeof block, most, total - std::min(offset, total)});
      for (size_t i = 0; i < size; ++i) block[i] = line[(offset + i) % (sizeof line - 1)];
      return size == 0 || sink.write(block, size);
    };
    if (chosen.chunked) {
      res.set_chunked_content_provider(chosen.content_type,
                                       [fill, total = chosen.sent](size_t offset, httplib::DataSink& sink) {
                                         if (offset >= total) {
                                           sink.done();
                                           return true;
                                         }
                                         return fill(offset, total - offset, sink);
                                       });
    } else {
      res.set_content_provider(chosen.sent, chosen.content_type, fill);
    }
    return;
  }
  if (!chosen.body.empty()) res.set_content(chosen.body, chosen.content_type);
  if (broken_shape) c->close_after = true;
}

std::optional<reply> service::impl::choose(const recorded_request& r, bool kept) {
  std::lock_guard lock(mutex);
  auto& waiting = queued[*r.op];
  if (!waiting.empty()) {
    if (kept && waiting.front().what == reply::kind::reset) return std::nullopt;
    reply next = std::move(waiting.front());
    waiting.pop_front();
    return next;
  }
  const auto found = standing.find(*r.op);
  if (found != standing.end()) {
    if (kept && found->second.what == reply::kind::reset) return std::nullopt;
    return found->second;
  }
  return default_reply(r);
}

bool service::impl::hold(const connection& c, const listener& l,
                         std::optional<std::chrono::steady_clock::time_point> until,
                         const std::function<bool()>& released) {
  while (!l.stopping() && !c.peer_closed()) {
    if (until && std::chrono::steady_clock::now() >= *until) return true;
    if (released && released()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

service::service(const std::string& folder, int port, int probe_port) : impl_(std::make_unique<impl>(folder)) {
  // A client that hangs up must not end the process through a write.
  std::signal(SIGPIPE, SIG_IGN);
  impl& s = *impl_;
  s.https.set_context(s.trusted.get());
  const auto plain = [&s](const httplib::Request& req, httplib::Response& res) { s.handle(req, res, nullptr, false); };
  const auto with_body = [&s](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) { s.handle(req, res, &reader, false); };
  s.https.Get(".*", plain).Options(".*", plain);
  s.https.Post(".*", with_body).Put(".*", with_body).Patch(".*", with_body).Delete(".*", with_body);
  const auto probe_plain = [&s](const httplib::Request& req, httplib::Response& res) {
    s.handle(req, res, nullptr, true);
  };
  const auto probe_body = [&s](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) { s.handle(req, res, &reader, true); };
  s.probe.Get(".*", probe_plain).Options(".*", probe_plain);
  s.probe.Post(".*", probe_body).Put(".*", probe_body).Patch(".*", probe_body).Delete(".*", probe_body);

  // A slow client (a loaded machine, a sanitizer build) is not the fault a
  // test shows; the fake waits for it as long as a client would wait for it.
  for (listener* l : {&s.https, &s.probe}) {
    l->set_read_timeout(60, 0);
    l->set_write_timeout(60, 0);
    // Connections stay open between requests, as the service keeps them;
    // only drop_kept_connections(), a stop or a minute without a request
    // closes one.
    l->set_keep_alive_max_count(1'000);
    l->set_keep_alive_timeout(60);
  }
  // Each kept connection holds a thread while it waits for its next request:
  // room for every thread of a client keeping its connections, and more.
  // (The listener takes ownership of what this returns.)
  s.https.new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(48).release(); };
  s.port = bind_listener(s.https, port);
  if (s.port < 0) throw std::runtime_error("fake service: cannot listen on port " + std::to_string(port));
  s.names = {"127.0.0.1:" + std::to_string(s.port), "localhost:" + std::to_string(s.port)};
  s.probe_port = bind_listener(s.probe, probe_port);
  if (s.probe_port < 0) throw std::runtime_error("fake service: cannot listen on port " + std::to_string(probe_port));
  try {
    run_listener(s.https, s.https_thread);
    run_listener(s.probe, s.probe_thread);
  } catch (...) {
    stop();
    throw;
  }
}

service::~service() { stop(); }

void service::stop() {
  impl& s = *impl_;
  if (s.stopped) return;
  s.stopped = true;
  s.https.stop();
  s.probe.stop();
  if (s.https_thread.joinable()) s.https_thread.join();
  if (s.probe_thread.joinable()) s.probe_thread.join();
}

int service::port() const { return impl_->port; }
int service::probe_port() const { return impl_->probe_port; }
std::string service::host() const { return impl_->names.web; }
std::string service::api_host() const { return impl_->names.api; }
std::string service::localhost_host() const { return impl_->names.api; }
std::string service::probe_url() const { return "http://127.0.0.1:" + std::to_string(impl_->probe_port) + "/"; }
const std::string& service::ca_file() const { return impl_->certs.ca_file(); }
const std::string& service::certificate_file() const { return impl_->certs.server_certificate_file(); }

void service::queue(operation op, reply r) {
  std::lock_guard lock(impl_->mutex);
  impl_->queued[op].push_back(std::move(r));
}

void service::set_standing(operation op, reply r) {
  std::lock_guard lock(impl_->mutex);
  impl_->standing[op] = std::move(r);
}

void service::clear_standing(operation op) {
  std::lock_guard lock(impl_->mutex);
  impl_->standing.erase(op);
}

void service::clear_scripts() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->queued.clear();
    impl_->standing.clear();
  }
  set_tls_mode(tls_mode::normal);
  set_probe_reachable(true);
}

void service::drop_kept_connections() { impl_->https.drop_kept_connections(); }

int service::connections() const { return impl_->https.connections(); }
int service::resumed_handshakes() const { return impl_->https.resumed_handshakes(); }

void service::set_tls_mode(tls_mode mode) {
  impl& s = *impl_;
  switch (mode) {
    case tls_mode::normal:
      s.https.set_context(s.trusted.get());
      break;
    case tls_mode::untrusted_certificate:
      s.https.set_context(s.untrusted.get());
      break;
    case tls_mode::wrong_host_certificate:
      s.https.set_context(s.wrong_host.get());
      break;
    case tls_mode::silent:
    case tls_mode::reset:
      break;
  }
  s.https.set_mode(mode == tls_mode::silent  ? connection_mode::silent
                   : mode == tls_mode::reset ? connection_mode::reset
                                             : connection_mode::normal);
  // A mode is for new connections: the next request must make one.
  s.https.drop_kept_connections();
}

void service::set_probe_reachable(bool reachable) {
  impl_->probe.set_mode(reachable ? connection_mode::normal : connection_mode::reset);
}

std::vector<recorded_request> service::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->records;
}

std::vector<recorded_request> service::requests(operation op) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<recorded_request> matching;
  for (const auto& r : impl_->records) {
    if (r.op == op) matching.push_back(r);
  }
  return matching;
}

std::size_t service::request_count(operation op) const {
  std::lock_guard lock(impl_->mutex);
  std::size_t count = 0;
  for (const auto& r : impl_->records) count += r.op == op ? 1 : 0;
  return count;
}

std::vector<std::string> service::violations() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> all;
  for (const auto& r : impl_->records) all.insert(all.end(), r.violations.begin(), r.violations.end());
  return all;
}

int service::handshake_failures() const { return impl_->https.handshake_failures(); }

void service::clear_records() {
  std::lock_guard lock(impl_->mutex);
  impl_->records.clear();
}

}  // namespace qv_fake
