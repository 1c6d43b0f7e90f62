#pragma once

#include <deque>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <utility>
#include <vector>
#include <string>

#include "engine/userio.h"
#include "engine/workspace.h"

namespace lamivex {

// The batch tools' exit status: done, stopped by a message (shown on standard error), usage error.
inline constexpr int kSuccess = 0;
inline constexpr int kReported = 1;
inline constexpr int kUsageError = 2;

// A batch tool's side of the user: every message becomes one line on standard error, and the file
// dialogs are answered with the files named on the command line: the open dialogs with the given
// files in turn, a save dialog with the given file.
class BatchIO : public UserIO {
public:
    explicit BatchIO(std::deque<std::filesystem::path> opened,
                     std::optional<std::filesystem::path> saved = std::nullopt)
        : opened_(std::move(opened)), saved_(std::move(saved))
    {
    }

    void message(const std::string& text) override;
    std::optional<std::filesystem::path> openFile(FileKind kind) override;
    std::optional<std::filesystem::path> saveFile(FileKind kind, const std::string& proposedName) override;
    // The tools save no pictures.
    std::optional<ChosenSave> saveFileOfKind(const std::vector<SaveKind>&, const std::string&) override
    {
        return std::nullopt;
    }
    void yield() override {}
    void progress(double) override {}

    bool anyMessage() const { return messages_ > 0; }

private:
    std::deque<std::filesystem::path> opened_;
    std::optional<std::filesystem::path> saved_;
    int messages_ = 0;
};

// An error bar in a report: up to three significant digits, "-" for one the data cannot give.
std::string ErrorText(double sigma);

// False, with a message, when the design read names no substrate: a run would only say that a file
// of no name cannot be opened.
bool DesignHasSubstrate(const Workspace& ws, UserIO& io);

// A document with the start values of the application, so that a design without some section
// reads as it would there. A Materials folder named on the command line is read alone, so a run
// with it does not depend on the user's files; otherwise the folder beside the program is read,
// then the user's own.
Workspace StartWorkspace(const std::optional<std::filesystem::path>& materials, const char* argv0);

// Layer numbers as ranges from first to last, kept as ranges so that a huge one costs nothing.
using LayerRanges = std::vector<std::pair<Integer, Integer>>;

// A list of layer numbers such as "1,3-5" as {1, 1} and {3, 5}; no value for anything else.
std::optional<LayerRanges> LayerList(const std::string& text);

// Marks the layers the ranges name and clears the others, one flag a layer of the design; all stay
// as they are when there are no ranges. A message, with nothing changed, when a range names a layer
// the design does not have.
std::optional<std::string> MarkLayers(const LayerRanges& ranges, std::vector<bool>& marked);

// A usage error of the tool: the problem and where to find help on standard error; kUsageError.
int UsageError(const char* tool, const std::string& problem);

// Whether the output file is one of the files the run reads, which it must not replace: one of
// the inputs or a material file of the Materials folders; says so when it is.
bool OutputReplacesAnInput(const char* tool, const std::optional<std::filesystem::path>& output,
                           std::initializer_list<std::filesystem::path> inputs, const Workspace& ws, UserIO& io);

// Writes the document's design as a layer file: with saved, to the file the batch side of the user
// names, as the program saves one; otherwise to standard output. False, with a message, on failure.
bool WriteDesign(Workspace& ws, UserIO& io, bool saved, const char* tool);

}  // namespace lamivex
