/*
 * Builds a reproducible log of string rows and compares the figures of two logs. randomRows fills
 * each row with time, mode, value text and unit. numberOf turns that value text into the raw count
 * a row carries beside it. expectSameFigures walks both logs' groups by index, so both must list
 * their groups in the same order. Counts, extremes, steps and times must match exactly, while mean
 * and deviation may differ slightly.
 */
#pragma once

// What the statistics tests share: a random log as a meter in use makes
// it, and the comparison of two sets of whole-log figures.
#include "recording/StatisticsFigures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using Statistics::Figures;
using Statistics::LogFigures;

// Rows as a meter in use makes them: runs of one unit, ranges changing,
// overloads, blank frames, times a second or so apart across midnight.
inline std::vector<std::array<std::string, 4>> randomRows(std::size_t count, unsigned seed)
{
    // The fixed seed gives the same rows on every run, so a failure can be repeated.
    std::mt19937 rng(seed);
    const char *const units[] = {"V", "mV", "k*", "M*", "uA", "#", "Hz", "kHz"};
    const char *const modes[] = {"DC", "AC", ""};
    std::vector<std::array<std::string, 4>> rows; // time, mode, value, unit
    int unit = 0, mode = 0, second = 23 * 3600 + 50 * 60;
    for (std::size_t i = 0; i < count; ++i) {
        // One row in 200 switches unit and mode together, so a run of one group lasts about 200
        // rows.
        if (rng() % 200 == 0)
            unit = int(rng() % 8), mode = int(rng() % 3);
        // Each row moves the clock 0, 1 or 2 seconds and wraps at 86400. Starting at 23:50:00, the
        // log passes midnight after about 600 rows.
        second = (second + int(rng() % 3)) % 86400;
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
        std::string value;
        // One row in 100 is an overload, one in 100 is blank, and the rest are numbers.
        const unsigned kind = rng() % 100;
        if (kind == 0) {
            value = (rng() % 2) ? "0.L" : "-0L";
        } else if (kind == 1) {
            value = "";
        } else {
            // For counts -37 and point 2, digits is "0037" and the value text is "-00.37".
            const int counts = int(rng() % 8000) - 4000;
            const int point = int(rng() % 4);
            char digits[16];
            std::snprintf(digits, sizeof digits, "%04d", std::abs(counts));
            value = std::string(counts < 0 ? "-" : "") + std::string(digits, 4 - point) + (point ? "." : "")
                + std::string(digits + 4 - point, point);
        }
        rows.push_back({time, modes[mode], value, units[unit]});
    }
    return rows;
}

// Any 'L' means an overload, which gives ±4001 by the leading minus. Otherwise the points are
// dropped: "-00.37" gives -37, and an empty text gives 0.
inline double numberOf(const std::string &value)
{
    if (value.find('L') != std::string::npos)
        return value[0] == '-' ? -4001.0 : 4001.0;
    std::string digits;
    for (char c : value)
        if (c != '.')
            digits += c;
    return digits.empty() ? 0.0 : std::stod(digits);
}

inline void expectSameFigures(const LogFigures &a, const LogFigures &b)
{
    ASSERT_EQ(a.groups().size(), b.groups().size());
    EXPECT_EQ(a.rows(), b.rows());
    for (std::size_t i = 0; i < a.groups().size(); ++i) {
        const LogFigures::Group &x = a.groups()[i], &y = b.groups()[i];
        SCOPED_TRACE(x.mode + " " + x.base);
        EXPECT_EQ(x.mode, y.mode);
        EXPECT_EQ(x.base, y.base);
        const Figures &f = x.figures, &g = y.figures;
        EXPECT_EQ(f.count, g.count);
        // The tolerance is 1e-9 relative to the mean's size, with a floor of 1, so means near zero
        // get an absolute 1e-9.
        const double scale = std::max(1.0, std::fabs(f.mean));
        EXPECT_NEAR(f.mean, g.mean, 1e-9 * scale);
        EXPECT_NEAR(f.standardDeviation(), g.standardDeviation(),
                    1e-9 * std::max(1.0, f.standardDeviation()));
        EXPECT_EQ(f.min.real, g.min.real);
        EXPECT_EQ(f.min.row, g.min.row);
        EXPECT_EQ(f.max.real, g.max.real);
        EXPECT_EQ(f.max.row, g.max.row);
        EXPECT_EQ(f.step, g.step);
        EXPECT_EQ(f.overloads, g.overloads);
        EXPECT_EQ(f.withoutNumber, g.withoutNumber);
        EXPECT_EQ(f.beyond, g.beyond);
        EXPECT_EQ(f.beyondMs, g.beyondMs);
        EXPECT_EQ(f.firstTime, g.firstTime);
        EXPECT_EQ(f.lastTime, g.lastTime);
    }
}

