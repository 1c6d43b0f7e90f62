#pragma once

#include <map>
#include <optional>
#include <vector>

#include "analysis/colour.h"
#include "ui/analysis/analysiswindow.h"

class QComboBox;
class QLabel;

namespace lamivex {

// The colour of the coating: for the design's T and R and, with a reference spectrum open, the
// measured T and R, a swatch (marked when the colour lies outside sRGB), X Y Z, x y and L*a*b*,
// then the colour differences between design and measurement. The illuminant and observer are
// chosen in two popups. Not modal; destroyed when closed. It shows what the last simulation run
// left in the document and follows every later run through Refresh().
class ColourWindow : public AnalysisWindow {
    Q_OBJECT
public:
    explicit ColourWindow(App& app);

    // Computes every colour afresh from the document.
    void Refresh();

private:
    enum class Row { DesignT, DesignR, MeasuredT, MeasuredR };

    void buildRow(Row row, const char* key, const QString& caption, int top);
    void showColour(Row row, const std::optional<Colour>& colour);
    void showDifference(const char* key, const std::optional<Colour>& design, const std::optional<Colour>& measured);
    std::optional<Colour> measuredColour(const double* values, Illuminant illuminant, Observer observer) const;

    QComboBox* illuminant_ = nullptr;  // PopupIlluminant
    QComboBox* observer_ = nullptr;    // PopupObserver
    QLabel* message_ = nullptr;        // Message
    QLabel* footnote_ = nullptr;       // StaticText5, shown while a swatch is marked
    std::map<Row, QLabel*> swatches_;
    std::map<Row, std::vector<QLabel*>> values_;  // X, Y, Z, x, y, L*, a*, b*
};

}  // namespace lamivex
