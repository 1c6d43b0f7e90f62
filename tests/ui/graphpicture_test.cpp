// The graph as a picture (image files, clipboard, printer), the difference curve, smooth curves,
// the readout's digits, and the drawing left as it was while every new option is off.

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "engine/measurement.h"
#include "engine/text.h"
#include "ui/graphs/axisfields.h"
#include "ui/graphs/graphics.h"
#include "ui/graphs/graphpicture.h"
#include "ui/graphs/plotgeometry.h"
#include "ui/graphs/spectrumplot.h"
#include "ui/graphs/windowdatabase.h"
#include "ui/started_app.h"

using namespace lamivex;
using namespace lamivex::testing;

namespace {

// Simulated from 400 to 800 nm in steps of 20; measured from 410 to 890 in steps of 40 (the last
// two beyond the simulation), in percent: T 5 points below the simulation, R 2 points
// above it.
double simulatedT(double wavelength)
{
    // Simulated T falls linearly from 0.9 at 400 nm to 0.5 at 800 nm; for example, 0.7 at 600 nm.
    return 0.9 - 0.001 * (wavelength - 400);
}
double simulatedR(double wavelength)
{
    // Simulated R rises linearly from 0.05 at 400 nm to 0.25 at 800 nm.
    return 0.05 + 0.0005 * (wavelength - 400);
}

void plotSpectra(Workspace& ws)
{
    ws.SubstrateFileName = "BK7";
    ws.CountMax = 21;
    // This gives 21 simulated points, from 400 to 800 nm in steps of 20.
    for (std::size_t i = 1; i <= 21; ++i) {
        ws.Wavelength(i) = 400 + 20.0 * static_cast<double>(i - 1);
        ws.SimuT(i) = simulatedT(ws.Wavelength(i));
        ws.SimuR(i) = simulatedR(ws.Wavelength(i));
    }
    ws.CountMaxData = 13;
    ws.MeasuredInPercent = true;
    // The measured wavelengths run 410 + 40 × (i − 1), ending at 890 for i = 13. Only 410 to 770
    // nm, ten points, lie inside the simulated range.
    for (std::size_t i = 1; i <= 13; ++i) {
        const double wavelength = 410 + 40.0 * static_cast<double>(i - 1);
        ws.WavelengthData(i) = wavelength;
        // Measured T at 410 nm is (0.89 − 0.05) × 100 = 84, stored in percent as the flag above
        // states.
        ws.Transmittance(i) = (simulatedT(wavelength) - 0.05) * 100;
        ws.Reflectance(i) = (simulatedR(wavelength) + 0.02) * 100;
    }
    ws.VisiT = true;
    ws.VisiR = true;
}

// A started application with the spectra plotted, its graph window in front, and the graph's
// canvas widget located.
struct Plotted : StartedApp {
    Plotted()
    {
        plotSpectra(ws);
        bringGraphToFront();
        (void)QTest::qWaitForWindowActive(&graph());  // the menu's rules are those of the front window
        canvas = graph().findChild<QWidget*>(QStringLiteral("Canvas1"));
    }

    // Converting to RGB32 makes comparisons with saved files and the clipboard independent of
    // pixel format.
    QImage grab() const { return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Enables the menu from the current state, then fires the named item. If the item is disabled,
    // the failure is recorded and only this helper returns; the calling test keeps running.
    void command(const char* name)
    {
        app->menuBar().enableMenuItems();
        QAction* item = app->menuBar().item(QString::fromUtf8(name));
        QVERIFY2(item->isEnabled(), name);
        item->trigger();
    }

    QWidget* canvas = nullptr;
};

QByteArray fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return QByteArray::fromStdString(content.str());
}

// A single SVG polyline, with the stroke colour of its innermost group and whether that group is
// dashed.
struct Polyline {
    QString stroke;
    bool dashed;
    QList<QPointF> points;
};

// Every polyline of an SVG file, with the stroke of the group it is in.
QList<Polyline> polylines(const QByteArray& svg)
{
    QList<Polyline> found;
    QXmlStreamReader xml(svg);
    QList<QXmlStreamAttributes> groups;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QStringLiteral("g")) groups << xml.attributes();
        if (xml.isEndElement() && xml.name() == QStringLiteral("g")) groups.removeLast();
        if (!xml.isStartElement() || xml.name() != QStringLiteral("polyline") || groups.isEmpty()) continue;
        Polyline line{groups.last().value(QStringLiteral("stroke")).toString(),
                      groups.last().hasAttribute(QStringLiteral("stroke-dasharray")), {}};
        for (const QString& pair : xml.attributes().value(QStringLiteral("points")).toString().split(' ', Qt::SkipEmptyParts)) {
            const QStringList xy = pair.split(',');
            line.points << QPointF(xy.value(0).toDouble(), xy.value(1).toDouble());
        }
        found << line;
    }
    return found;
}

