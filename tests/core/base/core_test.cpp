#include "base/IntegerText.h"
#include "acquisition/ModelVariant.h"

#include <gtest/gtest.h>

TEST(IntegerText, ReadsWhatTheRuntimeReads)
{
    struct Case { const char *text; std::optional<int> value; };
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
    EXPECT_EQ(pardoOnly.family, 0);
    EXPECT_TRUE(pardoOnly.title.isEmpty());

    QString bad;
    EXPECT_FALSE(ModelVariant::fromNames({"rendo", "nonesuch"}, &bad));
    EXPECT_EQ(bad, QStringLiteral("nonesuch"));
}
