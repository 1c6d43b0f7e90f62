/*
 * Shows one of six views of the document's stack, one at a time. Refresh reads the document,
 * computes the chosen quantities and stores them in view_ as curves with their captions. paint
 * only reads view_ and draws it with ticked axes, any circles of equal reflectance and a legend,
 * so the canvas and a saved picture show the same thing. Refresh runs when the window is built,
 * when the view or the wavelength changes, and each time the window becomes active. The phase, GD
 * and GDD views use the document's grid; the other views use the one wavelength typed into the
 * field.
 */
#include "ui/analysis/stackwindow.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "engine/simulation.h"
#include "engine/text.h"
#include "ui/graphs/canvas.h"
#include "ui/graphs/graphics.h"
#include "ui/graphs/graphpicture.h"
#include "ui/graphs/plotgeometry.h"
#include "ui/shell/app.h"

namespace lamivex {

namespace {

// The order must match the items of the view combo box, because Refresh casts currentIndex
// straight into a Kind.
enum class Kind { Phase, GroupDelay, Dispersion, Field, Admittance, Angles };

// Curve::colour indexes this table; the views set colours 0 to 3 only.
const QColor kPalette[] = {QColor(0, 90, 200), QColor(200, 40, 40), QColor(0, 140, 60), QColor(120, 120, 120)};

// The points of the document's last run, or of its range when it has not been run.
std::vector<double> GridOf(const Workspace& ws)
{
    // With a last run, the CountMax points are copied from the wavelength array starting at its
    // element 1. Without one, the grid steps from waveMin to waveMax, e.g. 400 to 700 by 100 gives
    // 400, 500, 600, 700, capped at kMaxGridPoints.
    if (ws.CountMax > 0) return {ws.Wavelength.data() + 1, ws.Wavelength.data() + 1 + ws.CountMax};
    std::vector<double> grid;
    // The waveStep > 0 test sits in the loop condition, so a step of zero or less gives an empty
    // grid instead of a loop that never ends.
    for (double w = ws.waveMin; ws.waveStep > 0 && w <= ws.waveMax && grid.size() < kMaxGridPoints; w += ws.waveStep) grid.push_back(w);
    return grid;
}

// With a single light no suffix is needed; with two, the label tells s from p.
const char* LightSuffix(const std::vector<LightAmplitudes>& lights, const LightAmplitudes& light)
{
    if (lights.size() == 1) return "";
    return light.polarisation == Polarisation::S ? " (s)" : " (p)";
}

// The round numbers at which an axis from low to high is marked, about five of them.
std::vector<double> Ticks(double low, double high)
{
    // Example: 400 to 700 gives rough 60, power 10 and ratio 6, so step 50 and ticks 400, 450, …,
    // 700; 0 to 37 gives rough 7.4 and step 5. Callers give high above low, which paint makes sure
    // of.
    const double rough = (high - low) / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double step = power * (rough / power < 2 ? 1 : rough / power < 5 ? 2 : 5);
    std::vector<double> ticks;
    // The 1e-9 slack keeps a tick that lands on high despite rounding, and a value within that
    // slack of zero is written as exactly 0 rather than a tiny signed number.
    for (double t = std::ceil(low / step) * step; t <= high + step * 1e-9; t += step) ticks.push_back(std::abs(t) < step * 1e-9 ? 0 : t);
    return ticks;
}

}  // namespace

StackWindow::StackWindow(App& app) : AnalysisWindow(app, "StackWindow", QStringLiteral("スタック解析"))
{
    resize(720, 520);
    auto* layout = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("表示:"), this));
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("StackView"));
    kind_->addItems({QStringLiteral("位相"), QStringLiteral("群遅延 (GD)"), QStringLiteral("群遅延分散 (GDD)"),
                     QStringLiteral("電場強度分布"), QStringLiteral("アドミッタンス軌跡"), QStringLiteral("角度特性")});
    controls->addWidget(kind_);
    controls->addSpacing(16);
    controls->addWidget(new QLabel(QStringLiteral("波長 (nm):"), this));
    wavelength_ = new QLineEdit(this);
    wavelength_->setObjectName(QStringLiteral("StackWavelength"));
    KeepRoomForSixDigits(wavelength_);
    const std::vector<double> grid = GridOf(app_.workspace());
    // The field starts at the middle point of the grid, or at 550 nm when the grid is empty.
    wavelength_->setText(Number(grid.empty() ? 550 : grid[grid.size() / 2]));
    controls->addWidget(wavelength_);
    controls->addStretch();
    QPushButton* save = namedButton(QStringLiteral("画像を保存..."), "SaveImage");
    controls->addWidget(save);
    layout->addLayout(controls);
    canvas_ = new Canvas(this);
    canvas_->setObjectName(QStringLiteral("StackCanvas"));
    canvas_->setMinimumSize(400, 280);
    // The canvas paints at its own size; the save button below calls the same paint at the
    // canvas's size, so the picture matches the screen.
    canvas_->onPaint = [this](QPainter& painter) { paint(painter, canvas_->size()); };
    layout->addWidget(canvas_, 1);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("Message"));
    message_->setWordWrap(true);
    layout->addWidget(message_);

    connect(kind_, &QComboBox::currentIndexChanged, this, &StackWindow::Refresh);
    connect(wavelength_, &QLineEdit::editingFinished, this, &StackWindow::Refresh);
    connect(save, &QPushButton::clicked, this, [this] {
        SaveGraphPicture(app_.io(), [this](QPainter& painter, QSize size) { paint(painter, size); }, canvas_->size(),
                         "stack.png");
    });
    // view_ must be filled before the canvas first paints.
    Refresh();
}

