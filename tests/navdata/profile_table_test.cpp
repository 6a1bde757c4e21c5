// Reading the entry profile: the table holds exactly the rows of a sound
// profile, or none at all, always ends with the marker, and nothing is
// written past it.
#include "navdata/profile_table.h"

#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Row {
    std::uint16_t altitude, speed, distance;
};

// A host folder holding only the profile file, written from the test's text.
class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per test and process: tests of several builds may run at once.
        folder_ = std::filesystem::temp_directory_path() /
                  ("dovrane-profile-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "Modules" / "Plugin");
        host_.hostFolder = folder_.string();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void write(const std::string& text) {
        std::ofstream(folder_ / "Modules" / "Plugin" / "Dovrane.ini", std::ios::binary) << text;
    }
    // Loads into a table pre-filled with a sentinel, so stray writes show.
    std::vector<Row> load() {
        ProfileTable& table = gPluginState.profileTable;
        for (int i = 0; i < kProfileRows; ++i) {
            table.altitude[i] = 7777;
            table.speed[i] = 7777;
            table.distance[i] = 7777;
        }
        loadProfileTable(table);
        std::vector<Row> rows;
        for (int i = 0; i < kProfileRows && table.altitude[i] != kProfileEndMarker; ++i) {
            rows.push_back({table.altitude[i], table.speed[i], table.distance[i]});
        }
        return rows;
    }

    TestHost host_;
    std::filesystem::path folder_;
};

bool operator==(const Row& a, const Row& b) {
    return a.altitude == b.altitude && a.speed == b.speed && a.distance == b.distance;
}

struct ProfileCase {
    const char* what;
    std::string file;
    std::vector<Row> rows;
};

// Hunts a reader that stores rows it did not read, scales before truncating,
// ignores the announced count, or keeps a part of a damaged profile (a nan
// row cut the shipped profile to its first rows, and the entry flew them).
TEST_F(ProfileFile, RowsStoredAsReadOrNoneOfADamagedProfile) {
    const ProfileCase cases[] = {
        {"two rows", "2\n80 7000 3000\n40 2000 500\n", {{8000, 7000, 3000}, {4000, 2000, 500}}},
        {"CR LF line ends", "2\r\n80 7000 3000\r\n40 2000 500\r\n", {{8000, 7000, 3000}, {4000, 2000, 500}}},
        {"altitude truncated before scaling", "2\n80.9 100 10\n0.5 50 0\n", {{8000, 100, 10}, {0, 50, 0}}},
        {"count smaller than the rows", "1\n80 7000 3000\n40 2000 500\n60 1 1\n", {{8000, 7000, 3000}}},
        {"equal distances", "2\n80 7000 3000\n40 2000 3000\n", {{8000, 7000, 3000}, {4000, 2000, 3000}}},
        {"largest figures", "1\n655 65535 65535\n", {{65500, 65535, 65535}}},
        // Damaged: nothing of it is kept.
        {"count of zero", "0\n80 7000 3000\n", {}},
        {"negative count", "-4\n80 7000 3000\n", {}},
        {"count beyond the table", "256\n80 7000 3000\n", {}},
        {"no number on the first line", "rows\n80 7000 3000\n", {}},
        {"file shorter than the count", "5\n80 7000 3000\n", {}},
        {"malformed row", "3\n80 7000 3000\n40 x 500\n20 100 50\n", {}},
        {"nan row", "3\n80 7000 3000\nnan 2000 500\n20 100 50\n", {}},
        {"infinite altitude", "1\ninf 7000 3000\n", {}},
        {"negative speed", "1\n80 -7000 3000\n", {}},
        {"figures beyond 16 bits", "1\n700 70000 65536\n", {}},
        {"rows out of order", "3\n80 7000 3000\n40 2000 500\n20 100 5000\n", {}},
        {"binary file", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), {}},
        {"empty file", "", {}},
    };
    for (const ProfileCase& c : cases) {
        write(c.file);
        EXPECT_EQ(load(), c.rows) << c.what;
        EXPECT_EQ(gPluginState.profileTable.altitude[c.rows.size()], kProfileEndMarker) << c.what;
    }
}

// A missing file must still leave a table that ends at row 0.
TEST_F(ProfileFile, MissingFileGivesEmptyTable) {
    EXPECT_TRUE(load().empty());
    EXPECT_EQ(gPluginState.profileTable.altitude[0], kProfileEndMarker);
}

// A line longer than 79 characters arrives in pieces, each taken as a row line.
TEST_F(ProfileFile, LongLineIsReadInPieces) {
    const std::string first = "80 7000 3000" + std::string(67, ' '); // exactly 79 characters
    ASSERT_EQ(first.size(), 79u);
    write("2\n" + first + "40 2000 500\n");
    EXPECT_EQ(load(), (std::vector<Row>{{8000, 7000, 3000}, {4000, 2000, 500}}));
}

// Hunts a write past the table: a full table of 255 rows ends with the marker in the last place.
TEST_F(ProfileFile, FullTableEndsWithMarker) {
    std::string text = "255\n";
    for (int i = 0; i < 255; ++i) {
        text += "10 100 " + std::to_string(400 - i) + "\n";
    }
    write(text);
    const std::vector<Row> rows = load();
    EXPECT_EQ(rows.size(), 255u);
    EXPECT_EQ(gPluginState.profileTable.altitude[255], kProfileEndMarker);
}

} // namespace
