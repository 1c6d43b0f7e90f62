// make_examples MATERIALS_DIR FOLDER: writes the example designs and their measured-looking
// spectra into FOLDER, with the optical constants of MATERIALS_DIR. scripts/make-examples runs it.

#include <cstdio>

#include "examples/generator/examples.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: make_examples MATERIALS_DIR FOLDER\n", stderr);
        return 2;
    }
    return lamivex::examples::WriteExamples(argv[1], argv[2]) ? 0 : 1;
}
