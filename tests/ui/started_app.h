#pragma once
// The application as the program starts it, on a scratch Materials folder and with a recording
// UserIO, for tests of the windows.

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/recording_io.h"
#include "engine/text.h"
#include "support/scratch_folder.h"
#include "ui/graphs/graphwindow.h"
#include "ui/shell/app.h"

namespace lamivex::testing {

// A material file the catalogue lists, with two rows (n 1.5, k 0 at 300 and 1200 nm).
inline constexpr std::string_view kSimpleMaterial =
    "NK File ver 1.0\ntest material\n2\nnm\tn\tk\n300\t1.5\t0\n1200\t1.5\t0\nComment:\ntest material\nEOF\n";

// A material file of constant index n and no absorption, from 300 to 1200 nm.
inline std::string ConstantMaterial(double n)
{
    return "NK File ver 1.0\nmaterial\n2\nwavelength\tn\tk\n300\t" + NumberText(n) + "\t0\n1200\t" + NumberText(n) +
           "\t0\nComment:\nmaterial\nEOF\n";
}

class StartedApp {
public:
    // Writes the given material files (name without ".nk") and starts the application.
    explicit StartedApp(std::initializer_list<const char*> materials = {})
    {
        for (const char* name : materials) materialsFolder.write(std::string(name) + ".nk", kSimpleMaterial);
        ws.MaterialsFolder = materialsFolder.path();
        app = std::make_unique<App>(ws, io);
        started = app->start();
    }

    GraphWindow& graph() { return app->graphWindow(); }

    // Shows the graph window and makes it the front window, as after start-up on a desktop.
    void bringGraphToFront()
    {
        graph().show();
        graph().activateWindow();
    }

    // Whether the menu offers the command while the graph window is in front.
    bool offers(const QString& command)
    {
        bringGraphToFront();
        if (!QTest::qWaitForWindowActive(&graph())) return false;
        app->menuBar().enableMenuItems();
        return app->menuBar().item(command)->isEnabled();
    }

    // Chooses the command when it is offered; the window of the given name that it opened.
    template <typename W>
    W* open(const QString& command, const QString& windowName)
    {
        if (!offers(command)) return nullptr;
        app->menuBar().item(command)->trigger();
        return graph().findChild<W*>(windowName);
    }

    // The transmittance of the last simulation run.
    std::vector<double> simulatedT() const { return {&ws.SimuT(1), &ws.SimuT(1) + ws.CountMax}; }

    ScratchFolder materialsFolder;
    Workspace ws;
    RecordingIO io;
    std::unique_ptr<App> app;
    bool started = false;
};

inline QPushButton* Button(QWidget* window, const char* name)
{
    return window->findChild<QPushButton*>(QString::fromUtf8(name));
}

// Runs action on the modal window named windowName as soon as it shows (a prompt shown with
// exec() blocks the test until then). When none shows within five seconds, whatever modal window
// is open is closed, so the test fails instead of hanging. Keep the result alive across the call
// that shows the window.
inline std::unique_ptr<QTimer> whenModalShows(const QString& windowName, std::function<void(QWidget*)> action)
{
    auto timer = std::make_unique<QTimer>();
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [t = timer.get(), ticks, windowName, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == windowName) {
            t->stop();
            action(modal);
        } else if (++*ticks > 500) {
            t->stop();
            if (modal) modal->close();
        }
    });
    timer->start(10);
    return timer;
}

// Presses the button named buttonName of the modal window named windowName once it shows.
inline std::unique_ptr<QTimer> pressWhenShown(const QString& windowName, const QString& buttonName)
{
    return whenModalShows(windowName, [buttonName](QWidget* window) {
        if (auto* button = window->findChild<QPushButton*>(buttonName)) button->click();
    });
}

// Presses the button captioned caption of the question whether to drop a window's work, once it
// shows.
inline std::unique_ptr<QTimer> answerDropQuestion(const char* caption)
{
    return whenModalShows(QStringLiteral("DiscardQuestion"), [caption](QWidget* box) {
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == QString::fromUtf8(caption)) button->click();
    });
}

// Asks the program to end, as its quit item does, within the program's own loop, and lets the
// windows that closed go; true when it ends. The loop is left at once either way (a quit that ends
// it would otherwise keep every later prompt from showing).
inline bool quitProgram()
{
    bool ended = false;
    QTimer::singleShot(0, qApp, [&ended] {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        ended = quit.isAccepted();
        if (!ended) QApplication::exit(1);
    });
    QApplication::exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ended;
}

}  // namespace lamivex::testing
