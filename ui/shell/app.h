#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "engine/userio.h"
#include "engine/workspace.h"
#include "ui/shell/commandhandler.h"
#include "ui/shell/givenfileio.h"
#include "ui/shell/menubar.h"
#include "ui/shell/startupwindow.h"

namespace lamivex {

class AboutBox;
class ColourWindow;
class StackWindow;
class WindowCharacterise;
class DesignWindow;
class GraphWindow;

// The application object: the one document, the way to the user, the menu bar and the windows
// that live for the whole run. Every window reaches the rest of the program through it.
class App : public QObject, public CommandHandler {
    Q_OBJECT
public:
    App(Workspace& ws, UserIO& io);
    ~App() override;

    // The start-up window's opening: reads the Materials folder while the progress bar moves and
    // opens the graph window. False, after telling the user, when the folder cannot be read;
    // the program then ends with exit code 0.
    bool start();

    // Opens a design and a reference spectrum named from outside the program (its command line)
    // as the graph window's commands open a chosen file, messages included. Call after start().
    void openGivenFiles(const std::optional<std::filesystem::path>& design,
                        const std::optional<std::filesystem::path>& reference);

    Workspace& workspace() const { return ws_; }
    UserIO& io() { return io_; }
    MenuBar& menuBar() { return menuBar_; }
    StartupWindow& startupWindow() { return startupWindow_; }

    // The main window; it exists once start() has succeeded.
    GraphWindow& graphWindow() const { return *graphWindow_; }

    void showGraphWindow();
    void showAboutBox();
    void showColourWindow();
    void showDesignWindow();

    // Shows an analysis window and brings it to the front. The first time, it is readied to open
    // beside the graph window and listed in the ウインドウ menu under listCommand, which brings it
    // to the front while it is open.
    void showAnalysisWindow(QWidget* window, const QString& listCommand);

    // Brings the colour window, when it is open, up to date with the run that has just ended.
    void refreshColourWindow();

    // Whether the graphs draw their curves and dots with smoothed edges ("アンチエイリアス");
    // off until the user turns it on.
    bool antialiasedGraphs() const { return antialiasedGraphs_; }

    void enableMenuItems(MenuBar& menu) override;

    // True while the program ends after every window has agreed: the windows close without asking
    // again.
    bool quitAgreed() const { return quitAgreed_; }

    // The design window's targets, kept for the session when the window closes, and whether they
    // are in a file as the table shows them.
    struct KeptTargets {
        QList<QStringList> rows;  // the cells of each row as typed
        bool saved = true;
        bool valuesInPercent = false;
    };
    KeptTargets& keptTargets() { return keptTargets_; }

protected:
    // Quitting asks every window before any closes: the analysis windows whether to drop work not
    // applied, about targets not saved, and last the graph window whether to save the document.
    // When one says no, every window stays as it was.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool everyWindowAgreesToQuit();
    // Closes every window, the graph window last; false when one stays open.
    bool closeEveryWindow();
    void openGivenFile(const QString& command, const std::filesystem::path& file);
    // Opens a file or folder of the help documents, relative to their folder, with the desktop's
    // opener; a message when it is missing or nothing opens it.
    void openHelpDocument(const std::filesystem::path& relative);

    Workspace& ws_;
    GivenFileIO io_;
    MenuBar menuBar_;
    StartupWindow startupWindow_;
    std::unique_ptr<GraphWindow> graphWindow_;
    QPointer<AboutBox> aboutBox_;
    bool antialiasedGraphs_ = false;
    bool quitAgreed_ = false;
    KeptTargets keptTargets_;
    QPointer<ColourWindow> colourWindow_;
    QPointer<WindowCharacterise> characteriseWindow_;
    QPointer<DesignWindow> designWindow_;
    QPointer<StackWindow> stackWindow_;
    std::map<QString, QPointer<QWidget>> listedWindows_;  // by their ウインドウ menu command
};

}  // namespace lamivex
