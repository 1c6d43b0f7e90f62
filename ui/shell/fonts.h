#pragma once

#include <QFont>

namespace lamivex {

// Text sizes are pixel sizes: the windows were laid out on screens where a point of type is one
// pixel, and their controls only hold their text at that size.

// The face of the windows' Japanese labels and buttons.
QFont JapaneseFont(int size);

// The desktop's own face, for check boxes, fields and notes.
QFont SystemFont(int size);

// The serif face of the product name.
QFont SerifFont(int size);

}  // namespace lamivex
