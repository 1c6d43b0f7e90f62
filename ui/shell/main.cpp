#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "engine/version.h"
#include "engine/workspace.h"
#include "files/materialsfolder.h"
#include "ui/shell/app.h"
#include "ui/shell/commandline.h"
#include "ui/shell/qtuserio.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lamivex"));
    QApplication::setApplicationVersion(QString::fromUtf8(lamivex::kVersion.data(), lamivex::kVersion.size()));
    // Qt's own buttons and file dialogs in Japanese, like the rest of the program.
    QTranslator qtJapanese;
    if (qtJapanese.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);
    const lamivex::CommandLine given = lamivex::ReadCommandLine(QApplication::arguments());

    lamivex::Workspace ws;
    if (given.materials) {
        ws.MaterialsFolder = *given.materials;
    } else {
        ws.MaterialsFolder = lamivex::MaterialsBesideProgram(argv[0]);
        ws.UserMaterialsFolder = lamivex::UserMaterialsFolder();
    }
    lamivex::QtUserIO io;
    lamivex::App app(ws, io);
    io.showProgressIn(&app.startupWindow().progressBar());
    if (!app.start()) return 0;
    app.openGivenFiles(given.design, given.reference);
    return QApplication::exec();
}
