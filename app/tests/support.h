// A temporary base folder per test, with KORVANE_HOME pointing at it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace korvane::testing {

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/korvane-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // KORVANE_HOME receives base_, with its trailing slash.
    base_ = dir_ + "/";
    ::setenv("KORVANE_HOME", base_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("KORVANE_HOME");
    // Deletes the folder and everything the test wrote under it.
    std::filesystem::remove_all(dir_);
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    // Missing parent folders are created first, so tests can write nested paths under base_.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string dir_;
  std::string base_;  // ends in "/"
};

}  // namespace korvane::testing
