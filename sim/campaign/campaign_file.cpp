// The campaign reader: a seed, a wall-time limit, and families of cases, each
// with its base scenario lines and its dispersions. Every refusal names the
// file and line; every case is generated and read as a scenario before the
// campaign is accepted.
#include "sim/campaign/campaign.h"
#include "sim/campaign/parameters.h"
#include "sim/host/output_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace simcampaign {
namespace {

namespace fs = std::filesystem;

constexpr double kMaxWallLimit = 86400.0; // s

struct Refusal {
    int line;
    std::string reason;
};

// Statements of the scenario format that a family may carry as its base
// lines (the pilot's `at` actions are the campaign's own: engage_time, site).
bool isScenarioKeyword(const std::string& w) {
    static const char* const kKeys[] = {"host",          "vessel",       "mjd",        "step",       "time_limit",
                                        "camera",        "runway_half_width", "viewport", "j2",       "wind",
                                        "start",         "expect",       "density_scale", "density_band", "lift_scale",
                                        "drag_scale",    "dry_mass",     "propellant", "warp",
                                        "turbulence",    "turbulence_seed", "elevation",  "limits"};
    return std::any_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return w == k; });
}

using simhost::quoteText;

double numberOf(const std::string& word, simhost::NumberUnit unit, int line, const std::string& what) {
    double v = 0.0;
    if (!simhost::readScenarioNumber(word, unit, v)) {
        throw Refusal{line, "bad number " + quoteText(word) + " for " + what};
    }
    return v;
}

class CampaignReader {
public:
    CampaignReader(const std::string& path, const simhost::ControlExists& exists) : exists_(exists) {
        c_.path = path;
    }

    void line(const std::string& text, int lineNo) {
        std::vector<std::string> w;
        std::string problem;
        if (!simhost::splitScenarioLine(text, w, problem)) {
            throw Refusal{lineNo, problem};
        }
        if (w.empty()) {
            return;
        }
        const std::string& key = w[0];
        if (family_ == nullptr) {
            topLevel(w, lineNo);
            return;
        }
        if (key == "end") {
            words(w, 1, lineNo);
            closeFamily(lineNo);
        } else if (key == "count") {
            words(w, 2, lineNo);
            double n = 0.0;
            if (!simhost::readScenarioNumber(w[1], simhost::NumberUnit::Plain, n) || n != std::floor(n)) {
                throw Refusal{lineNo, "count is a whole number, not " + quoteText(w[1])};
            }
            int before = 0;
            for (const Family& f : c_.families) {
                before += &f == family_ ? 0 : f.count;
            }
            if (n < 1.0 || n > kMaxCampaignCases - before) {
                throw Refusal{lineNo, "count must lie from 1 to " + std::to_string(kMaxCampaignCases - before) +
                                          " (a campaign flies at most " + std::to_string(kMaxCampaignCases) +
                                          " flights)"};
            }
            family_->count = static_cast<int>(n);
            countSeen_ = true;
        } else if (key == "base") {
            words(w, 2, lineNo);
            if (baseSeen_ || !family_->baseOrigin.empty()) {
                throw Refusal{lineNo, "'base' comes once, before the family's scenario lines"};
            }
            baseSeen_ = true;
            fs::path p(w[1]);
            if (p.is_relative()) {
                p = fs::absolute(fs::path(c_.path)).parent_path() / p;
            }
            const std::string basePath = p.lexically_normal().string();
            std::string baseText, unread;
            if (!simhost::readBoundedFile(basePath, kCampaignFileSizeMax, "scenario file", baseText, unread)) {
                throw Refusal{lineNo, "base scenario " + simhost::quotePath(basePath) + ": " + unread};
            }
            c_.digest = textDigest(baseText, c_.digest);
            std::istringstream in(baseText);
            std::string l;
            int n = 0;
            while (std::getline(in, l)) {
                ++n;
                std::vector<std::string> bw;
                std::string unused;
                const bool words = simhost::splitScenarioLine(l, bw, unused) && !bw.empty();
                if (words && bw[0] == "at") {
                    l.clear(); // the campaign writes the pilot's actions; the base's own are left out
                } else if (words && (bw[0] == "host" || bw[0] == "vessel") && bw.size() == 2) {
                    // Paths of the base are taken from its own folder.
                    fs::path q(bw[1]);
                    if (q.is_relative()) {
                        q = p.parent_path() / q;
                    }
                    l = bw[0] + " " + quotedText(q.lexically_normal().string());
                }
                family_->baseText += l + "\n";
                family_->baseOrigin.emplace_back(basePath, n);
            }
        } else if (key == "vary") {
            vary(w, lineNo);
        } else if (key == "wind_shape") {
            windShape(w, lineNo);
        } else if (key == "at") {
            throw Refusal{lineNo, "a family has no pilot actions: the campaign engages at engage_time and picks the site"};
        } else if (isScenarioKeyword(key)) {
            // The family's own line takes the place of the base's lines of that keyword.
            std::string kept;
            std::istringstream in(family_->baseText);
            std::string l;
            for (std::size_t i = 0; std::getline(in, l); ++i) {
                std::vector<std::string> bw;
                std::string unused;
                const bool fromBase = family_->baseOrigin[i].first != c_.path;
                if (fromBase && simhost::splitScenarioLine(l, bw, unused) && !bw.empty() && bw[0] == key) {
                    l.clear();
                }
                kept += l + "\n";
            }
            family_->baseText = kept + text + "\n";
            family_->baseOrigin.emplace_back(c_.path, lineNo);
        } else {
            throw Refusal{lineNo, "unknown keyword " + quoteText(key) + " in family " + quoteText(family_->name)};
        }
    }

