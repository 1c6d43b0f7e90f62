#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/userio.h"

namespace lamivex {

// The batch tool's side of the user: every message becomes one line on standard error, and the
// only file dialog it answers is the first open dialog, with the design named on the command line.
class BatchIO : public UserIO {
public:
    explicit BatchIO(std::filesystem::path design) : design_(std::move(design)) {}

    void message(const std::string& text) override;
    std::optional<std::filesystem::path> openFile(FileKind kind) override;
    std::optional<std::filesystem::path> saveFile(FileKind kind, const std::string& proposedName) override;
    void yield() override {}
    void progress(double) override {}

    bool anyMessage() const { return messages_ > 0; }

private:
    std::optional<std::filesystem::path> design_;
    int messages_ = 0;
};

}  // namespace lamivex
