#include "display/ScaleGeometry.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;

double radians(float degrees)
{
    return double(degrees) * kPi / 180.0;
}

// Coordinates beyond this cannot be stored in a pixel coordinate; a needle
// that needs one lies (almost) along the horizontal and is not drawn.
constexpr double kCoordinateLimit = 1.0e9;

// Labels of the major ticks, indexed by i / 10.
constexpr std::array<ScaleLabel, 9> kNormalLabels{{
    {"-40", -5, -7},
    {"-30", -8, -6},
    {"-20", -10, -5},
    {"-10", -10, -4},
    {"0", -3, -4},
    {"10", -5, -5},
    {"20", -8, -5},
    {"30", -10, -6},
    {"40", -11, -7},
}};
constexpr std::array<ScaleLabel, 11> kFrequencyLabels{{
    {"-50", -5, -7},
    {"-40", -8, -6},
    {"-30", -10, -5},
    {"-20", -10, -4},
    {"-10", -5, -4},
    {"0", -3, -3},
    {"10", -8, -5},
    {"20", -8, -5},
    {"30", -9, -4},
    {"40", -12, -9},
    {"50", -14, -11},
}};

} // namespace

int roundHalfEven(double value)
{
    // The default rounding mode: to nearest, ties to even. Values no pixel
    // coordinate can hold saturate instead of overflowing.
    const double r = std::nearbyint(value);
    if (std::isnan(r))
        return 0;
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

ScaleGeometry::ScaleGeometry(int panelWidth, int panelHeight)
{
    m_W = float(panelWidth - 40);
    m_H = float(panelHeight - 60);
    if (!(m_W > 0.0f) || !(m_H > 0.0f))
        return;
    m_R = float((4.0 * m_H * m_H + double(m_W) * m_W) / (8.0 * m_H));
    m_A = float(2.0 * std::atan((m_W / 2.0) / (double(m_R) - m_H)) * 180.0 / kPi);
    m_s = float((180.0 - m_A) / 2.0);
    m_valid = true;
}

ScalePoint ScaleGeometry::point(float phi, double rho) const
{
    const double a = radians(phi);
    return {roundHalfEven(m_W / 2.0 - rho * std::cos(a) + 20.0),
            roundHalfEven(double(m_R) - rho * std::sin(a) + 30.0)};
}

float ScaleGeometry::tickAngle(int i, int n) const
{
    return float(double(m_A) / n * i + m_s);
}

ScalePoint ScaleGeometry::tickPoint(int i, bool frequencyMode) const
{
    return point(tickAngle(i, divisions(frequencyMode)), double(m_R) + 6.0);
}

ScalePoint ScaleGeometry::labelPoint(int i, bool frequencyMode) const
{
    ScalePoint p = point(tickAngle(i, divisions(frequencyMode)), double(m_R) + 18.0);
    if (const auto l = label(i, frequencyMode)) {
        p.x += l->dx;
        p.y += l->dy;
    }
    return p;
}

ScalePoint ScaleGeometry::bandPoint(int i) const
{
    return point(tickAngle(i, kBandSteps), double(m_R) + 3.0);
}

std::optional<ScaleNeedle> ScaleGeometry::needle(int position, bool frequencyMode) const
{
    if (!m_valid)
        return std::nullopt;
    const int span = frequencyMode ? 1000 : 800;
    const double t = frequencyMode ? double(position) + 100.0 : double(position);
    const float phi = float(double(m_A) / span * t + m_s);
    const double a = radians(phi);
    const double c = std::cos(a);
    const double sn = std::sin(a);

    const double tipX = m_W / 2.0 - double(m_R) * c + 20.0;
    const double tipY = double(m_R) - double(m_R) * sn + 34.0;
    // The base is where the radius at phi meets the row H + 310, below the
    // picture, so the needle runs from the tip to the lower edge.
    const double baseX = m_W / 2.0 - (double(m_R) - m_H - 280.0) * c / sn + 20.0;
    if (sn == 0.0 || !std::isfinite(baseX) || std::fabs(baseX) > kCoordinateLimit
        || std::fabs(tipX) > kCoordinateLimit || std::fabs(tipY) > kCoordinateLimit)
        return std::nullopt;
    ScaleNeedle n;
    n.tip = {roundHalfEven(tipX), roundHalfEven(tipY)};
    n.base = {roundHalfEven(baseX), roundHalfEven(double(m_H) + 310.0)};
    return n;
}

std::optional<ScaleLabel> ScaleGeometry::label(int i, bool frequencyMode)
{
    if (i < 0 || i % 10 != 0)
        return std::nullopt;
    const std::size_t k = std::size_t(i / 10);
    if (frequencyMode)
        return k < kFrequencyLabels.size() ? std::optional(kFrequencyLabels[k]) : std::nullopt;
    return k < kNormalLabels.size() ? std::optional(kNormalLabels[k]) : std::nullopt;
}

std::vector<ScaleBox> ScaleGeometry::faceBoxes(bool frequencyMode, const LabelSize &labelSize) const
{
    std::vector<ScaleBox> boxes;
    if (!m_valid)
        return boxes;
    // A dot is a disc of at most 2.5 pixels around the middle of its 2 x 2
    // box; 6 x 6 pixels hold it whatever its pen.
    auto dot = [](ScalePoint p) { return ScaleBox{p.x - 2, p.y - 2, 6, 6}; };
    const int n = divisions(frequencyMode);
    for (int i = 0; i <= n; ++i) {
        if (const auto l = label(i, frequencyMode)) {
            const ScalePoint at = labelPoint(i, frequencyMode);
            const ScaleSize size = labelSize(l->text);
            boxes.push_back({at.x, at.y, size.width, size.height});
        }
        boxes.push_back(dot(tickPoint(i, frequencyMode)));
    }
    for (int i = 0; i <= kBandSteps; ++i) {
        const ScaleBox box = dot(bandPoint(i));
        // Neighbouring steps often round to the same pixel.
        if (boxes.back() != box)
            boxes.push_back(box);
    }
    return boxes;
}

bool ScaleGeometry::isClear(const ScaleBox &box, const ScaleBox &bounds, const std::vector<ScaleBox> &taken)
{
    if (!bounds.contains(box))
        return false;
    return std::none_of(taken.begin(), taken.end(), [&](const ScaleBox &t) { return box.intersects(t); });
}

std::optional<ScalePoint> ScaleGeometry::clearPlace(ScalePoint preferred, int width, int height,
                                                    const ScaleBox &bounds, const std::vector<ScaleBox> &taken)
{
    auto clear = [&](int x, int y) { return isClear({x, y, width, height}, bounds, taken); };
    // Rings of growing distance around the preferred place; the nearest
    // clear place may lie in a later ring than the first one found (a ring's
    // corners are farther than the next ring's middles), so the search goes
    // on until no ring can hold a nearer one.
    std::optional<ScalePoint> best;
    long long bestDistance = 0;
    auto consider = [&](int dx, int dy) {
        const long long d = 1LL * dx * dx + 1LL * dy * dy;
        if ((!best || d < bestDistance) && clear(preferred.x + dx, preferred.y + dy)) {
            best = ScalePoint{preferred.x + dx, preferred.y + dy};
            bestDistance = d;
        }
    };
    const int reach = std::max(std::abs(preferred.x - bounds.x) + bounds.width,
                               std::abs(preferred.y - bounds.y) + bounds.height);
    for (int ring = 0; ring <= reach; ++ring) {
        if (best && 1LL * ring * ring > bestDistance)
            break;
        if (ring == 0) {
            consider(0, 0);
            continue;
        }
        for (int d = -ring; d <= ring; ++d) {
            consider(d, -ring);
            consider(d, ring);
        }
        for (int d = -ring + 1; d < ring; ++d) {
            consider(-ring, d);
            consider(ring, d);
        }
    }
    return best;
}

std::optional<ScalePoint> ScaleGeometry::captionPlace(ScalePoint stored, ScalePoint corner, ScaleSize caption,
                                                      const ScaleBox &bounds, std::vector<ScaleBox> taken, ScaleSize air)
{
    for (ScaleBox &box : taken)
        box = {box.x - air.width, box.y - air.height, box.width + 2 * air.width, box.height + 2 * air.height};
    for (const ScalePoint &p : {stored, corner})
        if (isClear({p.x, p.y, caption.width, caption.height}, bounds, taken))
            return p;
    return clearPlace(stored, caption.width, caption.height, bounds, taken);
}

bool ScaleGeometry::bandStepBeyondLimit(int i, float upperLimit, bool upperActive, float lowerLimit,
                                        bool lowerActive)
{
    // The same strict comparisons as the limit alarm: a count equal to a
    // limit is inside.
    const float v = float(bandCount(i));
    return (upperActive && v > upperLimit) || (lowerActive && v < lowerLimit);
}
