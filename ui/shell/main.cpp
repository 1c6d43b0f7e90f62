#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "engine/version.h"
#include "engine/workspace.h"
#include "files/materialsfolder.h"
#include "ui/shell/app.h"
#include "ui/shell/commandline.h"
#include "ui/shell/qtuserio.h"

namespace {

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Lamivex"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(lamivex::kVersion.data(), lamivex::kVersion.size()));
}

// Qt's own texts (buttons, file dialogs, the options' help) in Japanese, like the rest of the program.
void installJapaneseQtTexts(QTranslator& translator)
{
    if (translator.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
}

}  // namespace

int main(int argc, char** argv)
{
    {
        // Before any window system is asked for, so that they answer on a terminal without a display.
        QCoreApplication console(argc, argv);
        nameApplication();
        QTranslator qtJapanese;
        installJapaneseQtTexts(qtJapanese);
        lamivex::AnswerHelpAndVersion(QCoreApplication::arguments());
    }
    QApplication application(argc, argv);
    nameApplication();
    QTranslator qtJapanese;
    installJapaneseQtTexts(qtJapanese);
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
