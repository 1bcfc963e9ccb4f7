// A configuration file (or the base file beside the executable, read by the
// same routine) of any content: load_from_disk never ends the process, and
// what it took in saves to a file that loads again; the data key it keeps is
// never more than visible ASCII (it goes into a request header).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/config.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv_fuzz::setup();
  const std::string path = qv_fuzz::root() + "/input/base_config.json";
  qv_fuzz::write_file(path, qv_fuzz::text_of(data, size));

  config settings;
  settings.set_defaults();
  settings.load_from_disk(path);
  for (const char c : settings.data_key.get())
    if (c <= ' ' || c > '~') qv_fuzz::fail("a data key with a character outside visible ASCII was kept");

  // The saved file is the data folder's, which no other object here reads.
  settings.save_enabled.set(true);
  settings.save();
  config reloaded;
  reloaded.set_defaults();
  if (!reloaded.load_from_disk(config::file_path())) qv_fuzz::fail("the saved configuration does not load");
  if (reloaded.account_key.get() != settings.account_key.get() || reloaded.data_key.get() != settings.data_key.get() ||
      reloaded.url.get() != settings.url.get() || reloaded.whitelist.get() != settings.whitelist.get())
    qv_fuzz::fail("the saved configuration loads different values");
  return 0;
}
