#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/stackkernel.h"
#include "engine/userio.h"
#include "engine/workspace.h"

namespace lamivex {

struct NKFileContents;

// What a run says when it cannot read a file of the design, and what a simulation run says when
// that file is a layer's.
std::string UnreadableFileMessage(const std::string& name);
std::string UnreadableLayerMessage(const std::string& name);

// Computes SimuT and SimuR at Wavelength(1) to Wavelength(CountMax) for the current layer stack on
// the current substrate, reading the substrate's and the layers' optical-constant files afresh.
// A file that cannot be opened is reported and ends the run with the previous results in place.
void NewCalcMultiRT(Workspace& ws, UserIO& io);

// The same run with a chosen kernel; NewCalcMultiRT takes the best one.
void NewCalcMultiRT(Workspace& ws, UserIO& io, StackKernel kernel);

// The document's design, its light included, at the given wavelengths, for analyses that run the
// model on their own points: the substrate's and the layers' files are read afresh, and the
// document is left alone.
struct DocumentDesign {
    std::optional<Design> design;
    std::string unreadableFile;  // without a design: the first file that could not be read
};
DocumentDesign DesignOfDocument(const Workspace& ws, std::vector<double> wavelength);

// Where a design's optical-constant files come from when they are not read afresh: what the reader
// (the substrate's when substrate) takes from the named file, or nothing when it cannot be used.
// It is asked once for each file, the substrate's first, then the layers' in the order the layers
// first name them, and no more after a file it cannot give.
using DesignFiles = std::function<std::shared_ptr<const NKFileContents>(const std::string& name, bool substrate)>;
DocumentDesign DesignOfDocument(const Workspace& ws, std::vector<double> wavelength, const DesignFiles& files);

// What DesignOfDocument takes from a file without a reader of its own: the file read afresh.
std::shared_ptr<const NKFileContents> ReadDesignFile(const Workspace& ws, const std::string& name, bool substrate);

// n and k of every row a reader took from a file, at each of the wavelengths, as the analyses
// look them up.
IndexOnPoints IndexOnPointsOf(const NKFileContents& contents, const std::vector<double>& wavelength);

}  // namespace lamivex