// Matches a point within 0.01 in both x and y, which absorbs rounding in the SVG coordinates.
bool holds(const QList<QPointF>& points, QPointF p)
{
    for (const QPointF& q : points)
        if (std::abs(q.x() - p.x()) < 0.01 && std::abs(q.y() - p.y()) < 0.01) return true;
    return false;
}

// These are the plot ranges the tests assume the graph opens with. Expected wavelengths and values
// are mapped to pixels through them.
const PlotRanges kOpening{200, 1200, 0, 1};

}  // namespace

class GraphPictureTest : public QObject {
    Q_OBJECT
private slots:
    // Keeps the application alive when a test closes its last open window.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void pngAtWindowSizeIsTheCanvasPixelForPixel();
    void opticalConstantsPngIsItsCanvas();
    void svgHoldsTheCurvesAsPolylines();
    void pdfIsOnePageOfTheCanvasSize();
    void failedSaveSaysSoAndKeepsTheOldFile_data();
    void failedSaveSaysSoAndKeepsTheOldFile();
    void copyPutsTheGraphOnTheClipboard();
    void printedPageHoldsTheGraph();
    void differenceIsDrawnDashedWithItsRms();
    void newOptionsOffLeaveTheDrawingAsItWas();
    void smoothCurvesAreOnePathEach();
    void everyPictureFileHasTheSamePhysicalSize();
    void readoutShowsEveryDigitThatFits_data();
    void readoutShowsEveryDigitThatFits();
    void axisFieldTooltipsHoldTheWholeNumber();
};

void GraphPictureTest::pngAtWindowSizeIsTheCanvasPixelForPixel()
{
    Plotted s;
    ScratchFolder folder;
    const QImage canvas = s.grab();
    // The kind is the position in the list of offered formats. Kinds 0 to 2 are PNGs at 1, 2 and 4
    // times the canvas size.
    for (const auto& [kind, scale] : {std::pair{0u, 1}, {1u, 2}, {2u, 4}}) {
        const auto file = folder.path() / ("graph" + std::to_string(scale) + ".png");
        s.io.saveOfKindAnswers.push_back(ChosenSave{file, kind});
        s.command("GraphImageSave");
        const QImage saved = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved.size(), canvas.size() * scale);
        // Only the one-times PNG has to match the canvas pixel for pixel; the larger ones are
        // checked for size only.
        if (scale == 1) QVERIFY(saved == canvas);
    }
    // Checks the file name proposed on the first save, then the five formats offered, with SVG and
    // PDF at positions 3 and 4.
    QCOMPARE(s.io.saveRequests.front().proposedName, std::string("新規レイヤー.png"));
    const std::vector<SaveKind>& kinds = s.io.kindsOffered.front();
    QCOMPARE(kinds.size(), std::size_t{5});
    QCOMPARE(kinds[3].extension, std::string("svg"));
    QCOMPARE(kinds[4].extension, std::string("pdf"));
    QVERIFY(s.io.messages.empty());
}

