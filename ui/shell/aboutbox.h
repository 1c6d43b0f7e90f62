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
    // However it is dismissed (its button, Escape, the close box), the box is destroyed.
    void done(int result) override;
};

}  // namespace lamivex
