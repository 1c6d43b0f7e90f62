#pragma once
// What the core says to the user, in Python's terms: the messages of something that failed become
// the text of a lamivex.Error, the messages of something that went on become warnings.

#include <deque>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "cli/batchio.h"

namespace lamivex::python {

// lamivex.Error in Python: the program refused something, and said why in its own words.
class ProgramError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The batch tools' answers to the file dialogs, with every message kept instead of printed.
class ScriptIO : public BatchIO {
public:
    explicit ScriptIO(std::deque<std::filesystem::path> opened = {},
                      std::optional<std::filesystem::path> saved = std::nullopt)
        : BatchIO(std::move(opened), std::move(saved))
    {
    }

    void message(const std::string& text) override { messages_.push_back(text); }

    // Raises ProgramError with every message said so far, one per line.
    [[noreturn]] void fail() const;

    // Every message said so far as a lamivex.MessageWarning; needs the GIL.
    void warn() const;

private:
    std::vector<std::string> messages_;
};

// Registers lamivex.Error and lamivex.MessageWarning.
void BindMessages(pybind11::module_& module);

}  // namespace lamivex::python