void GraphPictureTest::opticalConstantsPngIsItsCanvas()
{
    // For the optical-constants window, the proposed name comes from the substrate, giving
    // "SiO2.png".
    StartedApp s({"SiO2"});
    s.ws.SubstrateFileName = "SiO2";
    s.graph().showOpticalConstantsWindow();
    auto* window = s.graph().findChild<WindowDatabase*>();
    QVERIFY(QTest::qWaitForWindowActive(window));
    ScratchFolder folder;
    s.io.saveOfKindAnswers.push_back(ChosenSave{folder.path() / "nk.png", 0});
    s.app->menuBar().enableMenuItems();
    s.app->menuBar().item(QStringLiteral("GraphImageSave"))->trigger();
    QCOMPARE(s.io.saveRequests.front().proposedName, std::string("SiO2.png"));
    const QImage saved = QImage(QString::fromStdString((folder.path() / "nk.png").string()));
    const QImage canvas = window->findChild<QWidget*>(QStringLiteral("Canvas1"))->grab().toImage();
    QVERIFY(saved.convertToFormat(QImage::Format_RGB32) == canvas.convertToFormat(QImage::Format_RGB32));
    window->close();
}

void GraphPictureTest::svgHoldsTheCurvesAsPolylines()
{
    Plotted s;
    const QSize size = s.canvas->size();
    // The picture is drawn through the same plot routine the window uses, without going through
    // the menu.
    const QByteArray svg = GraphPicture(
        [&s](QPainter& p, QSize at) {
            Graphics g(p, at.width(), at.height());
            // The window paints the same way: no need to reach into it.
            DrawSpectrumPlot(g, s.ws);
        },
        size, PictureKind::Svg);
    QVERIFY(svg.contains("<svg"));
    const QList<Polyline> lines = polylines(svg);
    // The T segment ending at 600 nm, from 580 nm, in the curve's colour.
    const auto at = [&](double wavelength, double value) {
        return QPointF(PlotX(wavelength, size.width(), kOpening), PlotY(value, size.height(), kOpening));
    };
    bool segmentFound = false;
    // Looks for a polyline in the T curve's colour that passes through the points at 580 nm (0.72)
    // and 600 nm (0.7).
    for (const Polyline& line : lines)
        if (line.stroke == QStringLiteral("#0000c8") && holds(line.points, at(600, simulatedT(600))) &&
            holds(line.points, at(580, simulatedT(580))))
            segmentFound = true;
    // On failure, the first 2000 characters of the SVG are shown to help diagnose it.
    QVERIFY2(segmentFound, svg.left(2000).constData());
    QVERIFY(svg.contains("Wavelength (nm)"));
}

void GraphPictureTest::pdfIsOnePageOfTheCanvasSize()
{
    Plotted s;
    ScratchFolder folder;
    // Kind 4 is PDF.
    s.io.saveOfKindAnswers.push_back(ChosenSave{folder.path() / "graph.pdf", 4});
    s.command("GraphImageSave");
    const QByteArray pdf = fileBytes(folder.path() / "graph.pdf");
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY(pdf.trimmed().endsWith("%%EOF"));
    // The page object may be followed by a newline, a carriage return or a space. "/Type /Pages"
    // is not counted, so exactly one page must be present.
    QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);
    // The regular expression accepts both 540 and 540.0 for the page's width and height in points.
    QVERIFY2(QRegularExpression(QStringLiteral("/MediaBox \\[0 0 540(\\.0*)? 400(\\.0*)?\\]")).match(QString::fromLatin1(pdf)).hasMatch(),
             pdf.left(3000).constData());
    QVERIFY(pdf.size() > 2000);
}

void GraphPictureTest::failedSaveSaysSoAndKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pipe");  // a pipe of that name that nobody reads is there already
    QTest::newRow("pipe that nobody reads") << "graph.png" << true;
    QTest::newRow("folder that is not there") << "gone/graph.svg" << false;
}

void GraphPictureTest::failedSaveSaysSoAndKeepsTheOldFile()
{
    QFETCH(QString, name);
    QFETCH(bool, pipe);
    Plotted s;
    ScratchFolder folder;
    const auto target = folder.path() / name.toStdString();
    // A FIFO with no reader is created where the PNG would go.
    if (pipe) QCOMPARE(::mkfifo(target.c_str(), 0600), 0);
    // The pipe is saved as kind 0 (PNG); the missing folder is saved as kind 3 (SVG).
    s.io.saveOfKindAnswers.push_back(ChosenSave{target, pipe ? 0u : 3u});
    s.command("GraphImageSave");
    QCOMPARE(s.io.messages, std::vector<std::string>{"ファイルを書き込めませんでした(" + target.filename().string() + ")"});
    // Nothing was left beside it, and the pipe is still a pipe.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(folder.path()), {}), pipe ? 1 : 0);
    if (pipe) QVERIFY(std::filesystem::is_fifo(target));
}