void StackWindow::changeEvent(QEvent* event)
{
    AnalysisWindow::changeEvent(event);
    // Recomputing on activation is how the window follows edits made elsewhere; losing activation
    // does not refresh.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Refresh();
}

void StackWindow::Refresh()
{
    const Workspace& ws = app_.workspace();
    const auto kind = static_cast<Kind>(kind_->currentIndex());
    const bool overWavelength = kind == Kind::Phase || kind == Kind::GroupDelay || kind == Kind::Dispersion;
    // The field is disabled for the views over wavelength, since they do not read it.
    wavelength_->setEnabled(!overWavelength);
    // view_ is cleared first, so every early return below leaves an empty view, which paint draws
    // as a blank white area with the message beneath it.
    view_ = {};
    message_->clear();
    const double wavelength = TextToNumber(wavelength_->text().toStdString());
    // The negated form also rejects the NaN of text that is not a number.
    if (!overWavelength && !(wavelength > 0 && std::isfinite(wavelength))) {
        message_->setText(QStringLiteral("波長には 0 より大きな値を入力してください。"));
        canvas_->update();
        return;
    }
    const DocumentStack stack = StackOfDocument(ws, overWavelength ? GridOf(ws) : std::vector<double>{wavelength});
    // No design means a file could not be read and the message names it; a design with no
    // wavelengths means the range gave no points.
    if (!stack.design || stack.design->wavelength.empty()) {
        message_->setText(stack.design ? QStringLiteral("波長範囲が正しくありません。")
                                       : Text(UnreadableFileMessage(stack.unreadableFile)));
        canvas_->update();
        return;
    }
    const Design& design = *stack.design;
    if (overWavelength) {
        const StackQuantities q = QuantitiesOf(design, stack.dispersion);
        view_.xCaption = QStringLiteral("波長 (nm)");
        view_.yCaption = kind == Kind::Phase        ? QStringLiteral("位相 (°)")
                         : kind == Kind::GroupDelay ? QStringLiteral("GD (fs)")
                                                    : QStringLiteral("GDD (fs²)");
        for (const LightAmplitudes& light : q.lights) {
            // p curves are dashed only when both polarisations are present; a single light is
            // drawn solid whatever its polarisation.
            const bool p = light.polarisation == Polarisation::P && q.lights.size() == 2;
            const auto& ofR = kind == Kind::Phase ? light.phaseR : kind == Kind::GroupDelay ? light.gdR : light.gddR;
            const auto& ofT = kind == Kind::Phase ? light.phaseT : kind == Kind::GroupDelay ? light.gdT : light.gddT;
            const QString suffix = QString::fromUtf8(LightSuffix(q.lights, light));
            // r takes colour 0 and t colour 1, so each polarisation has the same two colours.
            view_.curves.push_back({design.wavelength, ofR, QStringLiteral("r") + suffix, 0, p});
            view_.curves.push_back({design.wavelength, ofT, QStringLiteral("t") + suffix, 1, p});
        }
    } else if (kind == Kind::Field) {
        const std::vector<DepthSample> samples = SampledDepths(design, 1);
        const StackField field = FieldOf(design, samples);
        const IndexOnPoints profile = IndexProfileOf(design, samples);
        std::vector<double> depth;
        for (const DepthSample& s : samples) depth.push_back(s.depth);
        view_.xCaption = QStringLiteral("深さ (nm)");
        view_.yCaption = QStringLiteral("|E|² / |E₀|²,  n");
        // The index profile is pushed first so it is drawn first, dashed in grey, behind the
        // field.
        view_.curves.push_back({depth, profile.n, QStringLiteral("n"), 3, true});
        view_.curves.push_back({depth, field.E2, QStringLiteral("|E|²"), 0, false});
    } else if (kind == Kind::Admittance) {
        const std::vector<DepthSample> samples = SampledLayerDepths(design, 1);
        const auto admittance = AdmittanceOf(design, samples);
        view_.xCaption = QStringLiteral("Re Y");
        view_.yCaption = QStringLiteral("Im Y");
        view_.reflectanceCircles = {0.04, 0.25, 0.5, 0.75, 0.9};
        const double cosine = std::cos(design.incidentAngle * 3.14159265358979323846 / 180);
        // With one light, the circles centre on the ambient's tilted admittance: cos θ for s and
        // 1/cos θ for p.
        view_.airAdmittance = design.polarisation == Polarisation::P ? 1 / cosine : cosine;
        for (std::size_t l = 0; l < admittance.size(); ++l) {
            // With two loci the first is labelled s and the second p, which is dashed.
            Curve curve{{}, {}, admittance.size() == 1 ? QStringLiteral("Y") : l == 0 ? QStringLiteral("Y (s)") : QStringLiteral("Y (p)"),
                        static_cast<int>(l), l == 1};
            for (const auto& y : admittance[l]) {
                curve.x.push_back(y.real());
                curve.y.push_back(y.imag());
            }
            view_.curves.push_back(std::move(curve));
        }
        if (admittance.size() == 2) view_.airAdmittance = 1;  // the circles of s and p differ; those along the normal
    } else {
        const AngleScan scan = AngleScanOf(design, AnglesOf(0, 89.9, 0.1));
        view_.xCaption = QStringLiteral("入射角 (°)");
        view_.yCaption = QStringLiteral("T, R");
        // Each quantity keeps its colour across s and p, with p dashed; the unpolarised T and R
        // take colours 2 and 3.
        view_.curves = {{scan.angle, scan.Ts, QStringLiteral("T (s)"), 0, false}, {scan.angle, scan.Rs, QStringLiteral("R (s)"), 1, false},
                        {scan.angle, scan.Tp, QStringLiteral("T (p)"), 0, true},  {scan.angle, scan.Rp, QStringLiteral("R (p)"), 1, true},
                        {scan.angle, scan.T, QStringLiteral("T"), 2, false},      {scan.angle, scan.R, QStringLiteral("R"), 3, false}};
    }
    canvas_->update();
}

