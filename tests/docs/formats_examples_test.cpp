// The file examples of docs/formats.md read as the page says: every example in a ```text block is
// taken by the reader of its section without a message, and every example in a ```refused block is
// refused with one. A layer file example is also written back byte for byte, as the page shows the
// program's own files.

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/workspace.h"
#include "files/layerfile.h"
#include "files/nkfile.h"
#include "files/referencefile.h"
#include "files/targetfile.h"
#include "support/recording_io.h"
#include "support/scratch_folder.h"

namespace lamivex {
namespace {

using testing::RecordingIO;
using testing::ScratchFolder;

enum class Reader { Layer, Material, Reference, Target };

struct Example {
    std::string section;  // the "## " heading it stands under
    std::string text;     // its lines, each ended by LF
    bool refused;
    int line;  // of its opening fence, for the failure message
};

// The page's examples in order; a fenced block of another kind (none so far) is not an example.
std::vector<Example> ExamplesOfPage()
{
    std::ifstream page(LAMIVEX_FORMATS_PAGE);
    EXPECT_TRUE(page) << LAMIVEX_FORMATS_PAGE;
    std::vector<Example> examples;
    std::string section, line;
    std::optional<Example> open;
    bool otherBlock = false;
    for (int number = 1; std::getline(page, line); ++number) {
        if (open) {
            if (line == "```") {
                examples.push_back(*open);
                open.reset();
            } else {
                open->text += line + "\n";
            }
        } else if (otherBlock) {
            otherBlock = line != "```";
        } else if (line == "```text" || line == "```refused") {
            open = Example{section, "", line == "```refused", number};
        } else if (line.starts_with("```")) {
            otherBlock = true;
        } else if (line.starts_with("## ")) {
            section = line.substr(3);
        }
    }
    EXPECT_FALSE(open) << "a block is not closed";
    return examples;
}

// Which of the program's readers takes the files a section of the page describes.
std::optional<Reader> ReaderOf(const std::string& section)
{
    static const std::map<std::string, Reader> readers = {
        {"Layer file", Reader::Layer},           {"Material file", Reader::Material},
        {"Reference spectrum", Reader::Reference}, {"Exported spectrum", Reader::Reference},
        {"Tolerance band", Reader::Reference},   {"Target file", Reader::Target}};
    for (const auto& [heading, reader] : readers)
        if (section.starts_with(heading)) return reader;
    return std::nullopt;
}

// Lines that start with a digit: the table rows of a spectrum.
long RowsOf(const std::string& text)
{
    std::istringstream lines(text);
    long rows = 0;
    for (std::string line; std::getline(lines, line);) rows += !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
    return rows;
}

// Feeds the example to its reader as a file; true when the reader took it. Checks on the way what
// the example shows of the reader besides.
bool Read(Reader reader, const Example& example, RecordingIO& io)
{
    ScratchFolder scratch;
    Workspace ws;
    switch (reader) {
    case Reader::Layer: {
        io.openAnswers.push_back(scratch.write("example.layer", example.text));
        const bool read = OpenLayerFile(ws, io, true);
        if (read && !example.refused) {
            EXPECT_EQ(LayerFileText(ws), example.text) << "not written back as shown";
        }
        return read;
    }
    case Reader::Material: {
        scratch.write("Example.nk", example.text);
        ws.MaterialsFolder = scratch.path();
        const bool read = OpenMaterialFile(ws, io, "Example");
        if (read) {
            EXPECT_GT(ws.MaterialNumberOfData, 0);
        }
        return read;
    }
    case Reader::Reference: {
        io.openAnswers.push_back(scratch.write("example.dat", example.text));
        const bool read = OpenDataFile(ws, io);
        if (read) {
            EXPECT_EQ(ws.CountMaxData, RowsOf(example.text)) << "not every row read";
        }
        return read;
    }
    case Reader::Target:
        return ReadTargetFile(scratch.write("example.target", example.text), io).has_value();
    }
    return false;
}

TEST(FormatsPage, EveryExampleReadsAsThePageSays)
{
    const std::vector<Example> examples = ExamplesOfPage();
    std::map<Reader, int> taken, refused;
    for (const Example& example : examples) {
        SCOPED_TRACE("the example at line " + std::to_string(example.line) + " under \"" + example.section + "\"");
        const std::optional<Reader> reader = ReaderOf(example.section);
        ASSERT_TRUE(reader) << "no reader known for the files of this section";
        RecordingIO io;
        const bool read = Read(*reader, example, io);
        if (example.refused) {
            EXPECT_FALSE(read);
            EXPECT_FALSE(io.messages.empty()) << "refused without saying why";
            ++refused[*reader];
        } else {
            EXPECT_TRUE(read);
            EXPECT_EQ(io.messages, std::vector<std::string>{});
            ++taken[*reader];
        }
    }
    // The page's examples were found at all: each reader has one it takes, and some are refused.
    for (const Reader reader : {Reader::Layer, Reader::Material, Reader::Reference, Reader::Target})
        EXPECT_GT(taken[reader], 0) << "no example read by reader " << static_cast<int>(reader);
    EXPECT_GT(refused[Reader::Layer], 0);
}

// The page quotes the message of its refused target file; the reader gives that message.
TEST(FormatsPage, RefusedTargetFileGivesTheQuotedMessage)
{
    std::ifstream page(LAMIVEX_FORMATS_PAGE);
    const std::string text{std::istreambuf_iterator<char>(page), std::istreambuf_iterator<char>()};
    for (const Example& example : ExamplesOfPage()) {
        if (!example.refused || ReaderOf(example.section) != Reader::Target) continue;
        RecordingIO io;
        ScratchFolder scratch;
        EXPECT_FALSE(ReadTargetFile(scratch.write("example.target", example.text), io));
        ASSERT_EQ(io.messages.size(), 1u);
        EXPECT_NE(text.find("\"" + io.messages[0] + "\""), std::string::npos) << io.messages[0];
        return;
    }
    FAIL() << "the page shows no refused target file";
}

}  // namespace
}  // namespace lamivex
