#pragma once

#include <QDialog>

namespace lamivex {

// WindowAbout: product name, version and a short description. It does not block other windows
// and is destroyed when closed.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* owner);

protected:
    void reject() override;
};

}  // namespace lamivex
