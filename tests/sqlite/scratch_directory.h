// A test fixture that runs each test in a fresh, empty temporary directory.
//
// The database file lives in the current directory, so every test that
// touches it changes into a directory of its own first and removes it
// afterwards; it changes back before the next test of the same process.
#ifndef QUORVANTINE_TESTS_SQLITE_SCRATCH_DIRECTORY_H_
#define QUORVANTINE_TESTS_SQLITE_SCRATCH_DIRECTORY_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace Testing {

class ScratchDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvantine-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        std::filesystem::current_path(directory);
    }

    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(directory);
    }

    // The database file every owner opens.
    static const char* DatabasePath() { return "./Quorvantine.sqlite"; }

private:
    std::filesystem::path previous;
    std::filesystem::path directory;
};

}  // namespace Testing

#endif  // QUORVANTINE_TESTS_SQLITE_SCRATCH_DIRECTORY_H_
