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

}  // namespace

CommandLine ReadCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("光学薄膜解析ソフトウエア"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption reference(QStringLiteral("reference"), QStringLiteral("参照データとして FILE を開きます。"),
                                       QStringLiteral("FILE"));
    const QCommandLineOption materials(QStringLiteral("materials"),
                                       QStringLiteral("材料の光学定数ファイルを DIR だけから読み込みます。指定しないときは、"
                                                      "プログラムの横の Materials フォルダーと "
                                                      "~/.local/share/lamivex/Materials から読み込みます。"),
                                       QStringLiteral("DIR"));
    parser.addOption(reference);
    parser.addOption(materials);
    parser.addPositionalArgument(QStringLiteral("DESIGN.layer"), QStringLiteral("開くレイヤーファイル"),
                                 QStringLiteral("[DESIGN.layer]"));
    parser.process(arguments);
    const QStringList designs = parser.positionalArguments();
    if (designs.size() > 1) {
        std::fputs(qPrintable(QStringLiteral("レイヤーファイルは一つだけ開けます。\n")), stderr);
        parser.showHelp(1);
    }

    CommandLine given;
    if (!designs.isEmpty()) given.design = localPath(designs.constFirst());
    given.reference = pathOption(parser, reference);
    given.materials = pathOption(parser, materials);
    return given;
}

}  // namespace lamivex
