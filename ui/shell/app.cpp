#include "ui/shell/app.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QUrl>
#include <algorithm>
#include <string>
#include <system_error>

#include "files/catalogue.h"
#include "ui/analysis/analysiswindow.h"
#include "ui/analysis/colourwindow.h"
#include "ui/analysis/windowcharacterise.h"
#include "ui/analysis/designwindow.h"
#include "ui/analysis/stackwindow.h"
#include "ui/graphs/canvas.h"
#include "ui/graphs/graphwindow.h"
#include "ui/shell/aboutbox.h"
#include "ui/shell/analysiswindows.h"
#include "ui/shell/helpdocuments.h"

namespace lamivex {

App::App(Workspace& ws, UserIO& io) : ws_(ws), io_(io), menuBar_(*this)
{
    registerCommand(QStringLiteral("SimulationGraph"), [this] { showGraphWindow(); });
    registerCommand(QStringLiteral("ViewAntialias"), [this] {
        antialiasedGraphs_ = !antialiasedGraphs_;
        menuBar_.item(QStringLiteral("ViewAntialias"))->setChecked(antialiasedGraphs_);
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* canvas = qobject_cast<Canvas*>(widget)) canvas->update();
    });
    qApp->installEventFilter(this);
    registerCommand(QStringLiteral("ColourWindow"), [this] { showColourWindow(); });
    registerCommand(QStringLiteral("CalCharacterise"), [this] {
        if (!characteriseWindow_) characteriseWindow_ = new WindowCharacterise(*this);
        showAnalysisWindow(characteriseWindow_, QStringLiteral("WindowListCharacterise"));
    });
    registerCommand(QStringLiteral("DesignWindow"), [this] { showDesignWindow(); });
    registerCommand(QStringLiteral("HelpReadme"), [this] { openHelpDocument("README.md"); });
    registerCommand(QStringLiteral("HelpExamples"), [this] { openHelpDocument("examples"); });
    registerCommand(QStringLiteral("StackWindow"), [this] {
        if (!stackWindow_) stackWindow_ = new StackWindow(*this);
        showAnalysisWindow(stackWindow_, QStringLiteral("WindowListStack"));
    });
    for (const char* command : {"WindowListFit", "WindowListColour", "WindowListTolerance", "WindowListDesign",
                                "WindowListCharacterise", "WindowListStack"}) {
        const QString name = QString::fromUtf8(command);
        registerCommand(name, [this, name] {
            if (QWidget* window = listedWindows_[name]) {
                window->raise();
                window->activateWindow();
            }
        });
    }
}

App::~App() = default;

bool App::start()
{
    ws_.FontBaseSize = 14;
    ws_.CRcord = std::string(1, '\r');  // not = "\r": GCC 12 warns falsely about that at -O2
    startupWindow_.show();
    if (!OpenMaterials(ws_, io_)) {
        io_.message("Materialsデータが読み込めないので、終了します。");
        return false;
    }
    startupWindow_.hide();
    graphWindow_ = std::make_unique<GraphWindow>(*this);
    graphWindow_->show();
    // Set only now, after the graph window's opening has copied them into its check boxes.
    ws_.VisiSimuR = true;
    ws_.VisiSimuT = true;
    ws_.DBVisiK = true;
    ws_.DBVisiN = true;
    return true;
}

void App::openGivenFiles(const std::optional<std::filesystem::path>& design,
                         const std::optional<std::filesystem::path>& reference)
{
    if (design) openGivenFile(QStringLiteral("FileLayerOpen"), *design);
    if (reference) openGivenFile(QStringLiteral("FileOpen"), *reference);
}

void App::openGivenFile(const QString& command, const std::filesystem::path& file)
{
    io_.answerNextOpenWith(file);
    graphWindow_->runCommand(command);
    io_.forgetAnswer();
}

void App::showGraphWindow()
{
    graphWindow_->show();
    graphWindow_->raise();
    graphWindow_->activateWindow();
}

