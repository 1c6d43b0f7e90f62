// make_screenshot DESIGN.layer MEASURED.dat PICTURE.png: the picture of the README, drawn by the
// program itself: the design and its measurement opened as from the command line, the simulation
// started from 実行..., the layer editor opened, and the graph window and the layer editor drawn side
// by side, each under a title bar of its own. Run on Qt's offscreen platform by scripts/screenshot.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <cstdio>

#include "cli/batchio.h"
#include "engine/workspace.h"
#include "files/materialsfolder.h"
#include "ui/graphs/graphwindow.h"
#include "ui/shell/app.h"
#include "ui/shell/fonts.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kTitleBar = 24;
constexpr int kMargin = 16;

QWidget* TopLevelNamed(const QString& name)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == name && window->isVisible()) return window;
    }
    return nullptr;
}

// The window with a plain title bar above it, at place.
void DrawWindow(QPainter& painter, QWidget& window, QPoint place)
{
    const QRect bar(place, QSize(window.width(), kTitleBar));
    painter.fillRect(bar, QColor(0xDD, 0xDD, 0xDD));
    painter.setPen(Qt::black);
    painter.setFont(lamivex::JapaneseFont(12));
    painter.drawText(bar, Qt::AlignCenter, window.windowTitle());
    painter.drawPixmap(place + QPoint(0, kTitleBar), window.grab());
    painter.setPen(QColor(0x88, 0x88, 0x88));
    painter.drawRect(QRect(place, QSize(window.width(), kTitleBar + window.height())).adjusted(0, 0, -1, -1));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fputs("usage: make_screenshot DESIGN.layer MEASURED.dat PICTURE.png\n", stderr);
        return 2;
    }
    lamivex::Workspace ws;
    ws.MaterialsFolder = lamivex::MaterialsBesideProgram(argv[0]);  // the bundled materials alone
    lamivex::BatchIO io({});
    lamivex::App app(ws, io);
    if (!app.start()) return 1;
    // The examples were measured with a polished back, as the substrate dialog's check box sets it.
    ws.UramenKyomen = true;
    app.openGivenFiles(std::filesystem::path(argv[1]), std::filesystem::path(argv[2]));

    lamivex::GraphWindow& graph = app.graphWindow();
    graph.runCommand(QStringLiteral("CalGo"));
    QWidget* settings = TopLevelNamed(QStringLiteral("WindowCal"));
    if (!settings) return 1;
    settings->findChild<QPushButton*>(QStringLiteral("PushButton1"))->click();
    graph.runCommand(QStringLiteral("LayerSetting"));
    QWidget* layers = TopLevelNamed(QStringLiteral("WindowLayer"));
    if (!layers || io.anyMessage()) return 1;
    // The graph window takes the room the layer editor leaves.
    const int windowHeight = kHeight - 2 * kMargin - kTitleBar;
    layers->resize(layers->width(), windowHeight);
    graph.resize(kWidth - 3 * kMargin - layers->width(), windowHeight);
    QApplication::processEvents();

    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(QColor(0x5A, 0x6E, 0x82));
    QPainter painter(&picture);
    DrawWindow(painter, graph, {kMargin, kMargin});
    DrawWindow(painter, *layers, {kWidth - kMargin - layers->width(), kMargin});
    painter.end();
    return picture.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
}
