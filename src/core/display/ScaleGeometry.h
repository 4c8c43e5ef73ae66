#pragma once

#include <functional>
#include <optional>
#include <vector>

// The arc of the analog scale as numbers, so the painter stays thin and the
// maths can be checked without a widget. All points are pixels of the scale's
// bitmap, origin top left, y downwards, computed from the size of the panel KD.
//
// The intermediate values are single precision like the rest of the display
// maths, and every coordinate is rounded to the nearest integer with halves
// going to the even neighbour.
struct ScalePoint
{
    int x = 0;
    int y = 0;
    friend bool operator==(const ScalePoint &, const ScalePoint &) = default;
};

struct ScaleNeedle
{
    ScalePoint tip;
    ScalePoint base;
    friend bool operator==(const ScaleNeedle &, const ScaleNeedle &) = default;
};

// A rectangle of the bitmap: left, top, width, height.
struct ScaleBox
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool intersects(const ScaleBox &o) const
    {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
    bool contains(const ScaleBox &o) const
    {
        return o.x >= x && o.y >= y && o.x + o.width <= x + width && o.y + o.height <= y + height;
    }
    friend bool operator==(const ScaleBox &, const ScaleBox &) = default;
};

struct ScaleSize
{
    int width = 0;
    int height = 0;
};

// A label of a major tick: its text and the offset added to the label point.
struct ScaleLabel
{
    const char *text;
    int dx;
    int dy;
};

class ScaleGeometry
{
public:
    // Divisions of the arc in the normal and the frequency mode.
    static constexpr int kNormalDivisions = 80;
    static constexpr int kFrequencyDivisions = 100;
    // Steps of the limit band, whatever the mode: -4000..+4000 counts in 10s.
    static constexpr int kBandSteps = 800;

    // Geometry of a panel of the given outer size. Invalid (valid() false)
    // when the panel is no wider than 40 or no higher than 60 pixels: the
    // arc has no chord or no rise then.
    ScaleGeometry(int panelWidth, int panelHeight);

    bool valid() const { return m_valid; }

    float W() const { return m_W; }
    float H() const { return m_H; }
    float R() const { return m_R; }
    float A() const { return m_A; }
    float s() const { return m_s; }

    // The point at angle phi (degrees from the arc's left end) and radius rho.
    ScalePoint point(float phi, double rho) const;

    // Tick i of n (0..n): the dot's top left corner, at radius R + 6.
    ScalePoint tickPoint(int i, bool frequencyMode) const;
    // Top left corner of the label of major tick i: radius R + 18 plus the
    // label's offset. Only for i with a label (see label()).
    ScalePoint labelPoint(int i, bool frequencyMode) const;
    // Band step i of 800: the dot's top left corner, at radius R + 3.
    ScalePoint bandPoint(int i) const;
    // Needle for a scale position. Nothing where the needle's base has no
    // finite x (the needle would lie along the horizontal) or the geometry is
    // invalid.
    std::optional<ScaleNeedle> needle(int position, bool frequencyMode) const;

    // Every box the face puts ink in: each label's text (drawn from its
    // label point on a white ground; labelSize gives a text's width and
    // height), each tick dot and each band dot. Empty when invalid.
    using LabelSize = std::function<ScaleSize(const char *text)>;
    std::vector<ScaleBox> faceBoxes(bool frequencyMode, const LabelSize &labelSize) const;

    // True when `box` lies inside `bounds` and meets none of `taken`.
    static bool isClear(const ScaleBox &box, const ScaleBox &bounds, const std::vector<ScaleBox> &taken);
    // Top left corner for a box of the given size inside `bounds` that meets
    // none of `taken`: `preferred` when that is clear, else the clear place
    // nearest to it. Nothing when no place inside `bounds` is clear.
    static std::optional<ScalePoint> clearPlace(ScalePoint preferred, int width, int height, const ScaleBox &bounds,
                                                const std::vector<ScaleBox> &taken);
    // Where the caption "x100" goes: its stored place while that is clear,
    // else the face's top right corner (the stored place at the stored
    // width), else the clear place nearest to the stored one; clear means
    // inside `bounds` and at least `air` away from every box of `taken` (the
    // face's boxes and the pictures on the panel). Nothing where no place
    // inside `bounds` is clear.
    static std::optional<ScalePoint> captionPlace(ScalePoint stored, ScalePoint corner, ScaleSize caption,
                                                  const ScaleBox &bounds, std::vector<ScaleBox> taken, ScaleSize air);

    static int divisions(bool frequencyMode)
    {
        return frequencyMode ? kFrequencyDivisions : kNormalDivisions;
    }
    // Label of tick i, or nothing for a minor tick.
    static std::optional<ScaleLabel> label(int i, bool frequencyMode);
    // The count a band step stands for: 10 * i - 4000.
    static int bandCount(int i) { return 10 * i - 4000; }
    // Red where a reading of that count would raise the limit alarm.
    static bool bandStepBeyondLimit(int i, float upperLimit, bool upperActive, float lowerLimit,
                                    bool lowerActive);

private:
    float tickAngle(int i, int n) const;

    bool m_valid = false;
    float m_W = 0.0f;
    float m_H = 0.0f;
    float m_R = 0.0f;
    float m_A = 0.0f;
    float m_s = 0.0f;
};

// Nearest integer, halves to the even neighbour (the platform's Round).
int roundHalfEven(double value);
