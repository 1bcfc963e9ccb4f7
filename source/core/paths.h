// Where the client keeps its files: one data folder under the user's local
// application-data folder. Paths are UTF-8 with '/' separators and no
// trailing '/'. Nothing is cached; the creating functions make their folder
// (and any missing parent) on every call.
#pragma once

#include <string>

std::string data_directory();
std::string activities_directory();         // creates it
std::string activities_backup_directory();  // creates it
std::string debug_log_file_path();          // creates nothing
std::string qvx_directory();                // creates it
std::string qvx_assets_directory();         // creates qvx and it
std::string qvx_html_path();                // creates qvx, not the file
