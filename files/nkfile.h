#pragma once
// Readers of the optical-constant files (name + ".nk" in the Materials folder), in both layouts:
// the one headed "NK File ver 1.0" and the older one headed "VERSION*1*".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/userio.h"
#include "engine/workspace.h"

namespace lamivex {

// Fills the current material's tables, count and comment. False, without a message, when the file
// cannot be opened; true otherwise, also after a reported row-count mismatch and when the first
// line names neither layout (then nothing changes).
bool OpenMaterialFile(Workspace& ws, UserIO& io, const std::string& name);

// Fills the substrate's tables and count, and records the name as SubstrateFileName when the rows
// agree with the header. False, without a message, when the file cannot be opened.
bool OpenSubstrateFile(Workspace& ws, UserIO& io, const std::string& name);

// What one of the readers takes from a file, kept apart from storing it so that a simulation run
// can read each file once however many layers use it, and still leave the tables and show the
// messages exactly as reading it for every layer would.
struct NKFileContents {
    bool recognised = false;  // the first line names a layout; otherwise storing changes nothing
    Integer count = 0;        // the row count the reader sets
    // The rows actually read, from index 1 (index 0 is not used). After a mismatch there may be
    // fewer than count; the tables then keep older values above them.
    std::vector<double> wavelength{0};
    std::vector<double> n{0};
    std::vector<double> k{0};
    std::optional<std::string> comment;  // material only; no value keeps the old comment
    std::string mismatchMessage;         // shown when storing; "" when the rows agree with the header
    bool recordsName = false;            // substrate only: the name becomes SubstrateFileName

    Integer rowsRead() const { return static_cast<Integer>(wavelength.size()) - 1; }
    // The rows 1 to count come from this file alone, whatever the tables held before.
    bool replacesRows() const { return recognised && rowsRead() == count; }
};

// Whether a file's first line names one of the two layouts, as the readers recognise it.
bool IsOpticalConstantHeading(std::string_view line);

std::optional<NKFileContents> ReadMaterialFile(const Workspace& ws, const std::string& name);
std::optional<NKFileContents> ReadSubstrateFile(const Workspace& ws, const std::string& name);

// Store what was read into the workspace and show its message, as the readers above do.
void StoreMaterial(Workspace& ws, UserIO& io, const NKFileContents& contents);
void StoreSubstrate(Workspace& ws, UserIO& io, const NKFileContents& contents, const std::string& name);

}  // namespace lamivex
