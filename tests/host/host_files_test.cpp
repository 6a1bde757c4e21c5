// The host's files: backslash paths inside the host's working folder, lines
// read as the host platform's fgets reads a text file, and folder listings
// as the platform's FindFirstFileA / FindNextFileA give them.
#include "host/host_files.h"

#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class HostFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per test and process: tests of several builds may run at once.
        folder_ = std::filesystem::temp_directory_path() /
                  ("dovrane-host-files-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "Config");
        host_.hostFolder = folder_.string();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void write(const std::string& relative, const std::string& text) {
        std::ofstream(folder_ / relative, std::ios::binary) << text;
    }
    std::vector<std::string> lines(const char* hostPath, int size) {
        std::vector<std::string> out;
        std::FILE* f = hostOpenTextFile(hostPath);
        if (f == nullptr) {
            return out;
        }
        std::vector<char> buffer(static_cast<std::size_t>(size));
        while (hostReadLine(buffer.data(), size, f) != nullptr) {
            out.emplace_back(buffer.data());
        }
        std::fclose(f);
        return out;
    }

    TestHost host_;
    std::filesystem::path folder_;
};

// Hunts a path that is not mapped from the host's backslash form into its working folder.
TEST_F(HostFiles, BackslashPathsResolveInsideTheWorkingFolder) {
    write("Orbiter.cfg", "ConfigDir = Config\\\n");
    write("Config/Earth.cfg", "x\n");
    EXPECT_EQ(lines(".\\Orbiter.cfg", 40), (std::vector<std::string>{"ConfigDir = Config\\\n"}));
    EXPECT_EQ(lines("Config\\Earth.cfg", 80), (std::vector<std::string>{"x\n"}));
    EXPECT_TRUE(lines(".\\Config\\Missing.cfg", 80).empty());
    EXPECT_EQ(hostOpenTextFile(""), nullptr);
}

// Hunts a reader that keeps the CR of a Windows line end, or splits long lines unlike fgets.
TEST_F(HostFiles, LinesReadAsTextModeFgets) {
    write("a.txt", "ab\r\ncdefgh\nlone\rcr\r\nlast");
    EXPECT_EQ(lines("a.txt", 5), (std::vector<std::string>{"ab\n", "cdef", "gh\n", "lone", "\rcr\n", "last"}));
}

// Hunts a listing outside the working folder, a wildcard matched with the
// wrong case or extent, a folder not marked as one, and a search with no
// match (or no folder) that hands out a handle.
TEST_F(HostFiles, FolderListingsOfTheWorkingFolder) {
    std::filesystem::create_directories(folder_ / "Config/Base/Sub.cfg");
    write("Config/Base/Kennedy.cfg", "");
    write("Config/Base/EDWARDS.CFG", "");
    write("Config/Base/notes.txt", "");
    auto list = [](const char* pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA(pattern, &entry);
        if (search == INVALID_HANDLE_VALUE) {
            return names;
        }
        do {
            const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            names.push_back(std::string(entry.cFileName) + (folder ? "/" : ""));
        } while (FindNextFileA(search, &entry));
        EXPECT_TRUE(FindClose(search));
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(list(".\\Config\\Base\\*.cfg"), (std::vector<std::string>{"EDWARDS.CFG", "Kennedy.cfg", "Sub.cfg/"}));
    EXPECT_EQ(list("Config\\Base\\*"),
              (std::vector<std::string>{"../", "./", "EDWARDS.CFG", "Kennedy.cfg", "Sub.cfg/", "notes.txt"}));
    EXPECT_EQ(list("Config\\Base\\K?nnedy.*"), (std::vector<std::string>{"Kennedy.cfg"}));
    EXPECT_TRUE(list("Config\\Base\\*.ini").empty());
    EXPECT_TRUE(list("Config\\Missing\\*").empty());
    EXPECT_TRUE(list("").empty());
    WIN32_FIND_DATAA entry;
    EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, &entry));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

} // namespace
