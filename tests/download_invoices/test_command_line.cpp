/*
 * Pins down which command lines parse_command_line accepts and what it answers. The result is a
 * variant with one of three outcomes: filled options, a usage error with its message, or a help
 * request with its text. Accepted lines go through one helper that unpacks the options, while the
 * error table and the help test look at the variant themselves. The arguments are those that
 * follow the worker option, so --download itself counts as a mistake here.
 */
#include <gtest/gtest.h>

#include "download_invoices/command_line.hpp"

namespace kivotos::download {
namespace {

// A usage error is recorded as a failure with its message, and default options are returned so
// that the caller's checks still run. ASSERT macros cannot be used here because the function
// returns a value.
WorkerOptions parse_ok(const std::vector<std::string>& args) {
    auto parsed = parse_command_line(args);
    if (const auto* e = std::get_if<UsageError>(&parsed)) ADD_FAILURE() << e->message;
    if (!std::holds_alternative<WorkerOptions>(parsed)) return {};
    return std::get<WorkerOptions>(parsed);
}

TEST(CommandLine, DefaultsWithoutArguments) {
    const auto o = parse_ok({});
    EXPECT_EQ(o.clients, "clients.csv");
    EXPECT_EQ(o.base_dir, ".");
    EXPECT_EQ(o.env, "prod");
    EXPECT_EQ(o.max_pages, 20);
    // The start date is the one filter with a preset; client, marks and until_date start out
    // empty.
    EXPECT_EQ(o.since_date, "2026-06-01");
    EXPECT_FALSE(o.skip_pending || o.json_events || o.pending_only || o.skip_first_sync);
    EXPECT_TRUE(o.structured);
    EXPECT_EQ(o.client, "");
    EXPECT_EQ(o.marks, "");
    EXPECT_EQ(o.until_date, "");
}

TEST(CommandLine, BothOptionFormsInAnyOrder) {
    // A value follows an equals sign or comes as the next argument. Only the first equals sign
    // separates, so --clients=a=b.csv gives "a=b.csv", and --since-date= gives an empty text in
    // place of the default date. Text is kept as typed: "YESTERDAY" is neither lower-cased nor
    // turned into a date.
    const auto o =
        parse_ok({"--json-events", "--client=Α, Β", "--base-dir", "/x y", "--max-pages=0", "--env", "dev",
                  "--since-date=", "--marks", "1, 2", "--until-date=YESTERDAY", "--skip-first-sync",
                  "--skip-pending", "--pending-only", "--clients=a=b.csv", "--no-structured"});
    EXPECT_TRUE(o.json_events && o.skip_first_sync && o.skip_pending && o.pending_only);
    EXPECT_FALSE(o.structured);
    EXPECT_EQ(o.client, "Α, Β");
    EXPECT_EQ(o.base_dir, "/x y");
    EXPECT_EQ(o.max_pages, 0);
    EXPECT_EQ(o.env, "dev");
    EXPECT_EQ(o.since_date, "");
    EXPECT_EQ(o.marks, "1, 2");
    EXPECT_EQ(o.until_date, "YESTERDAY");
    EXPECT_EQ(o.clients, "a=b.csv");
    // The last of a repeated option counts; a value may be empty or a blank.
    EXPECT_EQ(parse_ok({"--client", "A", "--client", "B"}).client, "B");
    EXPECT_EQ(parse_ok({"--until-date", " "}).until_date, " ");
    EXPECT_EQ(parse_ok({"--since-date", ""}).since_date, "");
    // A leading dash does not by itself make the next argument an option: -1 is taken as the
    // number, while --client followed by --json-events is an error in the table below.
    EXPECT_EQ(parse_ok({"--max-pages", "-1"}).max_pages, -1);
}

// Each parameter is one whole command line, so a bad line that slips through fails as a test of
// its own.
class CommandLineError : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CommandLineError, IsAUsageError) {
    auto parsed = parse_command_line(GetParam());
    // Fatal, because std::get on the next line throws when the variant holds another outcome.
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    const auto& message = std::get<UsageError>(parsed).message;
    EXPECT_TRUE(message.starts_with("usage: kivotos --download")) << message;
    EXPECT_NE(message.find("error: "), std::string::npos) << message;
}

// The rows cover an unknown option, a shortened name, a stray word, missing values, numbers that
// are not whole, an --env outside its two lower-case choices, and flags given a value.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineError,
    ::testing::Values(std::vector<std::string>{"--foo"}, std::vector<std::string>{"--cli", "A"},
                      std::vector<std::string>{"positional"}, std::vector<std::string>{"--client"},
                      std::vector<std::string>{"--client", "--json-events"},
                      std::vector<std::string>{"--max-pages", "abc"},
                      std::vector<std::string>{"--max-pages=1.5"}, std::vector<std::string>{"--max-pages="},
                      std::vector<std::string>{"--env", "test"}, std::vector<std::string>{"--env=PROD"},
                      std::vector<std::string>{"--json-events=yes"}, std::vector<std::string>{"--download"},
                      std::vector<std::string>{"--no-structured=1"}));

