#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace lamivex {

class App;

// The substrate: material from the catalogue, thickness in mm and whether the back surface is a
// mirror. Shown modally; confirming stores the three settings, runs the simulation and redraws
// the graph.
class Window2 : public QDialog {
    Q_OBJECT
public:
    explicit Window2(App& app);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PopupMenu1_Open();
    void PushButton1_Action();

    App& app_;
    QComboBox* material_ = nullptr;   // PopupMenu1
    QLineEdit* thickness_ = nullptr;  // EditField2
    QCheckBox* specular_ = nullptr;   // CheckBox1
    QPushButton* confirm_ = nullptr;  // PushButton1
};

}  // namespace lamivex