void App::showAboutBox()
{
    if (!aboutBox_) aboutBox_ = new AboutBox(graphWindow_.get());
    aboutBox_->show();
    aboutBox_->raise();
    aboutBox_->activateWindow();
}

void App::showColourWindow()
{
    if (!colourWindow_) colourWindow_ = new ColourWindow(*this);
    showAnalysisWindow(colourWindow_, QStringLiteral("WindowListColour"));
}

void App::showAnalysisWindow(QWidget* window, const QString& listCommand)
{
    QPointer<QWidget>& listed = listedWindows_[listCommand];
    if (listed != window) {
        const auto open = std::count_if(listedWindows_.begin(), listedWindows_.end(),
                                        [](const auto& entry) { return entry.second && entry.second->isVisible(); });
        constexpr int kShiftPerWindow = 28;  // a title bar's height, so that each title stays in sight
        ArrangeBeside(*window, *graphWindow_, static_cast<int>(open) * kShiftPerWindow);
        listed = window;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void App::showDesignWindow()
{
    if (!designWindow_) designWindow_ = new DesignWindow(*this);
    showAnalysisWindow(designWindow_, QStringLiteral("WindowListDesign"));
}

void App::openHelpDocument(const std::filesystem::path& relative)
{
    const std::filesystem::path programFolder = QCoreApplication::applicationDirPath().toStdString();
    const std::filesystem::path document = HelpDocumentsFolder(programFolder) / relative;
    std::error_code ec;
    if (!std::filesystem::exists(document, ec)) {
        io_.message("ファイルが見つかりません(" + document.string() + ")");
        return;
    }
    // The desktop's own programs show Markdown and folders as the user is used to.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(document.string()))))
        io_.message("ファイルを開くプログラムが見つかりません(" + document.string() + ")");
}

void App::refreshColourWindow()
{
    if (colourWindow_) colourWindow_->Refresh();
}

void App::enableMenuItems(MenuBar& menu)
{
    for (const char* command : {"SimulationGraph", "HelpReadme", "HelpExamples"})
        menu.item(QString::fromUtf8(command))->setEnabled(true);
    menu.item(QStringLiteral("ColourWindow"))->setEnabled(!ws_.SubstrateFileName.empty());
    // As the thickness fit: a design with layers and a reference spectrum to fit them to.
    menu.item(QStringLiteral("CalCharacterise"))
        ->setEnabled(!ws_.SubstrateFileName.empty() && ws_.LayerNumber >= 1 && ws_.CountMaxData > 0);
    // As 実行...: a design needs a substrate.
    menu.item(QStringLiteral("DesignWindow"))->setEnabled(!ws_.SubstrateFileName.empty());
    menu.item(QStringLiteral("StackWindow"))->setEnabled(!ws_.SubstrateFileName.empty());
    for (const auto& [command, window] : listedWindows_) menu.item(command)->setEnabled(window && window->isVisible());
}

bool App::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::Quit && graphWindow_ && graphWindow_->isVisible()) {
        quitAgreed_ = everyWindowAgreesToQuit();
        const bool closed = quitAgreed_ && closeEveryWindow();
        quitAgreed_ = false;
        if (!closed) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool App::everyWindowAgreesToQuit()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<AnalysisWindow*>(widget);
        if (window && window->isVisible() && !window->mayClose()) return false;
    }
    if (!keptTargets_.saved && !keptTargets_.rows.isEmpty() &&
        !AskToDrop(graphWindow_.get(), QStringLiteral("設計最適化"),
                   QStringLiteral("設計の目標を保存していません。保存せずに終了しますか?")))
        return false;
    return graphWindow_->mayQuit();
}

bool App::closeEveryWindow()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget != graphWindow_.get()) windows << widget;
    bool closed = true;
    for (const QPointer<QWidget>& window : windows)
        if (window && !window->close()) closed = false;
    return graphWindow_->close() && closed;
}

}  // namespace lamivex