    Campaign finish(int lastLine) {
        if (family_ != nullptr) {
            throw Refusal{lastLine, "family " + quoteText(family_->name) + " has no 'end'"};
        }
        if (c_.families.empty()) {
            throw Refusal{std::max(lastLine, 1), "no family: a campaign needs at least one"};
        }
        return c_;
    }

private:
    void words(const std::vector<std::string>& w, std::size_t n, int lineNo) {
        if (w.size() != n) {
            throw Refusal{lineNo, "'" + w[0] + "' takes " + std::to_string(n - 1) + " value" + (n == 2 ? "" : "s") +
                                      ", found " + std::to_string(w.size() - 1)};
        }
    }

    void once(const std::string& key, int lineNo) {
        if (std::find(seenTop_.begin(), seenTop_.end(), key) != seenTop_.end()) {
            throw Refusal{lineNo, "'" + key + "' given twice"};
        }
        seenTop_.push_back(key);
    }

    void topLevel(const std::vector<std::string>& w, int lineNo) {
        const std::string& key = w[0];
        if (key == "seed") {
            words(w, 2, lineNo);
            once(key, lineNo);
            const std::string& t = w[1];
            if (t.empty() || t.size() > 19 || t.find_first_not_of("0123456789") != std::string::npos) {
                throw Refusal{lineNo, "seed is a whole number from 0 to 999999999999999999, not " + quoteText(t)};
            }
            c_.seed = std::stoull(t);
        } else if (key == "wall_limit") {
            words(w, 2, lineNo);
            once(key, lineNo);
            c_.wallLimit = numberOf(w[1], simhost::NumberUnit::Time, lineNo, "wall_limit");
            if (!(c_.wallLimit > 0.0 && c_.wallLimit <= kMaxWallLimit)) {
                throw Refusal{lineNo, "wall_limit must lie above 0 s and at most 86400 s"};
            }
        } else if (key == "limits") {
            words(w, 2, lineNo);
            once(key, lineNo);
            if (w[1] != "warn" && w[1] != "enforce") {
                throw Refusal{lineNo, "limits is 'warn' or 'enforce', not " + quoteText(w[1])};
            }
            c_.limitsGiven = true;
            c_.limits = w[1] == "warn" ? simhost::LimitsMode::Warn : simhost::LimitsMode::Enforce;
        } else if (key == "family") {
            words(w, 2, lineNo);
            const std::string& name = w[1];
            if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") !=
                                    std::string::npos) {
                throw Refusal{lineNo, "a family name is letters, digits, '_' and '-', not " + quoteText(name)};
            }
            for (const Family& f : c_.families) {
                if (f.name == name) {
                    throw Refusal{lineNo, "family " + quoteText(name) + " given twice"};
                }
            }
            c_.families.emplace_back();
            family_ = &c_.families.back();
            family_->name = name;
            family_->line = lineNo;
            countSeen_ = false;
            baseSeen_ = false;
        } else if (key == "end" || key == "count" || key == "vary" || key == "base") {
            throw Refusal{lineNo, "'" + key + "' belongs inside a family"};
        } else {
            throw Refusal{lineNo, "unknown keyword " + quoteText(key) + " (seed, wall_limit, family)"};
        }
    }

    void windShape(const std::vector<std::string>& w, int lineNo) {
        if (w.size() < 3 || (w.size() - 1) % 2 != 0) {
            throw Refusal{lineNo, "wind_shape takes altitude factor pairs"};
        }
        if (!family_->windShape.empty()) {
            throw Refusal{lineNo, "'wind_shape' given twice"};
        }
        for (std::size_t i = 1; i + 1 < w.size(); i += 2) {
            const double alt = numberOf(w[i], simhost::NumberUnit::Length, lineNo, "wind_shape altitude");
            const double f = numberOf(w[i + 1], simhost::NumberUnit::Plain, lineNo, "wind_shape factor");
            if (!(f >= 0.0 && f <= 2.0)) {
                throw Refusal{lineNo, "a wind_shape factor lies from 0 to 2"};
            }
            if (!family_->windShape.empty() && alt <= family_->windShape.back().first) {
                throw Refusal{lineNo, "wind_shape altitudes go up"};
            }
            family_->windShape.emplace_back(alt, f);
        }
    }

    // "vary NAME DIST ARGS" (density_band: "vary density_band LOW HIGH DIST ARGS").
    void vary(const std::vector<std::string>& w, int lineNo) {
        if (w.size() < 3) {
            throw Refusal{lineNo, "usage: vary NAME fixed|uniform|normal|choice|sweep VALUES"};
        }
        Dispersion d;
        d.name = w[1];
        d.line = lineNo;
        const ParameterSpec* spec = findParameter(d.name);
        if (spec == nullptr) {
            throw Refusal{lineNo, "unknown dispersion " + quoteText(d.name) + " (" + parameterNames() + ")"};
        }
        std::size_t at = 2;
        d.column = d.name;
        if (d.name == "density_band") {
            if (w.size() < 5) {
                throw Refusal{lineNo, "usage: vary density_band LOW HIGH DIST VALUES"};
            }
            d.bandLow = numberOf(w[2], simhost::NumberUnit::Length, lineNo, "density_band low altitude");
            d.bandHigh = numberOf(w[3], simhost::NumberUnit::Length, lineNo, "density_band high altitude");
            if (!(d.bandLow >= 0.0 && d.bandLow < d.bandHigh && d.bandHigh <= 1.0e6)) {
                throw Refusal{lineNo, "density_band needs 0 <= low < high <= 1000 km"};
            }
            char column[96];
            std::snprintf(column, sizeof column, "density_band_%.0f_%.0f", d.bandLow, d.bandHigh);
            d.column = column;
            at = 4;
        }
        for (const Dispersion& e : family_->dispersions) {
            if (e.column == d.column) {
                throw Refusal{lineNo, "'" + d.column + "' dispersed twice (first on line " + std::to_string(e.line) + ")"};
            }
        }
        const std::string& kind = w[at];
        const std::vector<std::string> args(w.begin() + static_cast<long>(at) + 1, w.end());
        if (spec->words) {
            wordDistribution(*spec, kind, args, d, lineNo);
        } else {
            numberDistribution(*spec, kind, args, d, lineNo);
        }
        family_->dispersions.push_back(d);
        if (std::find(c_.columns.begin(), c_.columns.end(), d.column) == c_.columns.end()) {
            c_.columns.push_back(d.column);
        }
    }

    void numberDistribution(const ParameterSpec& spec, const std::string& kind, const std::vector<std::string>& args,
                            Dispersion& d, int lineNo) {
        Distribution& dist = d.distribution;
        auto value = [&](const std::string& t) { return numberOf(t, spec.unit, lineNo, d.name); };
        auto inRange = [&](double v) {
            if (!(v >= spec.min && v <= spec.max)) {
                const char* space = spec.displayUnit[0] != '\0' ? " " : "";
                char reason[200];
                std::snprintf(reason, sizeof reason, "%s reaches %.10g%s%s, beyond what the world takes (%.10g to %.10g%s%s)",
                              d.name.c_str(), v / spec.display, space, spec.displayUnit, spec.min / spec.display,
                              spec.max / spec.display, space, spec.displayUnit);
                throw Refusal{lineNo, reason};
            }
        };
        auto needs = [&](bool ok, const char* usage) {
            if (!ok) {
                throw Refusal{lineNo, "usage: vary " + d.name + " " + usage};
            }
        };
        if (kind == "fixed") {
            needs(args.size() == 1, "fixed VALUE");
            dist.kind = DistributionKind::Fixed;
            dist.a = value(args[0]);
            inRange(dist.a);
        } else if (kind == "uniform") {
            needs(args.size() == 2, "uniform LOW HIGH");
            dist.kind = DistributionKind::Uniform;
            dist.a = value(args[0]);
            dist.b = value(args[1]);
            if (dist.a > dist.b) {
                throw Refusal{lineNo, "uniform needs LOW <= HIGH"};
            }
            inRange(dist.a);
            inRange(dist.b);
        } else if (kind == "normal") {
            needs(args.size() == 2 || args.size() == 4, "normal MEAN SIGMA [LOW HIGH]");
            dist.kind = DistributionKind::Normal;
            dist.a = value(args[0]);
            dist.b = value(args[1]);
            if (!(dist.b >= 0.0)) {
                throw Refusal{lineNo, "normal needs SIGMA >= 0"};
            }
            inRange(dist.a);
            // Without limits the draws stay within what the world takes.
            dist.limited = true;
            dist.low = spec.min;
            dist.high = spec.max;
            if (args.size() == 4) {
                dist.low = value(args[2]);
                dist.high = value(args[3]);
                if (!(dist.low <= dist.a && dist.a <= dist.high)) {
                    throw Refusal{lineNo, "normal needs LOW <= MEAN <= HIGH"};
                }
                inRange(dist.low);
                inRange(dist.high);
            }
        } else if (kind == "choice" || kind == "sweep") {
            needs(!args.empty(), (kind + " VALUE...").c_str());
            dist.kind = kind == "choice" ? DistributionKind::Choice : DistributionKind::Sweep;
            for (const std::string& a : args) {
                dist.values.push_back(value(a));
                inRange(dist.values.back());
            }
        } else {
            throw Refusal{lineNo, "unknown distribution " + quoteText(kind) + " (fixed, uniform, normal, choice, sweep)"};
        }
    }

    void wordDistribution(const ParameterSpec& spec, const std::string& kind, const std::vector<std::string>& args,
                          Dispersion& d, int lineNo) {
        Distribution& dist = d.distribution;
        if (kind != "fixed" && kind != "choice" && kind != "sweep") {
            throw Refusal{lineNo, d.name + " takes fixed, choice or sweep, not " + quoteText(kind)};
        }
        if (args.empty() || (kind == "fixed" && args.size() != 1)) {
            throw Refusal{lineNo, "usage: vary " + d.name + " " + kind + (kind == "fixed" ? " VALUE" : " VALUE...")};
        }
        dist.kind = kind == "fixed" ? DistributionKind::Fixed : kind == "choice" ? DistributionKind::Choice
                                                                                  : DistributionKind::Sweep;
        if (d.name == "j2") {
            for (const std::string& a : args) {
                if (a != "on" && a != "off") {
                    throw Refusal{lineNo, "j2 is 'on' or 'off', not " + quoteText(a)};
                }
                dist.words.push_back(a);
            }
            return;
        }
        (void)spec;
        // Sites: "every", a base (each of its directions) or BASE/RWnn.
        std::string error;
        const std::string host = hostFolderOfFamily(lineNo);
        const std::vector<Site> all = readSites(host, error);
        if (all.empty()) {
            throw Refusal{lineNo, "no runway in the host files: " + error};
        }
        std::vector<Site>& sites = family_->sites;
        sites.clear();
        for (const std::string& a : args) {
            bool matched = false;
            for (const Site& s : all) {
                if (a == "every" || a == s.base || a == s.name()) {
                    sites.push_back(s);
                    matched = true;
                }
            }
            if (!matched) {
                std::string known;
                for (const Site& s : all) {
                    known += (known.empty() ? "" : " ") + s.name();
                }
                throw Refusal{lineNo, "no site " + quoteText(a) + " in the host files (every, a base, or one of: " + known + ")"};
            }
        }
        if (kind == "fixed" && sites.size() != 1) {
            throw Refusal{lineNo, "site fixed names one runway direction (BASE/RWnn)"};
        }
        for (std::size_t i = 0; i < sites.size(); ++i) {
            dist.words.push_back(sites[i].name());
        }
    }

    // The host folder the family's base lines name (or the default one).
    std::string hostFolderOfFamily(int lineNo) {
        simhost::ParseResult r = readBase(*family_, lineNo, /*allowNoStart=*/true);
        return r.scenario ? r.scenario->hostFolder : simhost::defaultScenarioPaths().hostFolder;
    }

    simhost::ParseResult readBase(const Family& f, int lineNo, bool allowNoStart) {
        // A start line lets a base without one be read for its host folder.
        const std::string text = allowNoStart && f.baseText.find("start") == std::string::npos
                                     ? f.baseText + "start ground latitude 0 longitude 0\n"
                                     : f.baseText;
        (void)lineNo;
        return simhost::parseScenarioText(text, c_.path, exists_);
    }

    void closeFamily(int lineNo) {
        Family& f = *family_;
        if (!countSeen_) {
            throw Refusal{f.line, "family " + quoteText(f.name) + " has no count"};
        }
        simhost::ParseResult r = simhost::parseScenarioText(f.baseText, c_.path, exists_);
        if (!r.scenario) {
            // Name the line where the base line came from.
            const std::string prefix = c_.path + ":";
            std::string reason = r.error;
            int baseLine = 0;
            if (reason.rfind(prefix, 0) == 0) {
                baseLine = std::atoi(reason.c_str() + prefix.size());
                const std::size_t colon = reason.find(": ", prefix.size());
                reason = colon == std::string::npos ? reason : reason.substr(colon + 2);
            }
            if (baseLine >= 1 && baseLine <= static_cast<int>(f.baseOrigin.size())) {
                const auto& [file, l] = f.baseOrigin[static_cast<std::size_t>(baseLine - 1)];
                throw FileRefusal{file, l, reason};
            }
            throw Refusal{f.line, "family " + quoteText(f.name) + ": " + reason};
        }
        f.base = *r.scenario;
        checkFamily(f);
        if (c_.hostFolder.empty()) {
            c_.hostFolder = f.base.hostFolder;
        }
        family_ = nullptr;
        (void)lineNo;
    }

    // Dispersions that only some start kinds have, and those that need one another.
    void checkFamily(const Family& f) {
        auto has = [&](const char* name) {
            return std::any_of(f.dispersions.begin(), f.dispersions.end(),
                               [&](const Dispersion& d) { return d.name == name; });
        };
        const bool placed = has("range") || has("azimuth") || has("bearing") || has("heading_offset");
        for (const Dispersion& d : f.dispersions) {
            const ParameterSpec& spec = *findParameter(d.name);
            if (spec.startKind >= 0 && spec.startKind != static_cast<int>(f.base.startKind)) {
                throw Refusal{d.line, "'" + d.name + "' is no value of family " + quoteText(f.name) + "'s start kind"};
            }
            const bool position = d.name == "latitude" || d.name == "longitude" || d.name == "heading";
            if ((position && f.base.startKind == simhost::StartKind::Orbit) ||
                (d.name == "bank" && f.base.startKind == simhost::StartKind::Ground)) {
                throw Refusal{d.line, "'" + d.name + "' is no value of family " + quoteText(f.name) + "'s start kind"};
            }
            if (placed && position) {
                throw Refusal{d.line, "a start placed from the runway (range, azimuth or bearing, heading_offset) takes no " +
                                          d.name};
            }
        }
        if ((has("periapsis") || has("apoapsis")) && (has("sma") || has("ecc"))) {
            throw Refusal{f.line, "family " + quoteText(f.name) + " disperses apsides and elements: one or the other"};
        }
        if (has("azimuth") && has("bearing")) {
            throw Refusal{f.line, "family " + quoteText(f.name) + " gives azimuth and bearing: one or the other"};
        }
        if (placed && !has("range")) {
            throw Refusal{f.line, "family " + quoteText(f.name) + " places its start from the runway: it needs range"};
        }
    }

