#include <gtest/gtest.h>

#include "period_download/period_options.hpp"

namespace kivotos::period {
namespace {

const std::vector<std::string> REQUIRED = {"--clients", "c.csv",  "--base-dir", "/app", "--client",
                                           "Α",         "--from", "1/8/2026",   "--to", "31/08/2026"};

std::vector<std::string> with(std::vector<std::string> extra) {
    auto args = REQUIRED;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(PeriodCommandLine, ValuesInBothFormsAndFlags) {
    auto parsed =
        parse_period_command_line({"--to=31/08/2026", "--index-only", "--client=Α = Β", "--from", "1/8/2026",
                                   "--json-events", "--base-dir", "/app", "--clients=c.csv"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_EQ(o.clients, "c.csv");
    EXPECT_EQ(o.base_dir, "/app");
    EXPECT_EQ(o.client, "Α = Β");
    EXPECT_EQ(o.from, "1/8/2026");
    EXPECT_EQ(o.to, "31/08/2026");
    EXPECT_TRUE(o.json_events);
    EXPECT_FALSE(o.skip_existing);
    EXPECT_TRUE(o.structured);
    EXPECT_EQ(o.mode(), Mode::index_only);
    auto off = parse_period_command_line(with({"--no-structured"}));
    ASSERT_TRUE(off.options) << off.error;
    EXPECT_FALSE(off.options->structured);
}

TEST(PeriodCommandLine, ModePrecedence) {
    struct Case {
        std::vector<std::string> flags;
        Mode mode;
    };
    const Case cases[] = {
        {{}, Mode::download},
        {{"--skip-existing"}, Mode::download},
        {{"--report-only"}, Mode::report_only},
        {{"--report-only", "--index-only"}, Mode::index_only},
        {{"--index-only", "--skip-existing"}, Mode::index_only},
    };
    for (const auto& c : cases) {
        auto parsed = parse_period_command_line(with(c.flags));
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->mode(), c.mode);
    }
}

TEST(PeriodCommandLine, ErrorsAndHelp) {
    const std::pair<std::vector<std::string>, const char*> errors[] = {
        {{"--clients", "c.csv"}, "required"},
        {with({"--env", "prod"}), "unrecognized"},
        {with({"extra"}), "unrecognized"},
        {with({"--from"}), "expected one argument"},
        // An option is never swallowed as the value of the one before it.
        {with({"--client", "--json-events"}), "expected one argument"},
        {with({"--report-only=1"}), "ignored explicit argument"},
        {with({"--no-structured=no"}), "ignored explicit argument"},
    };
    for (const auto& [args, text] : errors) {
        auto parsed = parse_period_command_line(args);
        EXPECT_FALSE(parsed.options);
        EXPECT_FALSE(parsed.help);
        EXPECT_NE(parsed.error.find(text), std::string::npos) << parsed.error;
    }
    EXPECT_TRUE(parse_period_command_line({"--clients", "x", "-h"}).help);
    EXPECT_TRUE(parse_period_command_line({"--help"}).help);
    auto usage = period_usage();
    EXPECT_NE(usage.find("Άντληση παραστατικών περιόδου από το myDATA"), std::string::npos);
    EXPECT_NE(usage.find("--index-only            Μόνο χτίσιμο του ΕΥΡΕΤΗΡΙΟ.csv: ούτε PDF ούτε αναφορά."),
              std::string::npos);
    EXPECT_NE(usage.find("--no-structured         Χωρίς το δομημένο ηλεκτρονικό παραστατικό"),
              std::string::npos);
}

}  // namespace
}  // namespace kivotos::period