void GraphPictureTest::copyPutsTheGraphOnTheClipboard()
{
    Plotted s;
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    // Clearing the clipboard first keeps an image left from earlier from satisfying the
    // comparison.
    QGuiApplication::clipboard()->clear();
    s.command("EditCopy");
    QVERIFY(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32) == s.grab());
}

void GraphPictureTest::printedPageHoldsTheGraph()
{
    Plotted s;
    ScratchFolder folder;
    const auto file = folder.path() / "printed.pdf";
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(file.string()));
        bool painted = false;
        PaintGraphOnPage(
            printer,
            [&](QPainter& p, QSize size) {
                painted = true;
                // The whole canvas fits the printable area.
                const QRectF onPage = p.transform().mapRect(QRectF(QPointF(), QSizeF(size)));
                // The two checks allow 1 pixel of slack. The graph must fit inside the page and
                // fill it along at least one side, as a scaling that keeps the aspect ratio would.
                QVERIFY(onPage.width() <= printer.width() + 1 && onPage.height() <= printer.height() + 1);
                QVERIFY(onPage.width() >= printer.width() - 1 || onPage.height() >= printer.height() - 1);
            },
            s.canvas->size());
        // A QVERIFY inside the lambda only leaves the lambda, so this flag proves the lambda
        // actually ran.
        QVERIFY(painted);
    }
    QVERIFY(fileBytes(file).startsWith("%PDF-"));
}

void GraphPictureTest::differenceIsDrawnDashedWithItsRms()
{
    Plotted s;
    auto* difference = s.graph().findChild<QCheckBox*>(QStringLiteral("CheckBox6"));
    QCOMPARE(difference->text(), QStringLiteral("差分"));
    QVERIFY(!difference->isChecked());
    QTest::mouseClick(difference, Qt::LeftButton);
    // Grabbing the canvas forces a repaint before the labels are read.
    s.grab();
    const auto rms = [&s](const char* name) { return s.graph().findChild<QLabel*>(QString::fromUtf8(name))->text(); };
    // The simulated-minus-measured difference is +0.05 for T everywhere and −0.02 for R, so each
    // RMS equals the absolute difference.
    QCOMPARE(rms("Label2"), QStringLiteral("RMS T 0.05"));
    QCOMPARE(rms("Label3"), QStringLiteral("RMS R 0.02"));

    ScratchFolder folder;
    s.io.saveOfKindAnswers.push_back(ChosenSave{folder.path() / "difference.svg", 3});
    s.command("GraphImageSave");
    const QSize size = s.canvas->size();
    QList<QPointF> dashedT;
    QList<QPointF> dashedR;
    // Only dashed polylines are kept, split by colour into the T and R differences.
    for (const Polyline& line : polylines(fileBytes(folder.path() / "difference.svg"))) {
        if (!line.dashed) continue;
        if (line.stroke == QStringLiteral("#0000c8")) dashedT += line.points;
        if (line.stroke == QStringLiteral("#00c800")) dashedR += line.points;
    }
    // The measured points from 410 to 770 nm lie inside the simulated range: ten of them. They lie
    // on the differences' own axis, 0 in the middle of the plot area, up to +-0.05 at its edges:
    // the negative R differences inside the plot area too, below the middle.
    QCOMPARE(dashedT.size(), 10);
    QCOMPARE(dashedR.size(), 10);
    const SpectrumDifferences d = SimulatedMinusMeasured(s.ws);
    double largest = 0;
    for (const double v : d.T.difference) largest = std::max(largest, std::abs(v));
    for (const double v : d.R.difference) largest = std::max(largest, std::abs(v));
    // The y coordinate is h × (0.5 − 0.4 v / halfRange). For example, with a half range of 0.05,
    // an R difference of −0.02 lands at 0.66 h, below the middle.
    const double halfRange = DifferenceAxisHalfRange(largest);
    const auto differenceY = [&](double v) { return size.height() * (0.5 - 0.4 * v / halfRange); };
    // The first ten differences belong to the ten measured points inside the simulated range.
    for (std::size_t i = 0; i < 10; ++i) {
        QVERIFY(holds(dashedT, {PlotX(d.T.wavelength[i], size.width(), kOpening), differenceY(d.T.difference[i])}));
        QVERIFY(holds(dashedR, {PlotX(d.R.wavelength[i], size.width(), kOpening), differenceY(d.R.difference[i])}));
    }
    const QRectF area = PlotArea(QSizeF(size));
    for (const QPointF& p : dashedR) QVERIFY(area.contains(p) && p.y() > area.center().y());

    // A quantity with either of its boxes off has no difference.
    QTest::mouseClick(s.graph().findChild<QCheckBox*>(QStringLiteral("CheckBox3")), Qt::LeftButton);  // R off
    // Unticking the box clears the workspace's flag. The R difference and its RMS label then
    // disappear, while the T difference stays.
    QVERIFY(!s.ws.VisiSimuR);
    s.grab();
    QCOMPARE(rms("Label2"), QStringLiteral("RMS T 0.05"));
    QCOMPARE(rms("Label3"), QString());
}

