/*
 * Builds the logger's configuration from a level letter and a file path, then starts the logger,
 * falling back to the console when the file's folder cannot be used.
 */
#include "camera_basics/camera_logging.h"

#include <filesystem>
#include <iostream>

#include "display_std_lib/logging.h"

void setupViewerLogging(const std::string& level, const std::string& file) {
  vemtic::log::Config config;
  config.level = vemtic::log::SeverityFromFirstLetter(level);
  config.max_file_size = 10485760;
  config.max_files = 0;
  if (!file.empty()) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    // create_directories also returns false for a folder that exists, so false counts as a failure
    // just together with an error code.
    if (folder.empty() || (!std::filesystem::create_directories(folder, ec) && ec)) {
      std::cerr << "Cannot create the folder of the log file " << file << (ec ? ": " + ec.message() : "")
                << "; logging to the console." << std::endl;
    } else {
      config.file = file;
    }
  }
  vemtic::log::Init(config);
}
