// The address of the cached assistant page as the web view reports it for
// the page's document: a file URL. The host navigates to this address, and
// the page-data script hands the data key only to a document at it, so both
// must come from here.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// "file:///C:/..." for a drive path, "file://host/..." for a UNC path,
// "file:///..." for a rooted path; backslashes become '/', the drive letter is
// upper-cased, and every byte but ASCII letters, digits, "-._~" and the
// separators is percent-encoded (upper-case hex). A form that needs no
// further canonicalisation, so it equals the document's location.href.
std::string file_url_for_path(std::string_view path);

// file_url_for_path(qvx_html_path()); creates the qvx folder, not the page.
std::string assistant_page_url();

// The document address up to its first '?' or '#'.
std::string_view document_address_of(std::string_view address);
// Whether a document at `address` is the page at `page_url`, whatever its
// query and fragment (the page may move between its own views); as the
// page-data script judges it.
bool is_address_of_page(std::string_view address, std::string_view page_url);

}  // namespace qv
