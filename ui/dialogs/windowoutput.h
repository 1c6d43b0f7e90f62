#pragma once

#include <QDialog>

class QRadioButton;

namespace lamivex {

class App;

// Writes the simulated spectrum to a table file, with tab or comma between the columns.
// Destroyed when closed; it opens with the tab selected.
class WindowOutput : public QDialog {
    Q_OBJECT
public:
    explicit WindowOutput(App& app);

private:
    void PushButton1_Action();

    App& app_;
    QRadioButton* tab_ = nullptr;  // RadioButton1
};

}  // namespace lamivex
