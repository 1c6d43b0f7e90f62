// lamivex-sim: simulates a saved design from the command line and writes the spectrum table.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/colour.h"
#include "analysis/tolerance.h"
#include "analysis/tolerancetable.h"
#include "cli/batchio.h"
#include "cli/stacktables.h"
#include "engine/grid.h"
#include "engine/insidestack.h"
#include "engine/simulation.h"
#include "engine/text.h"
#include "engine/version.h"
#include "engine/workspace.h"
#include "files/exportfile.h"
#include "files/layerfile.h"
#include "files/materialsfolder.h"
#include "files/textfile.h"
#include "files/writefailure.h"

namespace {

using lamivex::kReported;
using lamivex::kSuccess;
using lamivex::kUsageError;

// The help text, printed unchanged to standard output by --help; the ranges and defaults it states
// for each option match the messages parse gives, so the wording here and the checks in parse
// should change together.
constexpr const char* kUsage =
    "Usage: lamivex-sim [--materials DIR] [--specular-back] [--comma] [--range START END STEP]\n"
    "                   [--angle DEG] [--polarisation s|p|mean] [--output FILE]\n"
    "                   [--colour [--illuminant NAME] [--observer DEGREES]]\n"
    "                   [--tolerance SIGMA_NM|SIGMA% [--trials N] [--seed S]]\n"
    "                   [--quantities LIST | --field WL | --admittance WL | --index-profile WL\n"
    "                    [--depth-step NM] | --angles START STOP STEP --wavelength WL]\n"
    "                   [--] DESIGN.layer\n"
    "       lamivex-sim --help | --version\n"
    "\n"
    "Simulates the transmittance and reflectance of the layer file DESIGN.layer and writes them as\n"
    "a table: the heading line \"WaveLength (nm)<TAB>Transmittance<TAB>Reflectance\", where <TAB> is\n"
    "a tab character (a comma with --comma), then one line per wavelength in the same columns, with\n"
    "transmittance and reflectance as fractions (1 = 100 %).\n"
    "\n"
    "  --materials DIR         read the optical-constant files (NAME.nk) from DIR alone; the\n"
    "                          default is the Materials folder beside this program, then the\n"
    "                          user's own (~/.local/share/lamivex/Materials), whose files win\n"
    "  --specular-back         treat the back surface of the substrate as polished (default: as\n"
    "                          saved in the design, rough when the design does not say polished)\n"
    "  --comma                 separate the columns with commas (default: tabs)\n"
    "  --range START END STEP  simulate from START to END nm every STEP nm instead of the range\n"
    "                          saved in the design; the points are START, START + STEP, ... up\n"
    "                          to END, at most 3000 of them\n"
    "  --angle DEG             let the light meet the stack at DEG degrees from the normal\n"
    "                          (0 to below 90) instead of the angle saved in the design (0 when\n"
    "                          none is saved)\n"
    "  --polarisation s|p|mean s or p light, or unpolarised light (the mean of the two), instead\n"
    "                          of the polarisation saved in the design (mean when none is saved)\n"
    "  --output FILE           write the table to FILE (replacing it) instead of standard output\n"
    "  --colour                write the colour of the coating instead of the spectrum: a heading\n"
    "                          line, then one line for the transmittance (T) and one for the\n"
    "                          reflectance (R), each with the CIE tristimulus values X, Y, Z (a\n"
    "                          perfect reflector has Y = 100), the chromaticity x, y and L*, a*, b*;\n"
    "                          computed from 380 to 780 nm every 1 nm, whatever the range\n"
    "  --illuminant NAME       the illuminant of --colour: D65 (default), A or D50\n"
    "  --observer DEGREES      the observer of --colour: 2 (CIE 1931, default) or 10 (CIE 1964)\n"
    "  --tolerance SIGMA       instead of the spectrum, the spread of N simulated depositions in\n"
    "                          which every layer's thickness has a random error of standard\n"
    "                          deviation SIGMA nm, or SIGMA % of the layer's thickness when SIGMA\n"
    "                          ends in %; the table has the wavelength and the 5th, 50th and 95th\n"
    "                          percentiles of transmittance, then of reflectance\n"
    "  --trials N              the number of depositions, 1 to 100000 (default 1000)\n"
    "  --seed S                the random seed, a whole number from 0 to 18446744073709551615\n"
    "                          (default 1); the same seed gives the same table\n"
    "  --quantities LIST       instead of the spectrum, the quantities of the coating named in\n"
    "                          LIST (comma-separated, in the order given) from T, R, A, phaseR,\n"
    "                          phaseT, GDR, GDT, GDDR, GDDT: T, R and the absorptance A = 1 - T - R\n"
    "                          of the part as fractions; the phase of the amplitudes r and t in\n"
    "                          degrees, their group delay in fs and group-delay dispersion in fs^2,\n"
    "                          once for s and once for p light (names ending _s, _p) when the light\n"
    "                          is unpolarised; the heading names the columns after the wavelength\n"
    "  --field WL              instead of the spectrum, |E|^2 at WL nm against depth over that of\n"
    "                          the incident wave: columns depth_nm and E2 (and E2_s, E2_p for\n"
    "                          unpolarised light), from half a wavelength in front of the coating\n"
    "                          to half a wavelength into the substrate, every interface on both\n"
    "                          sides\n"
    "  --admittance WL         instead of the spectrum, the admittance of the stack at WL nm at\n"
    "                          every depth of the layers: columns depth_nm, Y_re and Y_im (with _s\n"
    "                          and _p for unpolarised light), in units of free space's\n"
    "  --index-profile WL      instead of the spectrum, n and k at WL nm against depth: columns\n"
    "                          depth_nm, n and k\n"
    "  --depth-step NM         the step between depths of --field, --admittance and\n"
    "                          --index-profile (default 1)\n"
    "  --angles START STOP STEP\n"
    "                          instead of the spectrum, T and R at --wavelength against the angle\n"
    "                          of incidence from START to STOP degrees (below 90) every STEP:\n"
    "                          columns angle_deg, T_s, R_s, T_p, R_p, T and R\n"
    "  --wavelength WL         the wavelength of --angles, nm\n"
    "  --help                  show this text\n"
    "  --version               show the version\n"
    "  --                      take every later argument as the design, even one starting with -\n"
    "\n"
    "The substrate and its thickness come from the design. Every message the program would show\n"
    "goes to standard error, one message per line.\n"
    "\n"
    "Exit status: 0 when the table was written; 1 when a message was shown (the table is then not\n"
    "written); 2 for a usage error.\n";

// Filled by parse and read by simulate and the write functions. An empty optional keeps the value
// saved in the design, and the views are checked at the end of parse so that at most one is
// chosen.
struct Options {
    std::filesystem::path design;
    std::optional<std::filesystem::path> materials;
    std::optional<std::filesystem::path> output;
    // This flag can only switch a polished back on, because simulate ORs it into the design's
    // setting; it cannot make a polished design rough.
    bool specularBack = false;
    // A tab unless --comma gives ','; every table and colour writer receives it.
    char separator = '\t';
    // Holds the three numbers as TextToNumber reads them. parse checks --angles through AnglesOf,
    // but leaves --range to simulate and the grid builder.
    struct Range {
        double start, end, step;
    };
    std::optional<Range> range;
    std::optional<double> angle;
    std::optional<lamivex::Polarisation> polarisation;
    bool colour = false;
    lamivex::Illuminant illuminant = lamivex::Illuminant::D65;
    lamivex::Observer observer = lamivex::Observer::TwoDegree;
    // With a scatter, the tolerance band instead of the spectrum: the settings' materials are
    // filled in from the design.
    std::optional<lamivex::MaterialScatter> scatter;
    // --trials and --seed fill trials and seed, and --tolerance fills randomUnit; the settings are
    // used only when scatter is set.
    lamivex::ToleranceSettings tolerance;
    // A view inside the stack instead of the spectrum.
    std::optional<std::vector<std::string>> quantities;
    // Each is a wavelength in nm, admitted by parse only when it is finite and above 0.
    std::optional<double> field, admittance, indexProfile;  // at this wavelength
    // Allowed only with a depth view; writeStackView uses 1 nm when it is not given.
    std::optional<double> depthStep;
    // START, STOP and STEP in degrees, already checked by AnglesOf when parse stores them.
    std::optional<Range> angles;
    std::optional<double> wavelength;  // of the angles

