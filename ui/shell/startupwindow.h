#pragma once

#include <QWidget>

class QProgressBar;

namespace lamivex {

// Window1: the product name and a progress bar while the Materials folder is read at start-up.
class StartupWindow : public QWidget {
    Q_OBJECT
public:
    StartupWindow();

    QProgressBar& progressBar() { return *progressBar_; }

private:
    QProgressBar* progressBar_;
};

}  // namespace lamivex
