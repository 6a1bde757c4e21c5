// The vessel file reader: the shipped files load, a bad file is refused
// with its file, line and reason.
#include "tests/sim/world_test_support.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace simworld;

// Hunts a shipped vessel file that no longer loads, or an include that loses
// the included figures.
TEST(WorldVesselFile, ShippedFilesLoadAndIncludeKeepsTheBase) {
    const VesselData base = worldtest::shuttle();
    EXPECT_EQ(base.thrusters.size(), 14u);
    EXPECT_DOUBLE_EQ(base.referenceArea, 249.9);
    VesselData retro;
    std::string error;
    ASSERT_TRUE(loadVesselData(dataDirectory() + "/vessels/shuttle_retro.cfg", retro, error)) << error;
    EXPECT_EQ(retro.name, "shuttle_retro");
    EXPECT_EQ(retro.thrusters.size(), 16u);
    EXPECT_DOUBLE_EQ(retro.inertia.z, base.inertia.z);
    World w;
    w.setVessel(retro);
    EXPECT_TRUE(w.groupExists(1));
}

// Hunts a reader that skips a typo or a malformed value silently.
TEST(WorldVesselFile, BadFileIsRefusedWithLineAndReason) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"dry_mass 1000\n# fine\nspan_typo 3\n", ":3: unknown key 'span_typo'"},
        {"dry_mass 1000 2000\n", ":1: 'dry_mass' takes one number"},
        {"thruster 9 0 0 0 0 0 1 100 100\n", ":1: thruster group must be 0..8"},
        {"trim_alpha 0 10 0 12\n", ":1: 'trim_alpha' needs increasing abscissae"},
        {"dry_mass 1000\n", "inertia missing"},
    };
    const std::string path = testing::TempDir() + "world_vessel_bad.cfg";
    for (const Case& c : cases) {
        {
            std::ofstream out(path);
            out << c.text;
        }
        VesselData v;
        std::string error;
        EXPECT_FALSE(loadVesselData(path, v, error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(error.rfind(path, 0), 0u) << error;
    }
    std::remove(path.c_str());
    VesselData v;
    std::string error;
    EXPECT_FALSE(loadVesselData(path + ".missing", v, error));
    // A file without end is refused, not read until memory runs out.
    EXPECT_FALSE(loadVesselData("/dev/zero", v, error));
    EXPECT_EQ(error.rfind("/dev/zero:0: ", 0), 0u) << error;
}

// Hunts figures that the world cannot fly accepted from a vessel file (a
// negative propellant, a vanishing mass or inertia, a gear without spring,
// a negative gear time, a thruster group beyond int or a direction whose
// length overflows: found by fuzz/vessel_file_fuzz), a needed key left out,
// and an include that cannot be opened blamed on the included path instead
// of the including line.
// Also hunts coefficients and gear points no Shuttle-class airframe has
// (cm_q 1e308 flew on to "diverged" with no line named).
// Each case changes the shipped file by one line at its end (or drops a key).
TEST(WorldVesselFile, FiguresOutsideTheWorldsRangesAreRefused) {
    std::ifstream shipped(dataDirectory() + "/vessels/shuttle.cfg");
    std::vector<std::string> base;
    for (std::string line; std::getline(shipped, line);) base.push_back(line);
    struct Case {
        const char* added;   // line added at the end
        const char* dropped; // key whose lines are left out, or ""
        const char* expected;
    };
    const Case cases[] = {
        {"propellant -1000", "", "'propellant' outside 0..1e8 kg"},
        {"dry_mass 1e-300", "", "'dry_mass' outside 1..1e8 kg"},
        {"dry_mass 1e300", "", "'dry_mass' outside"},
        {"inertia 1e-300 1e-300 1e-300", "", "'inertia' outside 1..1e12"},
        {"main_spring 0 0", "", "'main_spring' outside"},
        {"nose_spring -2e6 1e5", "", "'nose_spring' outside"},
        {"gear_time -5", "", "'gear_time' outside 0.01..600 s"},
        {"reference_area 1e-300", "", "'reference_area' outside"},
        {"brake_friction -1", "", "'brake_friction' outside"},
        {"dry_mass nan", "", "'dry_mass' takes one number"},
        {"trim_alpha 0 10 5 inf", "", "'trim_alpha' takes pairs of numbers"},
        {"thruster 1.11111e35 0 0 0 0 0 1 100 100", "", "thruster group must be 0..8"},
        {"thruster 1 0 0 0 1e308 1e308 1e308 100 100", "", "thruster direction is zero"},
        {"include nothere.cfg", "", "cannot open the included file 'nothere.cfg'"},
        {"include ../../../../../../../../../../dev/zero", "", "cannot open the included file"},
        {"", "main_spring", "main_spring missing"},
        {"", "gear_time", "gear_time missing"},
        {"", "nose_gear", "nose_gear missing"},
        // Figures no airframe of the class has: a slipped exponent, a damping
        // that feeds the motion, a lift slope beyond any wing's, a tyre above
        // the centre of mass or a gear on the wrong side of it.
        {"cm_q 1e308", "", "'cm_q' outside -100..0 per rad"},
        {"cl_p 0.3", "", "'cl_p' outside -5..0 per rad"},
        {"cm_alpha 2", "", "'cm_alpha' outside"},
        {"cn_beta -1e9", "", "'cn_beta' outside"},
        {"sub_cl 4.5 -2 25", "", "'sub_cl' outside 0.001..0.11 per deg (CLA)"},
        {"hyper_cd 0.0785 -0.00616 5", "", "'hyper_cd' outside 0..0.01 per deg^2 (CD2)"},
        {"trim_alpha 0 11 5 400", "", "'trim_alpha' outside -10..60 deg (trim)"},
        {"hyper_weight 0.8 0 1e9 1", "", "'hyper_weight' outside Mach 0..50"},
        {"nose_gear 0 4.0 19.6", "", "'nose_gear' outside -30..0 m (y, below the centre of mass)"},
        {"nose_gear 0 -4.0 -19.6", "", "'nose_gear' outside 0..30 m (z, ahead of the centre of mass)"},
        {"left_main_gear 3.45 -4 -3", "", "'left_main_gear' outside -30..0 m (x, left of the centre line)"},
        {"right_main_gear 3.45 -4 1e5", "", "'right_main_gear' outside"},
        {"body_point 0 -2 1e30", "", "'body_point' outside -30..30 m"},
    };
    const std::string path = testing::TempDir() + "world_vessel_ranges.cfg";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added + std::string(c.dropped));
        int lines = 0;
        {
            std::ofstream out(path);
            for (const std::string& line : base) {
                if (*c.dropped != '\0' && line.rfind(std::string(c.dropped) + " ", 0) == 0) continue;
                out << line << "\n";
                ++lines;
            }
            if (*c.added != '\0') {
                out << c.added << "\n";
                ++lines;
            }
        }
        VesselData v;
        std::string error;
        EXPECT_FALSE(loadVesselData(path, v, error));
        // The added line, or for a missing key the end of the file.
        EXPECT_EQ(error.rfind(path + ":" + std::to_string(lines) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    std::remove(path.c_str());
}