    // True for the views that sample depths and accept --depth-step; the --quantities and --angles
    // views are not among them.
    bool depthView() const { return field || admittance || indexProfile; }
};

// Returns the status so that parse can write `return usageError(...)`; its optional<int> then
// carries that status straight back to main.
int usageError(const std::string& problem)
{
    std::fprintf(stderr, "lamivex-sim: %s\nTry 'lamivex-sim --help' for more information.\n", problem.c_str());
    return kUsageError;
}

// One of the tolerance options into options; what is wrong with its value, if anything.
std::optional<std::string> parseTolerance(std::string_view option, std::string_view value, Options& options)
{
    using namespace lamivex;
    // The percent or nanometre unit, trial count and seed all go into the one shared settings
    // object.
    ToleranceSettings& settings = options.tolerance;
    // Read for every tolerance option, although only --trials and --seed use it.
    std::uint64_t whole = 0;
    // The whole text one number that fits: an empty text or one too large reads as no number.
    const auto [wholeEnd, wholeError] = std::from_chars(value.data(), value.data() + value.size(), whole);
    // A whole number only when the text is not empty, it parsed and every character was consumed;
    // "12abc" fails because wholeEnd points at 'a'.
    const bool isWhole = !value.empty() && wholeError == std::errc() && wholeEnd == value.data() + value.size();
    if (option == "--tolerance") {
        // "2.5%" becomes sigma 2.5 in Percent, while "2.5" is 2.5 nm.
        const bool percent = value.ends_with('%');
        if (percent) value.remove_suffix(1);
        double sigma = 0;
        const auto read = std::from_chars(value.data(), value.data() + value.size(), sigma);
        // A bare "%" leaves an empty text and is refused. "nan" fails !(sigma >= 0) and "inf"
        // fails isfinite, so only finite values of 0 or more pass.
        if (value.empty() || read.ptr != value.data() + value.size() || !(sigma >= 0) || !std::isfinite(sigma))
            return "--tolerance needs a standard deviation of 0 or more, in nm or with %";
        settings.randomUnit = percent ? ScatterUnit::Percent : ScatterUnit::Nanometre;
        // Setting scatter is what selects the tolerance view, and what parse later requires before
        // accepting --trials or --seed.
        options.scatter = MaterialScatter{sigma, 0};
    } else if (option == "--trials") {
        // The bounds are tested before the cast, so the conversion to int only ever sees values
        // from 1 to the limit.
        if (!isWhole || whole < 1 || whole > kMaxToleranceTrials) return "--trials needs a whole number from 1 to 100000";
        settings.trials = static_cast<int>(whole);
    } else {
        // Any 64-bit unsigned value, 0 included, is a seed.
        if (!isWhole) return "--seed needs a whole number from 0 to 18446744073709551615";
        settings.seed = whole;
    }
    // An empty result means the value was accepted and stored.
    return std::nullopt;
}

// Parses the command line into options; on a usage error, the exit status to return.
std::optional<int> parse(const std::vector<std::string_view>& args, Options& options)
{
    // Kept optional so that a second design can be refused and a missing one reported after the
    // loop.
    std::optional<std::filesystem::path> design;
    // Remembers the last --trials or --seed given, so that --tolerance may appear before or after
    // them; the check comes after every argument is read.
    std::optional<std::string_view> toleranceOption;  // one that means nothing without --tolerance
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Tells whether count more arguments follow position i. With three arguments and i = 1,
        // values(1) is true (index 2 exists) and values(2) is false.
        const auto values = [&](size_t count) { return i + count < args.size(); };
        // A lone "-" is not an option, so it is taken as the design path; after "--" every
        // argument is a design.
        const bool isOption = !optionsEnded && arg.starts_with("-") && arg.size() > 1;
        if (!isOption) {
            // A second design is refused even when it comes after "--".
            if (design) return usageError("only one design can be simulated at a time");
            design = std::filesystem::path(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return kSuccess;
        } else if (arg == "--version") {
            std::puts(lamivex::VersionLine("lamivex-sim").c_str());
            return kSuccess;
        } else if (arg == "--specular-back") {
            options.specularBack = true;
        } else if (arg == "--comma") {
            options.separator = ',';
        } else if (arg == "--materials" || arg == "--output") {
            // The next argument is taken as it stands, even when it starts with '-'.
            if (!values(1)) return usageError(std::string(arg) + " needs a value");
            (arg == "--materials" ? options.materials : options.output) = std::filesystem::path(args[++i]);
        } else if (arg == "--colour") {
            options.colour = true;
        } else if (arg == "--illuminant") {
            if (!values(1)) return usageError("--illuminant needs a value");
            const std::string_view name = args[++i];
            if (name == "D65") options.illuminant = lamivex::Illuminant::D65;
            else if (name == "A") options.illuminant = lamivex::Illuminant::A;
            else if (name == "D50") options.illuminant = lamivex::Illuminant::D50;
            else return usageError("--illuminant is D65, A or D50, not " + std::string(name));
        } else if (arg == "--observer") {
            if (!values(1)) return usageError("--observer needs a value");
            const std::string_view degrees = args[++i];
            if (degrees == "2") options.observer = lamivex::Observer::TwoDegree;
            else if (degrees == "10") options.observer = lamivex::Observer::TenDegree;
            else return usageError("--observer is 2 or 10, not " + std::string(degrees));
        } else if (arg == "--range") {
            // The three values are not checked here. An empty range is refused in simulate and
            // other wrong values by the grid builder, and only when a spectrum grid is built.
            if (!values(3)) return usageError("--range needs START END STEP");
            // Read like the fields of the simulation settings dialog.
            options.range = Options::Range{lamivex::TextToNumber(args[i + 1]), lamivex::TextToNumber(args[i + 2]),
                                           lamivex::TextToNumber(args[i + 3])};
            // Skips the three values just read, so the loop's ++i lands on the next option.
            i += 3;
        } else if (arg == "--angle") {
            // The assignment inside the test stores the optional angle; an empty result means the
            // text was refused. values(1) is tested first, so ++i never runs past the end.
            if (!values(1) || !(options.angle = lamivex::IncidentAngleOfText(args[++i])))
                return usageError("--angle needs an angle in degrees from 0 to below 90");
        } else if (arg == "--polarisation") {
            // Works like --angle: the keyword's optional is stored, and an empty one is a usage
            // error.
            if (!values(1) || !(options.polarisation = lamivex::PolarisationOfKeyword(args[++i])))
                return usageError("--polarisation needs s, p or mean");
        } else if (arg == "--quantities") {
            // An empty list result from StackQuantityList counts as a refused list.
            if (!values(1) || !(options.quantities = lamivex::StackQuantityList(args[++i])))
                return usageError("--quantities needs a list of T, R, A, phaseR, phaseT, GDR, GDT, GDDR, GDDT");
        } else if (arg == "--field" || arg == "--admittance" || arg == "--index-profile" || arg == "--depth-step" ||
                   arg == "--wavelength") {
            // A missing value becomes 0, which fails the test below, so "needs a number above 0"
            // also covers a missing value. A NaN fails !(value > 0) as well.
            const double value = values(1) ? lamivex::TextToNumber(args[++i]) : 0;
            if (!(value > 0) || !std::isfinite(value)) return usageError(std::string(arg) + " needs a number above 0");
            (arg == "--field"           ? options.field
             : arg == "--admittance"    ? options.admittance
             : arg == "--index-profile" ? options.indexProfile
             : arg == "--depth-step"    ? options.depthStep
                                        : options.wavelength) = value;
        } else if (arg == "--angles") {
            if (!values(3)) return usageError("--angles needs START STOP STEP");
            // The angles are read before i moves on, then validated by the same AnglesOf call that
            // writeStackView uses to produce them.
            options.angles = Options::Range{lamivex::TextToNumber(args[i + 1]), lamivex::TextToNumber(args[i + 2]),
                                            lamivex::TextToNumber(args[i + 3])};
            i += 3;
            // An empty list stands for every refusal: an angle out of range, STOP below START,
            // STEP not above 0 or too many angles.
            if (lamivex::AnglesOf(options.angles->start, options.angles->end, options.angles->step).empty())
                return usageError("--angles needs angles from 0 to below 90, STOP not below START and STEP above 0, "
                                  "at most 100000 of them");
        } else if (arg == "--tolerance" || arg == "--trials" || arg == "--seed") {
            if (!values(1)) return usageError(std::string(arg) + " needs a value");
            if (const auto problem = parseTolerance(arg, args[++i], options)) return usageError(*problem);
            // --tolerance itself is not recorded, since it is the option the others depend on.
            if (arg != "--tolerance") toleranceOption = arg;
        } else {
            return usageError("unknown option " + std::string(arg));
        }
    }
    // The design is checked before the combination checks, so a missing design is the reported
    // problem even when other options clash.
    if (!design) return usageError("no design given");
    // For example, `--seed 5 d.layer` with no --tolerance is refused here naming --seed.
    if (toleranceOption && !options.scatter) return usageError(std::string(*toleranceOption) + " needs --tolerance");
    // Each view adds at most 1. Repeating one view option only overwrites its optional, so a
    // repeat does not count twice.
    const int views = (options.colour ? 1 : 0) + (options.scatter ? 1 : 0) + (options.quantities ? 1 : 0) +
                      (options.field ? 1 : 0) + (options.admittance ? 1 : 0) + (options.indexProfile ? 1 : 0) +
                      (options.angles ? 1 : 0);
    // Tested before views > 1, so this pair gets its own message rather than the general one.
    if (options.colour && options.scatter) return usageError("--colour and --tolerance cannot be used together");
    if (views > 1)
        return usageError("only one of --colour, --tolerance, --quantities, --field, --admittance, --index-profile "
                          "and --angles can be used at a time");
    // Without a depth view, a step would have no effect, so it is refused.
    if (options.depthStep && !options.depthView())
        return usageError("--depth-step needs --field, --admittance or --index-profile");
    // Both must be given or neither. The comparison of the two has_value results catches either
    // one alone and names the missing partner.
    if (options.angles.has_value() != options.wavelength.has_value())
        return usageError(options.angles ? "--angles needs --wavelength" : "--wavelength needs --angles");
    // The design is stored only once every check has passed.
    options.design = *design;
    return std::nullopt;
}

// What is said instead of a table with a result that is not a number: the table would hold an
// empty cell there.
std::string notANumberMessage(std::string_view where)
{
    // The fixed text is followed by where, in parentheses: a wavelength with " nm", a row value
    // with its unit, or the T or R colour name.
    return "計算結果が数値になりませんでした(" + std::string(where) + ")";
}

// The wavelength of the first point at which one of the results is not finite, if there is one.
std::optional<double> firstNonFinitePoint(std::span<const double> wavelength,
                                          std::initializer_list<std::span<const double>> results)
{
    // Goes point by point, testing every result at one wavelength before the next, so the earliest
    // wavelength is reported whichever result fails. Each result must be at least as long as
    // wavelength, because result[i] is not bounds-checked, and an empty wavelength gives nullopt.
    for (std::size_t i = 0; i < wavelength.size(); ++i) {
        for (const std::span<const double> result : results)
            if (!std::isfinite(result[i])) return wavelength[i];
    }
    return std::nullopt;
}

bool writeStandardOutput(const std::string& text)
{
    // Both the full byte count and a successful fflush are required, so a write that fails only
    // when the buffer is flushed is still reported as a failure.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

// The heading and one line each for T and R: X, Y, Z, x, y, L*, a*, b*.
std::string colourText(const lamivex::DesignColours& colours, char separator)
{
    using lamivex::NumberText;
    // One separator string is reused for the heading and both rows.
    const std::string sep(1, separator);
    std::string text = "Quantity" + sep + "X" + sep + "Y" + sep + "Z" + sep + "x" + sep + "y" + sep + "L*" + sep +
                       "a*" + sep + "b*\n";
    // T comes first, then R, each row giving its values in the heading's order X, Y, Z, x, y, L*,
    // a*, b*.
    for (const auto& [name, colour] : {std::pair{"T", *colours.T}, std::pair{"R", *colours.R}}) {
        text += name;
        for (double value : {colour.xyz.X, colour.xyz.Y, colour.xyz.Z, colour.x, colour.y, colour.lab.L, colour.lab.a,
                             colour.lab.b})
            text += sep + NumberText(value);
        text += "\n";
    }
    return text;
}

// The text to the output file or standard output; a message when it cannot be written.
int writeText(lamivex::UserIO& io, const Options& options, const std::string& text)
{
    using namespace lamivex;
    // With --output, the whole file is replaced; the message names only the file name, not its
    // folder.
    if (options.output) {
        if (WriteFileReplacing(*options.output, text)) return kSuccess;
        io.message(CannotWriteMessage(options.output->filename().string()));
        return kReported;
    }
    // Without --output, the text goes to standard output, and any short write or failed flush
    // becomes a message and kReported.
    if (writeStandardOutput(text)) return kSuccess;
    io.message("lamivex-sim: standard output cannot be written");
    return kReported;
}

int writeColour(const lamivex::Workspace& ws, lamivex::UserIO& io, const Options& options)
{
    using namespace lamivex;
    // The colours use their own 380 to 780 nm grid. simulate calls this before building the grid,
    // so --range plays no part, and an empty T means the message holds the reason.
    const DesignColours colours = ColoursOfDocumentDesign(ws, options.illuminant, options.observer);
    if (!colours.T) {
        io.message(colours.message);
        return kReported;
    }
    for (const auto& [name, colour] : {std::pair{"T", *colours.T}, std::pair{"R", *colours.R}}) {
        const Xyz& xyz = colour.xyz;
        // Adding the eight values lets one test catch any of them: a NaN, or infinities of the
        // same or opposite signs, make the sum non-finite. A finite sum that overflows is also
        // caught.
        if (!std::isfinite(xyz.X + xyz.Y + xyz.Z + colour.x + colour.y + colour.lab.L + colour.lab.a + colour.lab.b)) {
            io.message(notANumberMessage(std::string(name) + " の色"));
            return kReported;
        }
    }
    return writeText(io, options, colourText(colours, options.separator));
}

// Beyond this many depths a table would take gigabytes.
constexpr double kMostDepths = 1e7;

// The table of a view inside the stack: the quantities over the grid, or a view at one wavelength.
int writeStackView(const lamivex::Workspace& ws, lamivex::UserIO& io, const Options& options)
{
    using namespace lamivex;
    // Holds whichever single wavelength option is set, trying field, admittance, index profile and
    // then the angles' wavelength. parse allows one view, so at most one is set, and 0 is only a
    // placeholder for --quantities.
    std::vector<double> wavelength{options.field.value_or(options.admittance.value_or(
        options.indexProfile.value_or(options.wavelength.value_or(0))))};
    // For --quantities, the placeholder is replaced by the built grid. ws.Wavelength counts from 1
    // to CountMax, so this call needs the grid that simulate builds before it.
    if (options.quantities) wavelength.assign(ws.Wavelength.data() + 1, ws.Wavelength.data() + 1 + ws.CountMax);
    const DocumentStack stack = StackOfDocument(ws, wavelength);
    if (!stack.design) {
        io.message(UnreadableFileMessage(stack.unreadableFile));
        return kReported;
    }
    const Design& design = *stack.design;
    // Defaults to 1 nm; parse has already refused a step of 0 or less.
    const double step = options.depthStep.value_or(1);
    // The wavelength plus the total thickness covers the layers and the half wavelength on each
    // side. For WL 550 nm and layers of 100 and 200 nm this gives 850 nm: step 1e-4 gives 8.5e6
    // depths and passes, while step 5e-5 gives 1.7e7 and is refused.
    double depth = wavelength.front();
    for (const DesignLayer& layer : design.layers) depth += layer.thickness;
    // Written as !(... < ...) so that a NaN quotient is refused too; only the depth views are
    // checked.
    if (options.depthView() && !(depth / step < kMostDepths)) {
        io.message("lamivex-sim: --depth-step is too small for this design: more than 10000000 depths");
        return kReported;
    }
    NamedColumns table;
    // The unit of the row value shown when a result is not a number: nm for wavelengths and
    // depths, and degrees for the angle view.
    const char* unit = " nm";
    if (options.quantities) {
        table = QuantityColumns(wavelength, QuantitiesOf(design, stack.dispersion), *options.quantities);
    } else if (options.field) {
        // The field is sampled at the depths used for the index profile; the usage text gives the
        // span from half a wavelength in front of the coating to half a wavelength into the
        // substrate.
        const std::vector<DepthSample> samples = SampledDepths(design, step);
        table = FieldColumns(samples, FieldOf(design, samples));
    } else if (options.admittance) {
        // Admittance uses SampledLayerDepths, which differs from the depths used for the field and
        // index profile.
        const std::vector<DepthSample> samples = SampledLayerDepths(design, step);
        table = AdmittanceColumns(samples, AdmittanceOf(design, samples));
    } else if (options.indexProfile) {
        const std::vector<DepthSample> samples = SampledDepths(design, step);
        table = IndexProfileColumns(samples, IndexProfileOf(design, samples));
    } else {
        // Reached only with --angles set: simulate enters this function only for a depth view,
        // --angles or --quantities.
        table = AngleColumns(AngleScanOf(design, AnglesOf(options.angles->start, options.angles->end, options.angles->step)));
        unit = "°";
    }
    // The row found is reported by its value with the view's unit, and nothing is written.
    if (const auto row = FirstNonFiniteRow(table)) {
        io.message(notANumberMessage(NumberText(*row) + unit));
        return kReported;
    }
    return writeText(io, options, ColumnsText(table, options.separator));
}

int simulate(const Options& options, const char* argv0)
{
    using namespace lamivex;
    // The workspace is started from the --materials folder when one is given, together with the
    // program path passed in from main.
    Workspace ws = StartWorkspace(options.materials, argv0);

    // The design is the only input of this batch I/O, and it is the file that OpenLayerFile reads.
    BatchIO io({options.design});
    // Refuses an --output path that would replace the design before anything is read.
    if (OutputReplacesAnInput("lamivex-sim", options.output, {options.design}, ws, io)) return kReported;
    // The design must be loaded first, because loading sets the back, angle and polarisation that
    // the lines below override.
    if (!OpenLayerFile(ws, io, true) || !DesignHasSubstrate(ws, io)) return kReported;
    // The design says whether its back is polished; the option makes it so whatever the design says.
    ws.UramenKyomen = ws.UramenKyomen || options.specularBack;
    // The angle and polarisation options replace the loaded values only when given.
    ws.IncidentAngle = options.angle.value_or(ws.IncidentAngle);
    ws.IncidentPolarisation = options.polarisation.value_or(ws.IncidentPolarisation);
    // Colour and the single-wavelength views return before the grid is built, so --range is
    // neither used nor checked for them.
    if (options.colour) return writeColour(ws, io, options);
    if (options.depthView() || options.angles) return writeStackView(ws, io, options);
    // Without --range, the design's own range is used, and only the grid builder judges it.
    const Options::Range range = options.range.value_or(Options::Range{ws.waveMin, ws.waveMax, ws.waveStep});
    // The grid's own refusal only says that the values are wrong; an empty range given here is
    // worth naming (a design's own range is refused as the application refuses it).
    if (options.range && range.start >= range.end) {
        io.message("lamivex-sim: the range from " + NumberText(range.start) + " to " + NumberText(range.end) +
                   " nm is empty; its end must be above its start");
        return kReported;
    }
    // The grid is capped at kMaxGridPoints points; the builder reports its own refusal through io.
    if (!BuildGridByAddition(ws, io, range.start, range.end, range.step, static_cast<double>(kMaxGridPoints)))
        return kReported;
    // --quantities needs the grid but not the T and R calculation, so it leaves here.
    if (options.quantities) return writeStackView(ws, io, options);
    // The calculation reports its problems through io, so any message means no table is written.
    NewCalcMultiRT(ws, io);
    if (io.anyMessage()) return kReported;

    std::optional<ToleranceResult> band;
    if (options.scatter) {
        // The design is rebuilt on the same grid wavelengths as the spectrum.
        const DocumentDesign document = DesignOfDocument(ws, {ws.Wavelength.data() + 1, ws.Wavelength.data() + 1 + ws.CountMax});
        if (!document.design) {
            io.message(ToleranceUnreadableFileMessage(document.unreadableFile));
            return kReported;
        }
        ToleranceSettings settings = options.tolerance;
        // One entry per material of the design, each with the same scatter from --tolerance.
        settings.materials.assign(document.design->materials.size(), *options.scatter);
        band = RunTolerance(*document.design, settings);
    }

    // Skips element 0 of the 1-based workspace arrays, which is why every span here starts at
    // data() + 1.
    const std::span<const double> wavelength(ws.Wavelength.data() + 1, static_cast<std::size_t>(ws.CountMax));
    // A tolerance band is checked on its own wavelengths across all six percentile columns;
    // otherwise the plain T and R spectra are checked.
    const auto notANumberAt =
        band ? firstNonFinitePoint(band->wavelength, {band->T.p5, band->T.p50, band->T.p95, band->R.p5, band->R.p50,
                                                      band->R.p95})
             : firstNonFinitePoint(wavelength, {{ws.SimuT.data() + 1, wavelength.size()},
                                                {ws.SimuR.data() + 1, wavelength.size()}});
    if (notANumberAt) {
        io.message(notANumberMessage(NumberText(*notANumberAt) + " nm"));
        return kReported;
    }

    // A file output goes through the export functions, which report their own failures through io,
    // rather than through writeText.
    if (options.output)
        return (band ? ExportToleranceTable(*band, io, *options.output, options.separator)
                     : ExportSpectrum(ws, io, *options.output, options.separator))
                   ? kSuccess
                   : kReported;
    return writeText(io, options, band ? ToleranceTable(*band, options.separator) : SpectrumText(ws, options.separator));
}

}  // namespace

int main(int argc, char** argv)
{
    // Leaves out the program name, so args holds only the options and the design.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    Options options;
    if (const auto status = parse(args, options)) return *status;
    // argv[0] is used only when argc > 0; otherwise an empty string is passed.
    return simulate(options, argc > 0 ? argv[0] : "");
}
