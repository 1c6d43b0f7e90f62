#pragma once

#include <QDialog>

#include "engine/incidence.h"

class QButtonGroup;
class QLineEdit;

namespace lamivex {

class App;

// The simulation settings: the wavelength range and spacing, and the light's angle and
// polarisation. Starting checks the numbers, builds the grid, stores the settings, runs the
// simulation, redraws the graph and closes the window.
// Destroyed when closed, so it shows the workspace's range afresh each time it is opened.
class WindowCal : public QDialog {
    Q_OBJECT
public:
    explicit WindowCal(App& app);

    // Another design has been opened while the window is open: when its range or light differ
    // from those shown, the fields show the new ones, so that starting never writes the old ones
    // into it.
    void followDocument();

private:
    // The range and light of the workspace, as the fields show them.
    struct Settings {
        double start;
        double end;
        double step;
        double angle;
        Polarisation polarisation;
        bool operator==(const Settings&) const = default;
    };
    Settings documentSettings() const;
    void showSettings(const Settings& settings);
    void PushButton1_Action();

    App& app_;
    QLineEdit* startField_ = nullptr;  // EditField1
    QLineEdit* endField_ = nullptr;    // EditField2
    QLineEdit* stepField_ = nullptr;   // EditField3
    QLineEdit* angleField_ = nullptr;  // EditField4
    QButtonGroup* polarisation_ = nullptr;  // RadioButton1 to 3, their ids those of Polarisation
    Settings shown_{};
};

}  // namespace lamivex
