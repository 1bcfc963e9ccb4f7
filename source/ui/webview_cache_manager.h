// The cached assistant page, qvx.html in the qvx folder, which the assistant
// window always opens: the built-in copy when missing, the service's copy on
// refresh, the built-in one again when the user is not signed in. The font
// the page loads is written from the built-in copy only.
#pragma once

class WebviewCacheManager {
 public:
  // Writes the built-in page and font where they are missing; an existing
  // file is never touched. Reports nothing.
  static void writeBundledAssistantFiles();
  // Downloads the service's page and makes it the cached one, then queues a
  // reload of the assistant. False on any failure, and the previous page
  // stays. Refreshes on several threads at once each use a file of their own.
  // A download that began before a reset is dropped (false): the reset's
  // built-in page stays.
  static bool refreshLocalAssistantCache();
  // Puts the built-in page in place of the cached one; the caller reloads.
  static void resetAssistantCacheToBundled();
};