public:
    // A refusal about a line of another file (a base scenario).
    struct FileRefusal {
        std::string file;
        int line;
        std::string reason;
    };

private:
    Campaign c_;
    simhost::ControlExists exists_;
    Family* family_ = nullptr;
    bool countSeen_ = false;
    bool baseSeen_ = false;
    std::vector<std::string> seenTop_;
};

} // namespace

CampaignParse parseCampaignText(const std::string& text, const std::string& path,
                                const simhost::ControlExists& controlExists) {
    CampaignParse result;
    CampaignReader reader(path, controlExists);
    std::istringstream in(text);
    std::string l;
    int lineNo = 0;
    try {
        while (std::getline(in, l)) {
            ++lineNo;
            reader.line(l, lineNo);
        }
        Campaign c = reader.finish(lineNo);
        c.digest = textDigest(text, c.digest);
        // Every case is generated and read as the scenario it will fly.
        int ordinal = 0;
        for (const Family& f : c.families) {
            for (int i = 0; i < f.count; ++i, ++ordinal) {
                const Case k = generateCase(c, ordinal);
                const simhost::ParseResult r = simhost::parseScenarioText(k.scenarioText, "case", controlExists);
                if (!r.scenario) {
                    const std::size_t colon = r.error.find(": ");
                    throw Refusal{f.line, "case " + quoteText(f.name) + "#" + std::to_string(i) + " is no scenario the world flies: " +
                                              (colon == std::string::npos ? r.error : r.error.substr(colon + 2))};
                }
            }
        }
        result.campaign = std::move(c);
    } catch (const Refusal& e) {
        result.error = path + ":" + std::to_string(e.line) + ": " + e.reason;
    } catch (const CampaignReader::FileRefusal& e) {
        result.error = e.file + ":" + std::to_string(e.line) + ": " + e.reason;
    }
    return result;
}

CampaignParse parseCampaignFile(const std::string& path, const simhost::ControlExists& controlExists) {
    std::string text, problem;
    if (!simhost::readBoundedFile(path, kCampaignFileSizeMax, "campaign file", text, problem)) {
        CampaignParse result;
        result.error = path + ":0: " + problem;
        return result;
    }
    return parseCampaignText(text, path, controlExists);
}

std::uint64_t textDigest(const std::string& text, std::uint64_t digest) {
    constexpr std::uint64_t kOffset = 14695981039346656037ull; // FNV-1a 64-bit offset basis
    constexpr std::uint64_t kPrime = 1099511628211ull;         // FNV-1a 64-bit prime
    std::uint64_t h = digest == 0 ? kOffset : digest;
    // The length first, so that two texts cut at another place give another digest.
    for (std::uint64_t n = text.size(), i = 0; i < 8; ++i, n >>= 8) {
        h = (h ^ (n & 0xff)) * kPrime;
    }
    for (unsigned char ch : text) {
        h = (h ^ ch) * kPrime;
    }
    return h;
}

int caseCount(const Campaign& c) {
    int n = 0;
    for (const Family& f : c.families) {
        n += f.count;
    }
    return n;
}

} // namespace simcampaign
