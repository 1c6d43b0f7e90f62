#pragma once
// Readers of the optical-constant files (name + ".nk" in the Materials folder), in both layouts:
// the one headed "NK File ver 1.0" and the older one headed "VERSION*1*".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/userio.h"
#include "engine/workspace.h"

namespace lamivex {

// The largest optical-constant file the readers take. The largest table, 5000 rows of three
// numbers, takes about 200 KB; 4 MiB leaves room for any comment.
inline constexpr std::size_t kMaxNKFileBytes = std::size_t{4} << 20;

// Fills the current material's tables, count and comment. False when the file cannot be used: it
// cannot be opened, is empty or not an optical-constant file, or exceeds the readers' bounds (no
// message; the caller reports it), or it holds a number too large for a double, rows other than its
// header promises or more than the table holds (after the reader's own message). Nothing changes
// then.
bool OpenMaterialFile(Workspace& ws, UserIO& io, const std::string& name);

// Fills the substrate's tables and count, and records the name as SubstrateFileName. False, as for
// the material reader, when the file cannot be used.
bool OpenSubstrateFile(Workspace& ws, UserIO& io, const std::string& name);

// What one of the readers takes from a file, kept apart from storing it so that a simulation run
// can read each file once however many layers use it. Both readers take the same rows from a file;
// they differ only in the tables they fill and in the comment, which the substrate's has not.
struct NKFileContents {
    Integer count = 0;  // the row count the reader sets
    // The rows read, 1 to count (index 0 is not used).
    std::vector<double> wavelength{0};
    std::vector<double> n{0};
    std::vector<double> k{0};
    std::optional<std::string> comment;  // material only
    // Not "" when the file cannot be used, saying why: a number too large for a double, rows other
    // than the header says, more rows than the table holds. Nothing read from it is stored.
    std::string refusal;
};

// Whether a file's first line names one of the two layouts, as the readers recognise it.
bool IsOpticalConstantHeading(std::string_view line);

// No value when the file cannot be used as OpenMaterialFile says; a refused file comes back with
// its refusal.
std::optional<NKFileContents> ReadMaterialFile(const Workspace& ws, const std::string& name);
std::optional<NKFileContents> ReadSubstrateFile(const Workspace& ws, const std::string& name);

// The two readers: a layer's material and the substrate.
enum class NKReader { Material, Substrate };

// What a reader takes from text as from a file of that content, for checking a file before it is
// written; no value when such a file could not be used.
std::optional<NKFileContents> ReadNKText(const Workspace& ws, std::string text, const std::string& name,
                                         NKReader reader);

// Whether what a reader took can be stored; a refused file's message is shown here.
bool Usable(const std::optional<NKFileContents>& contents, UserIO& io);

struct NKFileRow {
    double wavelength;  // nm
    double n;
    double k;
};

// The whole text of a material file of the "NK File ver 1.0" layout, from its first line to
// "EOF": the rows in the order given and the comment lines, each as one line of the comment.
std::string MaterialFileText(const std::string& name, const std::vector<NKFileRow>& rows,
                             const std::vector<std::string>& comment);

// Stores what was read into the workspace as the readers above do; only for contents without a
// refusal.
void StoreMaterial(Workspace& ws, const NKFileContents& contents);
void StoreSubstrate(Workspace& ws, const NKFileContents& contents, const std::string& name);

}  // namespace lamivex