void GraphPictureTest::newOptionsOffLeaveTheDrawingAsItWas()
{
    Plotted s;
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    const QImage asItWas = s.grab();
    // The window's canvas must equal a bare plot-routine drawing of the same size, so nothing
    // extra is drawn while the new options are off.
    QImage plain(asItWas.size(), QImage::Format_RGB32);
    {
        QPainter painter(&plain);
        Graphics g(painter, plain.width(), plain.height());
        DrawSpectrumPlot(g, s.ws);
    }
    QVERIFY(plain == asItWas);

    // Each option changes the drawing when switched on and restores it exactly when switched off
    // again.
    s.command("ViewAntialias");
    QVERIFY(s.app->menuBar().item(QStringLiteral("ViewAntialias"))->isChecked());
    QVERIFY(s.grab() != asItWas);
    s.command("ViewAntialias");
    QVERIFY(!s.app->menuBar().item(QStringLiteral("ViewAntialias"))->isChecked());
    QVERIFY(s.grab() == asItWas);

    auto* difference = s.graph().findChild<QCheckBox*>(QStringLiteral("CheckBox6"));
    QTest::mouseClick(difference, Qt::LeftButton);
    QVERIFY(s.grab() != asItWas);
    QTest::mouseClick(difference, Qt::LeftButton);
    QVERIFY(s.grab() == asItWas);

    // With the measurement count at zero, switching on the difference must leave the canvas
    // unchanged.
    s.ws.CountMaxData = 0;  // 差分 on without a measurement draws nothing more
    const QImage withoutMeasurement = s.grab();
    QTest::mouseClick(difference, Qt::LeftButton);
    QVERIFY(s.grab() == withoutMeasurement);
}

void GraphPictureTest::smoothCurvesAreOnePathEach()
{
    Plotted s;
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    // The SVG is saved with smoothing on, and smoothing is switched off again afterwards.
    s.command("ViewAntialias");
    ScratchFolder folder;
    s.io.saveOfKindAnswers.push_back(ChosenSave{folder.path() / "smooth.svg", 3});
    s.command("GraphImageSave");
    s.command("ViewAntialias");
    int curves = 0;
    // Each undashed polyline in the T or R colour counts as a curve. There must be exactly two,
    // each drawn as one polyline through all 21 simulated points.
    for (const Polyline& line : polylines(fileBytes(folder.path() / "smooth.svg")))
        if (!line.dashed && (line.stroke == QStringLiteral("#0000c8") || line.stroke == QStringLiteral("#00c800"))) {
            ++curves;
            QCOMPARE(line.points.size(), 21);  // every simulated point, 400 to 800 nm
        }
    QCOMPARE(curves, 2);
}

