#pragma once

#include <string>

#include "engine/userio.h"
#include "engine/workspace.h"

namespace lamivex {

// The design (stack, substrate, range and shown curves) as a layer file holds it.
std::string LayerFileText(const Workspace& ws);

// Writes the design (stack, substrate, range and shown curves) as a layer file. Without saveAs it
// rewrites LayerFileName (false, silently, while there is none); with saveAs it asks for a file,
// proposing FileName. The previous file is replaced only by a complete new one; when that fails
// the old file stays as it was and the failure is shown. On success LayerFileName and FileName
// name the written file. Light at an angle adds the angle and the polarisation ("s", "p" or
// "mean") to the "Simulation:" line, and a polished back surface of the substrate adds them and
// then "specular-back"; along the normal with a rough back the file is written as it always was.
bool DataSave(Workspace& ws, UserIO& io, bool saveAs);

// Asks for a layer file (any file when anyFile) and reads it into the design. The file is read
// up to its "EOF" line before anything is applied: a refused file (with its message) changes
// nothing, not even the document's file name. True only when the file was read up to "EOF".
// A "Simulation:" line without an angle and a polarisation means light along the normal, and one
// without "specular-back" after them a rough back surface; an angle outside 0 to below 90, an
// unknown polarisation or another word in place of "specular-back" is refused, and so is a
// negative substrate thickness.
//
// Refused besides what is not a layer file: a line where a keyword belongs, a number too large
// for a double, a material name longer than any file name, and a "Layer:" section of more layers
// than the stack holds (999). A byte-order mark before the first line is ignored.
bool OpenLayerFile(Workspace& ws, UserIO& io, bool anyFile);

}  // namespace lamivex
