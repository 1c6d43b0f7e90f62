#include "ui/graphs/graphpicture.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "files/textfile.h"
#include "files/writefailure.h"

namespace lamivex {

namespace {

// A canvas pixel is a point, 1/72 inch, as in the SVG and PDF files of the same graph: every file
// of it has the same physical size, and an image at scale 2 has it too, twice as sharp.
constexpr double kCanvasDotsPerMetre = 72 / 0.0254;

QByteArray pngOf(const GraphPainter& paint, QSize size, int scale)
{
    QImage image = GraphImage(paint, size, scale);
    image.setDotsPerMeterX(static_cast<int>(std::lround(kCanvasDotsPerMetre * scale)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(kCanvasDotsPerMetre * scale)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray svgOf(const GraphPainter& paint, QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    QPainter painter(&svg);
    paint(painter, size);
    painter.end();
    return bytes;
}

QByteArray pdfOf(const GraphPainter& paint, QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // One page the size of the canvas, a point for each pixel.
        QPdfWriter pdf(&buffer);
        pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(size), QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
        PaintGraphOnPage(pdf, paint, size);
    }
    return bytes;
}

}  // namespace

QImage GraphImage(const GraphPainter& paint, QSize size, int scale)
{
    QImage image(size * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, size);
    painter.end();
    image.setDevicePixelRatio(1);
    return image;
}

QByteArray GraphPicture(const GraphPainter& paint, QSize size, PictureKind kind)
{
    switch (kind) {
    case PictureKind::Png: return pngOf(paint, size, 1);
    case PictureKind::Png2x: return pngOf(paint, size, 2);
    case PictureKind::Png4x: return pngOf(paint, size, 4);
    case PictureKind::Svg: return svgOf(paint, size);
    case PictureKind::Pdf: break;
    }
    return pdfOf(paint, size);
}

void SaveGraphPicture(UserIO& io, const GraphPainter& paint, QSize size, const std::string& proposedName)
{
    // In the order of PictureKind.
    static const std::vector<SaveKind> kinds = {{"PNG 画像", "png"}, {"PNG 画像 2倍", "png"}, {"PNG 画像 4倍", "png"},
                                                {"SVG 画像", "svg"}, {"PDF 書類", "pdf"}};
    const std::optional<ChosenSave> chosen = io.saveFileOfKind(kinds, proposedName);
    if (!chosen || chosen->kind >= kinds.size()) return;
    const QByteArray bytes = GraphPicture(paint, size, static_cast<PictureKind>(chosen->kind));
    if (!WriteFileReplacing(chosen->path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        io.message(CannotWriteMessage(chosen->path.filename().string()));
}

void CopyGraph(const GraphPainter& paint, QSize size)
{
    QGuiApplication::clipboard()->setImage(GraphImage(paint, size));
}

void PaintGraphOnPage(QPagedPaintDevice& device, const GraphPainter& paint, QSize size)
{
    QPainter painter(&device);
    const double scale = std::min(device.width() / static_cast<double>(size.width()),
                                  device.height() / static_cast<double>(size.height()));
    painter.scale(scale, scale);
    paint(painter, size);
}

void PrintGraph(QWidget* parent, const GraphPainter& paint, QSize size)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(size.width() > size.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) return;
    PaintGraphOnPage(printer, paint, size);
}

}  // namespace lamivex