void StackWindow::paint(QPainter& painter, QSize size) const
{
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    if (view_.curves.empty()) return;
    // The ranges start inverted, so the first finite point sets them; points with a non-finite
    // coordinate are ignored.
    PlotRanges ranges{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    for (const Curve& c : view_.curves) {
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            if (!std::isfinite(c.x[i]) || !std::isfinite(c.y[i])) continue;
            ranges = {std::min(ranges.xMin, c.x[i]), std::max(ranges.xMax, c.x[i]), std::min(ranges.yMin, c.y[i]),
                      std::max(ranges.yMax, c.y[i])};
        }
    }
    // When all x are equal, the axis is widened by 1 so that PlotX has a span to divide by.
    if (!(ranges.xMin < ranges.xMax)) ranges.xMax = ranges.xMin + 1;
    // A 5% margin is added on each side, e.g. y from 0 to 1 becomes −0.05 to 1.05; a flat curve
    // gets ±1 instead.
    const double margin = (ranges.yMax - ranges.yMin) * 0.05;
    ranges.yMin -= margin > 0 ? margin : 1;
    ranges.yMax += margin > 0 ? margin : 1;

    Graphics g(painter, size.width(), size.height());
    const QRectF area = PlotArea(size);
    const auto X = [&](double x) { return PlotX(x, size.width(), ranges); };
    const auto Y = [&](double y) { return PlotY(y, size.height(), ranges); };
    g.setTextSize(11);
    g.setColor(Qt::black);
    g.drawLine(area.left(), area.bottom(), area.right(), area.bottom());
    g.drawLine(area.left(), area.top(), area.left(), area.bottom());
    for (const double t : Ticks(ranges.xMin, ranges.xMax)) {
        g.drawLine(X(t), area.bottom(), X(t), area.bottom() + 4);
        const QString text = Number(t);
        g.drawString(text, X(t) - g.textWidth(text) / 2, area.bottom() + 18);
    }
    for (const double t : Ticks(ranges.yMin, ranges.yMax)) {
        g.drawLine(area.left() - 4, Y(t), area.left(), Y(t));
        const QString text = Number(t);
        g.drawString(text, area.left() - 8 - g.textWidth(text), Y(t) + 4);
    }
    g.drawString(view_.xCaption, area.right() - g.textWidth(view_.xCaption), area.bottom() + 36);
    g.drawString(view_.yCaption, area.left(), area.top() - 10);

    // Clipping keeps circles and curves that reach past the ranges inside the plot area.
    g.clipTo(area);
    g.setColor(QColor(170, 170, 170));
    g.setDashed(true);
    for (const double R : view_.reflectanceCircles) {
        // |(η0 − Y)/(η0 + Y)|² = R about the ambient's admittance η0.
        const double centre = view_.airAdmittance * (1 + R) / (1 - R), radius = view_.airAdmittance * 2 * std::sqrt(R) / (1 - R);
        std::vector<QPointF> circle;
        // a·π/90 for a from 0 to 180 makes a full turn in 181 points.
        for (int a = 0; a <= 180; ++a) circle.emplace_back(X(centre + radius * std::cos(a * M_PI / 90)), Y(radius * std::sin(a * M_PI / 90)));
        g.drawPolyline(circle);
    }
    for (const Curve& c : view_.curves) {
        g.setColor(kPalette[c.colour]);
        g.setDashed(c.dashed);
        std::vector<QPointF> line;
        // The loop runs one step past the end so the last run of finite points is drawn; a
        // non-finite point breaks the curve into separate polylines, and a lone point is not
        // drawn.
        for (std::size_t i = 0; i <= c.x.size(); ++i) {
            if (i < c.x.size() && std::isfinite(c.x[i]) && std::isfinite(c.y[i])) {
                line.emplace_back(X(c.x[i]), Y(c.y[i]));
            } else {
                if (line.size() > 1) g.drawPolyline(line);
                line.clear();
            }
        }
    }
    g.unclip();
    g.setDashed(false);
    double top = area.top() + 14;
    // The legend lists every curve in its own colour, 14 pixels apart, at the right of the plot
    // area.
    for (const Curve& c : view_.curves) {
        g.setColor(kPalette[c.colour]);
        g.drawString(c.label, area.right() - 70, top);
        top += 14;
    }
}

}  // namespace lamivex
