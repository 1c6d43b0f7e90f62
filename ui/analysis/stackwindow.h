#pragma once

#include <QString>
#include <vector>

#include "engine/insidestack.h"
#include "ui/analysis/analysiswindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;

namespace lamivex {

class Canvas;

// Inside the stack of the document's design: the phase, group delay and GDD of r and t against
// wavelength, |E|² against depth with the index profile behind it, the admittance locus with
// circles of equal reflectance, and T and R against angle, one view at a time. The views at one
// wavelength take it from a field. Not modal; destroyed when closed. It reads the document afresh
// whenever it comes to the front, so it follows every change made elsewhere.
class StackWindow : public AnalysisWindow {
    Q_OBJECT
public:
    explicit StackWindow(App& app);

    // Computes the view afresh from the document.
    void Refresh();

    // One curve of a view, in its own units.
    struct Curve {
        std::vector<double> x, y;
        QString label;
        int colour;   // index into the view's palette
        bool dashed;  // p light, or the index profile
    };

    // What the canvas shows: curves, the axes' captions, and circles of equal reflectance.
    struct View {
        std::vector<Curve> curves;
        QString xCaption, yCaption;
        std::vector<double> reflectanceCircles;  // R of each circle about the ambient's admittance
        double airAdmittance = 1;
    };
    const View& view() const { return view_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paint(QPainter& painter, QSize size) const;

    QComboBox* kind_ = nullptr;         // StackView
    QLineEdit* wavelength_ = nullptr;   // StackWavelength
    QLabel* message_ = nullptr;         // Message
    Canvas* canvas_ = nullptr;          // StackCanvas
    View view_;
};

}  // namespace lamivex
