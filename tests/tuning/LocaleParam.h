// Runs a test under the C locale and under a comma-decimal one: tuning files must read alike.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

namespace tinar::test
{

constexpr const char* kCommaDecimalLocale = "de_DE.UTF-8";

struct LocaleParam : testing::TestWithParam<const char*>
{
    void SetUp() override
    {
        // scripts/test.sh generates the locale; without it the comma-decimal run cannot happen.
        ASSERT_NE (std::setlocale (LC_ALL, GetParam()), nullptr)
            << GetParam() << " is missing: localedef -i de_DE -f UTF-8 de_DE.UTF-8";
        std::locale::global (std::locale (GetParam()));
        if (std::string (GetParam()) == kCommaDecimalLocale)
        {
            ASSERT_EQ (std::string (std::localeconv()->decimal_point), ",");
        }
    }

    void TearDown() override
    {
        std::setlocale (LC_ALL, "C");
        std::locale::global (std::locale::classic());
    }
};

inline std::string localeName (const testing::TestParamInfo<const char*>& info)
{
    return std::string (info.param) == "C" ? "CLocale" : "CommaDecimalLocale";
}

} // namespace tinar::test

#define TINAR_INSTANTIATE_LOCALES(fixture) \
    INSTANTIATE_TEST_SUITE_P (Locales, fixture, testing::Values ("C", tinar::test::kCommaDecimalLocale), tinar::test::localeName)
