#include "ui/shell/commandline.h"

#include <QCommandLineParser>
#include <QFile>
#include <cstdio>

namespace lamivex {

namespace {

std::filesystem::path localPath(const QString& text)
{
    return std::filesystem::path(QFile::encodeName(text).toStdString());
}

std::optional<std::filesystem::path> pathOption(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    if (!parser.isSet(option)) return std::nullopt;
    return localPath(parser.value(option));
}

// The program's options, as both readings of the command line know them.
struct OptionParser {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption reference{QStringLiteral("reference"), QStringLiteral("参照データとして FILE を開きます。"),
                                 QStringLiteral("FILE")};
    QCommandLineOption materials{QStringLiteral("materials"),
                                 QStringLiteral("材料の光学定数ファイルを DIR だけから読み込みます。指定しないときは、"
                                                "プログラムの横の Materials フォルダーと "
                                                "~/.local/share/lamivex/Materials から読み込みます。"),
                                 QStringLiteral("DIR")};

    OptionParser()
    {
        parser.setApplicationDescription(QStringLiteral("光学薄膜解析ソフトウエア"));
        parser.addOption(reference);
        parser.addOption(materials);
        parser.addPositionalArgument(QStringLiteral("DESIGN.layer"), QStringLiteral("開くレイヤーファイル"),
                                     QStringLiteral("[DESIGN.layer]"));
    }
};

}  // namespace

void AnswerHelpAndVersion(const QStringList& arguments)
{
    OptionParser options;
    // Whatever else the command line holds is read, and reported, once the application runs.
    options.parser.parse(arguments);
    if (options.parser.isSet(options.help)) options.parser.showHelp(0);
    if (options.parser.isSet(options.version)) options.parser.showVersion();
}

CommandLine ReadCommandLine(const QStringList& arguments)
{
    OptionParser options;
    QCommandLineParser& parser = options.parser;
    parser.process(arguments);
    const QStringList designs = parser.positionalArguments();
    if (designs.size() > 1) {
        std::fputs(qPrintable(QStringLiteral("レイヤーファイルは一つだけ開けます。\n")), stderr);
        parser.showHelp(1);
    }

    CommandLine given;
    if (!designs.isEmpty()) given.design = localPath(designs.constFirst());
    given.reference = pathOption(parser, options.reference);
    given.materials = pathOption(parser, options.materials);
    return given;
}

}  // namespace lamivex
