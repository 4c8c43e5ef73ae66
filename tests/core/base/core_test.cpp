/*
 * Tests parseInt32 against a table of texts covering the 32-bit bounds, overflow, bare signs and
 * stray characters, then ModelVariant: fromNames builds a variant from model names and rejects an
 * unknown one by naming it, select reports the family letter, title and speed the checked boxes
 * give, and switchedTo yields the variant a new model name leaves checked.
 */
#include "base/IntegerText.h"
#include "acquisition/ModelVariant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(IntegerText, ReadsWhatTheRuntimeReads)
{
    struct Case { const char *text; std::optional<int> value; };
    // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit an int, so
    // -2147483648 would be a negated wider literal.
    const Case cases[] = {
        {"0", 0}, {"10", 10}, {"-5", -5}, {"+7", 7}, {"007", 7},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt}, {"99999999999999999999", std::nullopt},
        {"", std::nullopt}, {"-", std::nullopt}, {"+", std::nullopt},
        {"1-", std::nullopt}, {"--", std::nullopt}, {"1 2", std::nullopt}, {"a", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseInt32(c.text), c.value) << c.text;
}

TEST(ModelVariant, LastCheckedBoxDecidesAndSpeedFollowsTheFastModels)
{
    const auto stored = ModelVariant::stored().select();
    EXPECT_EQ(stored.family, 'A');
    EXPECT_EQ(stored.title, QStringLiteral("Gavrel for Tarvisk_Ver.1.00"));
    EXPECT_FALSE(stored.speed19200);

    const auto both = ModelVariant::fromNames({"rendo", "IFBREMLA"})->select();
    EXPECT_EQ(both.family, 'B');
    EXPECT_EQ(both.title, QStringLiteral("Bremla Interface Program _Ver: 3.00"));

    const auto fennox = ModelVariant::fromNames({"fennox"})->select();
    EXPECT_EQ(fennox.family, 'B');
    EXPECT_TRUE(fennox.speed19200);

    const auto pardoOnly = ModelVariant::fromNames({"pardo"})->select();
    // Pardo alone picks no family: letter 0 and an empty title.
    EXPECT_EQ(pardoOnly.family, 0);
    EXPECT_TRUE(pardoOnly.title.isEmpty());

    QString bad;
    EXPECT_FALSE(ModelVariant::fromNames({"rendo", "nonesuch"}, &bad));
    EXPECT_EQ(bad, QStringLiteral("nonesuch"));
}

// A switch while running (the link's diagnosis) is --model MODEL, except the
// family-B variant box, which no model name implies: it stays as it was.
TEST(ModelVariant, ASwitchTakesTheModelsBoxesAndKeepsTheFamilyBVariant)
{
    struct Case
    {
        QStringList from;
        QString to;
        std::vector<ModelBox> checked;
    };
    const Case cases[] = {
        {{"rendo"}, "bremla", {ModelBox::IFBremla}},
        {{"rendo", "pardo"}, "bremla", {ModelBox::IFBremla, ModelBox::IFPardo}},
        {{"bremla", "pardo"}, "rendo", {ModelBox::IFRendo, ModelBox::IFPardo}},
        {{"fennox", "vintra"}, "FENNOX", {ModelBox::IFFennox}},
        {{"pardo"}, "fennox", {ModelBox::IFFennox, ModelBox::IFPardo}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.from.join(',') + " -> " + c.to).toStdString());
        const std::optional<ModelVariant> next = ModelVariant::fromNames(c.from)->switchedTo(c.to);
        ASSERT_TRUE(next);
        // Every box is compared, so an extra checked box fails as surely as a missing one.
        for (int i = 0; i < kModelBoxCount; ++i) {
            const auto box = static_cast<ModelBox>(i);
            EXPECT_EQ(next->isChecked(box), std::find(c.checked.begin(), c.checked.end(), box) != c.checked.end())
                << modelBoxInfo(box).name;
        }
    }
    // An unknown target name gives no variant.
    EXPECT_FALSE(ModelVariant::fromNames({"pardo"})->switchedTo("nonesuch"));
}
