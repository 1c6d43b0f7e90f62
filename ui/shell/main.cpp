#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "engine/workspace.h"
#include "ui/shell/app.h"
#include "ui/shell/qtuserio.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lamivex"));
    // Qt's own buttons and file dialogs in Japanese, like the rest of the program.
    QTranslator qtJapanese;
    if (qtJapanese.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);

    lamivex::Workspace ws;
    ws.MaterialsFolder =
        std::filesystem::path(QFile::encodeName(QApplication::applicationDirPath()).toStdString()) / "Materials";
    lamivex::QtUserIO io;
    lamivex::App app(ws, io);
    io.showProgressIn(&app.startupWindow().progressBar());
    if (!app.start()) return 0;
    return QApplication::exec();
}