void GraphPictureTest::everyPictureFileHasTheSamePhysicalSize()
{
    Plotted s;
    const QSize size = s.canvas->size();
    const GraphPainter painter = [&s](QPainter& p, QSize at) {
        Graphics g(p, at.width(), at.height());
        DrawSpectrumPlot(g, s.ws);
    };
    // Widths in millimetres.
    const double pdfWidth = [&] {
        const QRegularExpressionMatch box = QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) "))
                                                .match(QString::fromLatin1(GraphPicture(painter, size, PictureKind::Pdf)));
        // The page width in points converts to millimetres by × 25.4 / 72; for example, 540 points
        // gives 190.5 mm.
        return box.captured(1).toDouble() * 25.4 / 72;
    }();
    const double svgWidth = [&] {
        QXmlStreamReader xml(GraphPicture(painter, size, PictureKind::Svg));
        // Reads forward to the root svg element, whose width has to be given in millimetres. Any
        // other width yields −1 and fails the comparison.
        while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QStringLiteral("svg"))) {
        }
        const QString width = xml.attributes().value(QStringLiteral("width")).toString();
        return width.endsWith(QStringLiteral("mm")) ? width.chopped(2).toDouble() : -1.0;
    }();
    // If the MediaBox is not found, the width parses as 0, and this bound makes that fail.
    QVERIFY(pdfWidth > 100);
    QVERIFY2(std::abs(svgWidth - pdfWidth) < 0.1, qPrintable(QStringLiteral("%1 %2").arg(svgWidth).arg(pdfWidth)));
    for (const PictureKind kind : {PictureKind::Png, PictureKind::Png2x, PictureKind::Png4x}) {
        const QImage png = QImage::fromData(GraphPicture(painter, size, kind), "PNG");
        // The pixel width divided by dots per metre gives the printed width. A PNG with two or
        // four times the pixels must therefore carry two or four times the resolution.
        const double pngWidth = png.width() * 1000.0 / png.dotsPerMeterX();
        QVERIFY2(std::abs(pngWidth - pdfWidth) < 0.1, qPrintable(QStringLiteral("%1 %2").arg(pngWidth).arg(pdfWidth)));
        QCOMPARE(png.dotsPerMeterY(), png.dotsPerMeterX());
    }
}

void GraphPictureTest::readoutShowsEveryDigitThatFits_data()
{
    // Each row holds the value, the text expected in the 40-pixel field, and the text expected
    // with 1000 pixels of room.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("roomy");
    // In the 40-pixel field, and with room for 15 digits.
    QTest::newRow("wavelength") << 82.3529411764706 << "82.35" << "82.3529411764706";
    QTest::newRow("value") << 0.456789 << "0.457" << "0.456789";
    QTest::newRow("large") << 123456789.0 << "1.2e8" << "123456789";
    QTest::newRow("small") << 0.000123456789 << "1e-4" << "0.000123456789";
    QTest::newRow("negative") << -0.0123456789 << "-0.01" << "-0.0123456789";
    QTest::newRow("round") << 0.5 << "0.5" << "0.5";
}

void GraphPictureTest::readoutShowsEveryDigitThatFits()
{
    QFETCH(double, value);
    QFETCH(QString, shown);
    QFETCH(QString, roomy);
    StartedApp s;
    auto* field = s.graph().findChild<QLineEdit*>(QStringLiteral("EditFieldY"));
    // The field shows a shortened form such as "1.2e8", while its tooltip carries the full number
    // text.
    ShowReadout(field, value);
    QCOMPARE(field->text(), shown);
    // The shown text must fit the field's width minus 6 pixels.
    QVERIFY2(field->fontMetrics().horizontalAdvance(field->text()) <= field->width() - 6, qPrintable(field->text()));
    QCOMPARE(field->toolTip(), QString::fromStdString(NumberText(value)));
    // Given 1000 pixels, the same routine returns every digit, for example 123456789.
    QCOMPARE(FittingNumberText(value, field->fontMetrics(), 1000), roomy);
}

void GraphPictureTest::axisFieldTooltipsHoldTheWholeNumber()
{
    Plotted s;
    // Grabbing repaints the graph, which fills the axis field from the workspace. The field must
    // then show all 15 significant digits, and the tooltip must match.
    s.ws.graphXmin = 212.345678901234;
    s.grab();
    auto* field = s.graph().findChild<QLineEdit*>(QStringLiteral("EditWnMin"));
    QCOMPARE(field->text(), QStringLiteral("212.345678901234"));
    QCOMPARE(field->toolTip(), field->text());
}

QTEST_MAIN(GraphPictureTest)
#include "graphpicture_test.moc"