TEST(CommandLine, HelpShowsEveryHelpTextExactly) {
    for (const char* opt : {"-h", "--help"}) {
        // Help ends the matter once it is reached: the unknown --bad after it gives no usage
        // error.
        auto parsed = parse_command_line({"--client", "A", opt, "--bad"});
        ASSERT_TRUE(std::holds_alternative<HelpRequested>(parsed)) << opt;
        const auto& text = std::get<HelpRequested>(parsed).text;
        // Neighbouring literals are joined by the compiler, so one text runs up to the next comma.
        // It is searched for as a single unbroken line, which means the help output must not wrap
        // it.
        for (const char* help : {
                 "CSV file with client details",
                 "Output folder (a subfolder per client will be created)",
                 "Max pages to fetch per client/endpoint per run (safety cap)",
                 "Ignore invoices issued before this date (YYYY-MM-DD). Empty string disables filtering.",
                 "Do not retry previously failed/pending PDFs in this run - only fetch documents newly "
                 "transmitted "
                 "to myDATA. The pending list is kept and retried on the next full run.",
                 "Additionally emit machine-readable progress lines prefixed with @@EVENT@@ (used by the new "
                 "single-window UI). The normal human-readable log is unaffected.",
                 "ONLY retry previously failed/pending PDFs - do not fetch new documents from myDATA. Used "
                 "by the "
                 "app's 'Εκκρεμή' tab. Refreshes the ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx lists afterwards.",
                 "Process only the client with this client_folder_name (e.g. for the first sync of a newly "
                 "added "
                 "client).",
                 "Skip clients that have never synced before (no saved mark) - used by the app so the "
                 "everyday "
                 "download stays fast; new clients are synced via their dedicated first-sync dialog.",
                 "ΜΟΝΟ αυτά τα MARK (χωρισμένα με κόμμα), αντί για ολόκληρη τη λίστα εκκρεμών. Ισχύει σε "
                 "--pending-only.",
                 "Optional: only download invoices issued on/before this date (YYYY-MM-DD, or the word "
                 "'yesterday'). Invoices issued later are kept in the pending list (with their link) and "
                 "downloaded on a later run - nothing is lost. Default: no cutoff, download everything.",
                 "Χωρίς το δομημένο ηλεκτρονικό παραστατικό: ούτε <MARK>.xml (EN16931 ή myDATA) δίπλα στο "
                 "PDF, ούτε PDF φτιαγμένο από αυτό όταν ο πάροχος δεν δίνει PDF.",
             })
            EXPECT_NE(text.find(help), std::string::npos) << help;
        EXPECT_NE(text.find("--env {prod,dev}"), std::string::npos);
    }
}

}  // namespace
}  // namespace kivotos::download
