// Fuzzes the vessel file reader: every file it accepts holds only finite
// figures within the world's ranges (the same ones the reader states), and
// every refusal is one line that names a file and a line.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_scratch.h"
#include "sim/world/sim_world.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace simworld;

constexpr std::size_t kReasonMax = 200; // characters of a refusal's reason, after "file:line: "

bool within(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }
bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The name in what goes into each message, and the printed condition tells which rule broke. With
// needed false an empty table would pass; the callers here all ask for at least one row.
void checkTable(const Table1& t, bool needed, const char* what) {
    FUZZ_CHECK(t.x.size() == t.y.size(), what);
    FUZZ_CHECK(!needed || !t.x.empty(), what);
    for (std::size_t i = 0; i < t.x.size(); ++i) {
        FUZZ_CHECK(std::isfinite(t.x[i]) && std::isfinite(t.y[i]), what);
        // Strictly rising x leaves no interval of zero width between rows: 0, 5, 5 fails at i = 2.
        // The test of i comes first because row 0 has no predecessor.
        FUZZ_CHECK(i == 0 || t.x[i] > t.x[i - 1], what);
    }
}

void checkAccepted(const VesselData& v) {
    FUZZ_CHECK(within(v.dryMass, 1.0, 1.0e8), "dry_mass");
    FUZZ_CHECK(within(v.propellantMass, 0.0, 1.0e8), "propellant");
    FUZZ_CHECK(within(v.propellantCapacity, v.propellantMass, 1.0e8), "propellant_capacity");
    FUZZ_CHECK(within(v.inertia.x, 1.0, 1.0e12) && within(v.inertia.y, 1.0, 1.0e12) &&
                   within(v.inertia.z, 1.0, 1.0e12),
               "inertia");
    FUZZ_CHECK(within(v.referenceArea, 0.01, 1.0e5) && within(v.span, 0.01, 1.0e3) && within(v.chord, 0.01, 1.0e3),
               "reference figures");
    // These may have either sign and are held only to being finite. The list is written by hand: a
    // coefficient added to VesselData goes unchecked until it is added here.
    const double coefficients[] = {v.hyperCL0, v.hyperCLa, v.hyperCD0, v.hyperCD1, v.hyperCD2, v.subCLa,
                                   v.subAlpha0, v.subCD0,  v.subK,     v.subAlphaMax, v.cmAlpha, v.cmQ,
                                   v.cyBeta,  v.cnBeta,  v.clBeta,   v.clP,      v.cnR,    v.gearDrag};
    for (double c : coefficients) {
        FUZZ_CHECK(std::isfinite(c), "aerodynamic coefficient");
    }
    checkTable(v.hyperWeight, true, "hyper_weight");
    checkTable(v.transonicDrag, true, "transonic_drag");
    checkTable(v.trimAlpha, true, "trim_alpha");
    FUZZ_CHECK(finite(v.noseGear) && finite(v.leftMainGear) && finite(v.rightMainGear), "gear points");
    FUZZ_CHECK(within(v.noseStiffness, 1.0, 1.0e10) && within(v.mainStiffness, 1.0, 1.0e10), "springs");
    FUZZ_CHECK(within(v.noseDamping, 1.0, 1.0e10) && within(v.mainDamping, 1.0, 1.0e10), "dampers");
    FUZZ_CHECK(within(v.rollingFriction, 0.0, 10.0) && within(v.brakeFriction, 0.0, 10.0) &&
                   within(v.sideFriction, 0.0, 10.0),
               "friction");
    FUZZ_CHECK(within(v.gearTime, 0.01, 600.0), "gear_time");
    for (const Vec3& p : v.bodyPoints) {
        FUZZ_CHECK(finite(p), "body point");
    }
    for (const ThrusterData& t : v.thrusters) {
        FUZZ_CHECK(t.group >= 0 && t.group <= 8, "thruster group");
        FUZZ_CHECK(finite(t.position) && finite(t.direction), "thruster position and direction");
        // The tolerance allows for the rounding of a normalised vector; a zero direction, with
        // norm 0, fails.
        FUZZ_CHECK(std::fabs(norm(t.direction) - 1.0) < 1e-9, "thruster direction is a unit vector");
        FUZZ_CHECK(std::isfinite(t.maxThrust) && t.maxThrust > 0.0 && std::isfinite(t.isp) && t.isp > 0.0,
                   "thrust and Isp");
    }
}

// "file:line: reason": some ':' followed by digits and ": "; gives where the
// reason begins, or 0 when there is no line.
std::size_t reasonStart(const std::string& error) {
    // Tries each colon in turn, since a file or folder name may hold colons itself. In "a.cfg:12:
    // bad" the colon is at 5, the digits end at 8 and the result is 10, where "bad" begins.
    for (std::size_t colon = error.find(':'); colon != std::string::npos; colon = error.find(':', colon + 1)) {
        std::size_t i = colon + 1;
        while (i < error.size() && error[i] >= '0' && error[i] <= '9') {
            ++i;
        }
        if (i > colon + 1 && error.compare(i, 2, ": ") == 0 && colon > 0) {
            return i + 2;
        }
    }
    // No real reason can begin at 0: a name, a colon, a digit and ": " come before it.
    return 0;
}

void checkRefused(const std::string& error) {
    const std::size_t reason = reasonStart(error);
    FUZZ_CHECK(reason > 0, "a refusal names a file and a line");
    FUZZ_CHECK(error.find('\n') == std::string::npos, "a refusal is one line");
    FUZZ_CHECK(error.size() - reason <= kReasonMax, "a refusal's reason stays short");
}

std::filesystem::path gFolder; // this process's scratch folder, removed at exit

// Runs at exit, where an escaping exception would terminate the process, so errors go into ec and
// are dropped.
void removeFolder() {
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A folder of this process with the shipped files beside the fuzzed one,
    // so that an include of them reads them.
    static const std::filesystem::path folder = [] {
        const std::filesystem::path f =
            fuzzScratchFolder("vessel");
        // Called without an error code, so a failure throws and stops the run instead of fuzzing
        // without the files to include.
        std::filesystem::create_directories(f);
        // removeFolder needs this copy: folder is fully constructed only after atexit is called
        // below, so it is destroyed before the handler runs.
        gFolder = f;
        for (const char* name : {"shuttle.cfg", "shuttle_retro.cfg"}) {
            // A folder left by an earlier process of the same number may hold these files already;
            // without overwriting, the copy would throw.
            std::filesystem::copy_file(dataDirectory() + "/vessels/" + name, f / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        std::atexit(removeFolder);
        return f;
    }();
    const std::string path = (folder / "fuzzed.cfg").string();
    {
        // The enclosing block closes the stream, so the bytes are flushed to the file before
        // loadVesselData reads it; trunc drops the rest of a longer earlier input.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    VesselData v;
    std::string error;
    if (loadVesselData(path, v, error)) {
        checkAccepted(v);
    } else {
        checkRefused(error);
    }
    return 0;
}
